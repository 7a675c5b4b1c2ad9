#include "acquisition/run/MeterThread.h"
#include "acquisition/run/ThreadMeterLink.h"
#include "app/MoveRecords.h"
#include "app/mdiMain.h"
#include "core/AppFolder.h"
#include "core/FolderLock.h"
#include "core/SignalBridge.h"
#include "coreui/AppContext.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QSessionManager>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace {

// The options of the program.
struct CommandLine {
    QCommandLineParser parser;
    const QCommandLineOption demo{
        QStringLiteral("demo"),
        QStringLiteral("Talk to the built-in virtual meter over the \"virtual\" GPIB interface "
                       "for this session only. Stored settings are left untouched: "
                       "QTV-5170.ini and the operation file are not written.")};
    const QCommandLineOption folder{
        QStringLiteral("app-folder"),
        QStringLiteral(
            "Keep the operation file, QTV-5170.ini, the database and the execution log in <dir> instead "
            "of the application folder (tests start the program in a temporary folder)."),
        QStringLiteral("dir")};
    const QCommandLineOption reportShown{
        QStringLiteral("report-shown"),
        QStringLiteral(
            "Print \"shown <milliseconds since start>\" on standard output once the main window is shown, "
            "and \"checked <milliseconds>\" once the check of the trace left in the database has answered.")};
    const QCommandLineOption quitAfterShown{
        QStringLiteral("quit-after-shown"),
        QStringLiteral("End as soon as the main window is shown, without the quit step (nothing is saved).")};
    const QCommandLineOption moveRecords{
        QStringLiteral("move-records-to-server"),
        QStringLiteral("Copy every trace record of the local database to the records server of QTV-5170.ini "
                       "([Records]), removing each from the local file once the server holds it, and end. "
                       "Needs no display.")};

    CommandLine()
    {
        QCoreApplication::setApplicationName(QStringLiteral("qtv5170"));
        QCoreApplication::setApplicationVersion(QStringLiteral(QTV_VERSION));
        parser.setApplicationDescription(
            QStringLiteral("Remote control and recording for the QTV-5170 dual display digital multimeter."));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOption(demo);
        parser.addOption(folder);
        parser.addOption(reportShown);
        parser.addOption(quitAfterShown);
        parser.addOption(moveRecords);
    }
};

} // namespace

