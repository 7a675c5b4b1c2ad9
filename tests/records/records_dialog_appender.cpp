// The sample writer (Appender.h) with the program's file-save dialog open on the application folder
// after the tenth sample: it stays up while the samples go on (as a modal box does during a run)
// and is cancelled.

#include "Appender.h"
#include "coreui/FileDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The dialog is the only window: closing it must not end the run.
    QApplication::setQuitOnLastWindowClosed(false);
    FileDialogs dialogs;
    return appender::run(argc, argv, [&](const QString& folder) {
        // Cancelled once the dialog has listed the folder (its model reads it in a thread).
        QTimer::singleShot(1500, &app, [] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        dialogs.save(nullptr, QStringLiteral("Export"), folder, QStringLiteral("trace.csv"),
                     QStringLiteral("CSV (*.csv)"));
    });
}
