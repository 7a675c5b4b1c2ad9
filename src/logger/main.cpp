#include "core/SignalBridge.h"
#include "logger/LoggerOptions.h"
#include "logger/LoggerSession.h"
#include "logger/RecordsTask.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qtv5170-log"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QTV_VERSION));

    const LoggerCommandLine::Parsed parsed = LoggerCommandLine::parse(QCoreApplication::arguments());
    switch (parsed.action) {
    case LoggerCommandLine::Parsed::Action::Help:
    case LoggerCommandLine::Parsed::Action::Version:
        std::fputs(qPrintable(parsed.text), stdout);
        return LoggerCommandLine::Done;
    case LoggerCommandLine::Parsed::Action::Error:
        std::fprintf(stderr, "qtv5170-log: %s\nqtv5170-log --help lists the options.\n",
                     qPrintable(parsed.text));
        return LoggerCommandLine::BadArguments;
    case LoggerCommandLine::Parsed::Action::Run:
        break;
    }

    // A reader at the other end of a pipe that goes away must not kill the run before it has
    // saved and let go of the meter: writing then fails and the run ends.
    std::signal(SIGPIPE, SIG_IGN);
    if (parsed.options.recordsTask())
        return RecordsTask::run(parsed.options);

    LoggerSession session(parsed.options);
    SignalBridge bridge;
    if (!bridge.install({SIGTERM, SIGINT, SIGHUP}))
        std::fprintf(stderr, "qtv5170-log: signals will end the program without saving\n");
    QObject::connect(&bridge, &SignalBridge::received, &session,
                     [&session](int) { session.finish(LoggerCommandLine::Done); });
    if (const std::optional<int> ended = session.start())
        return *ended;
    return QCoreApplication::exec();
}