int main(int argc, char* argv[])
{
    QElapsedTimer sinceStart;
    sinceStart.start();

    // --help and --version print their text and end; they need no display.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "-h" || arg == "--help" || arg == "--help-all" || arg == "-v" || arg == "--version") {
            QCoreApplication textOnly(argc, argv);
            CommandLine line;
            line.parser.process(textOnly);
            return 0;
        }
        if (arg == "--move-records-to-server") {
            QCoreApplication textOnly(argc, argv);
            CommandLine line;
            line.parser.process(textOnly);
            return moveRecordsToServer(line.parser.value(line.folder));
        }
    }

    QApplication app(argc, argv);
    // Ties the windows to the installed desktop entry (the window's app id on Wayland).
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.qtv5170"));
    CommandLine line;
    line.parser.process(app);
    QCommandLineParser& parser = line.parser;
    const QCommandLineOption& demoOption = line.demo;
    const QCommandLineOption& folderOption = line.folder;
    const QCommandLineOption& reportShownOption = line.reportShown;
    const QCommandLineOption& quitAfterShownOption = line.quitAfterShown;

    AppContext ctx;
    QString why;
    ctx.appFolder = AppFolder::resolve(parser.value(folderOption), &why);
    if (ctx.appFolder.isEmpty()) {
        std::fprintf(stderr, "qtv5170: %s\n", qPrintable(why));
        QMessageBox::critical(nullptr, mdiMain::caption(false), why);
        return 1;
    }
    // Before anything in the folder is read or written: a second program on the folder would
    // clear and mix the first one's trace.
    FolderLock folderLock(ctx.appFolder);
    if (!folderLock.acquire(&why)) {
        std::fprintf(stderr, "qtv5170: %s\n", qPrintable(why));
        QMessageBox::critical(nullptr, mdiMain::caption(parser.isSet(demoOption)), why);
        return 1;
    }
    ctx.demo = parser.isSet(demoOption);
    ctx.io = IoConfig::load(ctx.iniFile());
    if (ctx.demo) {
        ctx.io.gpibInterface = IoConfig::GpibInterface::Virtual;
        if (!QFileInfo::exists(ctx.operationFile())) {
            // A first session has no stored run time, which ends every run after its first
            // reading; a demonstration runs until stopped instead.
            ctx.operationSettings.sRunTime = QStringLiteral("Continuous");
            ctx.operationSettings.sInterval = QStringLiteral("1.0");
        }
    } else if (!QFileInfo::exists(ctx.iniFile()) && !ctx.io.save(ctx.iniFile())) {
        // Written once with its defaults, so that the port table can be found and edited.
        std::fprintf(stderr, "qtv5170: cannot write %s\n", qPrintable(ctx.iniFile()));
    }

    // The driver, its I/O objects and the sampling run live on the meter thread from here on: a
    // slow or silent meter holds up no window. Made before the windows, it goes after them.
    MeterThread meterThread(ctx);
    ThreadMeterLink meterLink(meterThread);
    ctx.meterThread = &meterThread;
    ctx.meterLink = &meterLink;

    mdiMain frame(ctx);
    // A signal, the end of the desktop session and the end of the event loop all run the quit step
    // (once); --quit-after-shown leaves without it. The signals are caught before the start-up
    // talks to the meter, so a SIGTERM during it runs the quit step too instead of killing.
    bool skipQuitStep = false;
    SignalBridge signalBridge;
    if (!signalBridge.install({SIGTERM, SIGINT, SIGHUP}))
        std::fprintf(stderr, "qtv5170: signals will not run the quit step\n");
    QObject::connect(&signalBridge, &SignalBridge::received, &frame,
                     [&frame](int) { frame.runQuitStep(false); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &frame,
                     [&frame](QSessionManager&) { frame.runQuitStep(false); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &frame, [&frame, &skipQuitStep] {
        if (!skipQuitStep)
            frame.runQuitStep(false);
    });

    // No operation file yet: no connection has ever been chosen.
    const bool firstStart = !ctx.demo && !QFileInfo::exists(ctx.operationFile());
    why = frame.MDIForm_Load();
    if (!why.isEmpty()) {
        const QString text =
            QStringLiteral("The measurement database cannot be opened; the program stops.\n%1").arg(why);
        std::fprintf(stderr, "qtv5170: %s\n", qPrintable(text));
        ctx.messageBoxes.critical(nullptr, mdiMain::caption(ctx.demo), text);
        return 1;
    }
    // A signal handled during the start-up has run the quit step already; with no event loop
    // running yet, its end of the loop did nothing.
    if (frame.quitStepDone())
        return 0;

    const bool reportShown = parser.isSet(reportShownOption);
    const bool quitAfterShown = parser.isSet(quitAfterShownOption);
    QObject::connect(&frame, &mdiMain::firstShown, &frame, [&] {
        if (reportShown || quitAfterShown) {
            std::printf("shown %lld\n", static_cast<long long>(sinceStart.elapsed()));
            std::fflush(stdout);
        }
        if (quitAfterShown) {
            skipQuitStep = true;
            QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); });
        } else if (firstStart) {
            // Asked in turn after the start-up's own requests; the window is up meanwhile.
            ctx.meterLink->ask([](clsQTV5710& meter) { return meter.SESR_PON(); }, &frame,
                               [&frame](bool live) {
                                   // Not once the program is ending: the question would hold it.
                                   if (!live && !frame.quitStepDone())
                                       frame.offerFirstConnection();
                               });
        }
    });

    if (reportShown)
        QObject::connect(&frame, &mdiMain::startUpChecked, &frame, [&] {
            std::printf("checked %lld\n", static_cast<long long>(sinceStart.elapsed()));
            std::fflush(stdout);
        });
    frame.show();
    return QApplication::exec();
}
