// qtv5170-sim: the virtual QTV-5170 on a pseudo-terminal or a TCP port, for the program's
// "Connection" settings and for reliability tests.
#include "PrologixServer.h"
#include "PtyLink.h"
#include "RawTcpServer.h"
#include "SimCore.h"
#include "SimOptions.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/signalfd.h>
#include <unistd.h>

// Sets up the signals, the options, the core and then the links asked for, and runs the event loop
// until a signal ends it. Exit code 2 means a bad command line or a log that cannot be opened, 1 a
// failed signal descriptor or link.
int main(int argc, char* argv[])
{
    // The signals arrive through a descriptor read in the event loop, so no handler runs at an
    // unsafe moment. They are blocked before Qt starts any thread, so every thread inherits it.
    sigset_t handled;
    sigemptyset(&handled);
    sigaddset(&handled, SIGTERM);
    sigaddset(&handled, SIGINT);
    sigaddset(&handled, SIGUSR1);
    sigaddset(&handled, SIGUSR2);
    // Blocking also suppresses the default action, which for these four signals would end the
    // process. One that arrives during start-up stays pending until the event loop reads it.
    pthread_sigmask(SIG_BLOCK, &handled, nullptr);
    const int signalFd = signalfd(-1, &handled, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signalFd < 0) {
        std::perror("qtv5170-sim: signalfd");
        return 1;
    }

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qtv5170-sim"));

    QString error;
    const std::optional<SimOptions> options = SimOptions::parse(QCoreApplication::arguments(), &error);
    if (!options) {
        std::fprintf(stderr, "qtv5170-sim: %s\nTry --help.\n", qPrintable(error));
        return 2;
    }

    // Declared before the links, so it is destroyed after them: each link keeps a reference to it.
    SimCore core(*options);
    if (!core.openLog(&error)) {
        std::fprintf(stderr, "qtv5170-sim: %s\n", qPrintable(error));
        return 2;
    }

    std::unique_ptr<PtyLink> pty;
    if (!options->ptyLink.isEmpty()) {
        pty = std::make_unique<PtyLink>(core, options->ptyLink);
        if (!pty->start(&error)) {
            std::fprintf(stderr, "qtv5170-sim: %s\n", qPrintable(error));
            return 1;
        }
    }
    std::unique_ptr<PrologixServer> tcp;
    if (options->tcpPort >= 0) {
        tcp = std::make_unique<PrologixServer>(core);
        // A failure here gives up the whole start, even if the pty already works, so its symbolic
        // link is taken away again.
        if (!tcp->listen(options->tcpPort, &error)) {
            std::fprintf(stderr, "qtv5170-sim: %s\n", qPrintable(error));
            if (pty)
                pty->stop();
            return 1;
        }
        // Prints the port actually bound, which with --tcp 0 is the only way to learn it. The
        // flush matters when stdout is a pipe, where the line would otherwise sit in the buffer.
        std::printf("tcp 127.0.0.1:%u\n", unsigned(tcp->port()));
        std::fflush(stdout);
    }

    std::unique_ptr<RawTcpServer> raw;
    if (options->rawTcpPort >= 0) {
        raw = std::make_unique<RawTcpServer>(core);
        if (!raw->listen(options->rawTcpPort, &error)) {
            std::fprintf(stderr, "qtv5170-sim: %s\n", qPrintable(error));
            if (pty)
                pty->stop();
            return 1;
        }
        std::printf("raw-tcp 127.0.0.1:%u\n", unsigned(raw->port()));
        std::fflush(stdout);
    }

    QSocketNotifier signalNotifier(signalFd, QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&] {
        signalfd_siginfo info{};
        // Reads until the non-blocking descriptor has no more. Equal signals merge while pending,
        // so two quick SIGUSR1 can arrive as one toggle.
        while (::read(signalFd, &info, sizeof info) == ssize_t(sizeof info)) {
            if (info.ssi_signo == SIGUSR1) {
                std::printf("silent %s\n", core.toggleSilent() ? "on" : "off");
                std::fflush(stdout);
            } else if (info.ssi_signo == SIGUSR2) {
                // togglePower() returns true for off, the reverse of what the name may suggest.
                std::printf("power %s\n", core.togglePower() ? "off" : "on");
                std::fflush(stdout);
            } else {
                QCoreApplication::quit();
            }
        }
    });

    const int rc = QCoreApplication::exec();
    if (pty)
        pty->stop();
    ::close(signalFd);
    return rc;
}
