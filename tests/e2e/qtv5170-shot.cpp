// qtv5170-shot: starts the program's windows in this process (as main() does), runs a continuous
// run for a few seconds and saves a picture of the main window. scripts/screenshot runs it under
// Xvfb for docs/screenshot.png.

#include "E2e.h"
#include "app/mdiMain.h"
#include "coreui/AppContext.h"
#include "panel/frmQTV5170.h"
#include "records/report/Snapshot.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QImageWriter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

// Shows the main window over a throwaway application folder, then lets two nested timers press
// Start and take the picture. The context gets its folder, its connection settings and its message
// handler first, and only then is the frame built on it and loaded. The timers fire only inside
// the event loop, and the picture step ends that loop with the exit code. A bad --seconds gives 2;
// a failed set-up, start-up or picture gives 1.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs the program's windows for a few seconds of a continuous run and saves a picture of the "
        "main window. Without --serial it talks to the built-in virtual meter."));
    parser.addHelpOption();
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Picture file (PNG)."),
                                       QStringLiteral("file"), QStringLiteral("screenshot.png"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"),
                                           QStringLiteral("Seconds of the run before the picture."),
                                           QStringLiteral("n"), QStringLiteral("6"));
    const QCommandLineOption serialOption(
        QStringLiteral("serial"), QStringLiteral("Serial device of the meter (a qtv5170-sim pty link)."),
        QStringLiteral("device"));
    parser.addOptions({outOption, secondsOption, serialOption});
    parser.process(app);

    bool ok = false;
    // Text such as "2.5" leaves ok false and is refused; 0 is accepted and takes the picture as
    // soon as the events of the click allow.
    const int seconds = parser.value(secondsOption).toInt(&ok);
    if (!ok || seconds < 0) {
        std::fprintf(stderr, "qtv5170-shot: --seconds takes a whole number\n");
        return 2;
    }
    const QString out = QFileInfo(parser.value(outOption)).absoluteFilePath();

    // A folder of its own, so that no stored settings or records are touched.
    QTemporaryDir folder;
    auto ctx = std::make_unique<AppContext>();
    ctx->appFolder = folder.path();
    if (parser.isSet(serialOption)) {
        if (!E2e::writeAppFolder(folder.path(), parser.value(serialOption), E2e::serialSettings())) {
            std::fprintf(stderr, "qtv5170-shot: cannot write the settings in %s\n",
                         qPrintable(folder.path()));
            return 1;
        }
        // Has to follow the write above, since this load is what brings the serial choice into the
        // context.
        ctx->io = IoConfig::load(ctx->iniFile());
    } else {
        ctx->demo = true;
        ctx->io.gpibInterface = IoConfig::GpibInterface::Virtual;
    }
    // Nobody is there to answer: every message is printed and taken as OK / No.
    ctx->messageBoxes.ask = [](QWidget*, QMessageBox::Icon, const QString& title, const QString& text,
                               QMessageBox::StandardButtons buttons) {
        std::fprintf(stderr, "qtv5170-shot: message \"%s\": %s\n", qPrintable(title), qPrintable(text));
        // Only the No button is tested for, so a Yes/No question gets No, while OK/Cancel gets OK.
        return buttons.testFlag(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok;
    };

    auto frame = std::make_unique<mdiMain>(*ctx);
    frame->endProcess = [] {};
    const QString why = frame->MDIForm_Load();
    if (!why.isEmpty()) {
        std::fprintf(stderr, "qtv5170-shot: start-up failed: %s\n", qPrintable(why));
        return 1;
    }
    frame->show();

    int status = 0;
    // The frame is the timer's context object, so the call is dropped if the frame goes first.
    // Capturing by reference holds because main's locals outlive exec().
    QTimer::singleShot(1500, frame.get(), [&] {
        if (ctx->frontPanel != nullptr)
            ctx->frontPanel->cmdStart->click();
        // Counted from the click: with the default 6, the picture comes about 1500 + 6000 = 7500
        // ms after the first timer was set.
        QTimer::singleShot(seconds * 1000, frame.get(), [&] {
            const QImage picture = Snapshot::windowPicture(frame.get());
            QImageWriter writer(out, "png");
            if (picture.isNull() || !writer.write(picture)) {
                std::fprintf(stderr, "qtv5170-shot: cannot write %s: %s\n", qPrintable(out),
                             qPrintable(writer.errorString()));
                status = 1;
            } else {
                std::printf("%s: %dx%d\n", qPrintable(out), picture.width(), picture.height());
            }
            // Reached after a failed write too, or the event loop would keep running; status
            // becomes the return value of exec().
            QCoreApplication::exit(status);
        });
    });
    const int code = QApplication::exec();
    // The windows go before the context they refer to.
    frame.reset();
    // The temporary folder, declared before the context, is removed last, when main returns.
    ctx.reset();
    return code;
}
