#pragma once

#include <QString>

#include <functional>

class QWidget;

// The file-open and file-save dialogs of the program go through this, so a test can choose the
// file. An empty result means the user cancelled.
struct FileDialogs {
    enum class Mode { Open, Save };
    using Choose =
        std::function<QString(QWidget* parent, Mode mode, const QString& title, const QString& folder,
                              const QString& fileName, const QString& filter)>;
    Choose choose;

    // filter in Qt's form ("QTV-5170 (*.Log)"; several separated by ";;").
    QString open(QWidget* parent, const QString& title, const QString& folder, const QString& filter) const;
    QString save(QWidget* parent, const QString& title, const QString& folder, const QString& fileName,
                 const QString& filter) const;
};
