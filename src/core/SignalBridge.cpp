/*
 * Carries signals from the handler to the event loop through one process-wide pipe. install makes
 * the pipe on first use, watches its read end and sets the handler for the given numbers. The
 * handler writes the number as one byte, and readPipe emits received for each byte it reads.
 */
#include "core/SignalBridge.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
// The one piece of state a signal handler can reach: the pipe's two ends, made once per process.
int pipeEnds[2] = {-1, -1};
} // namespace

SignalBridge::SignalBridge(QObject* parent)
    : QObject(parent)
{
}

SignalBridge::~SignalBridge() = default;

bool SignalBridge::install(std::initializer_list<int> signalNumbers)
{
    if (pipeEnds[0] < 0) {
        if (::pipe(pipeEnds) != 0)
            return false;
        // Non-blocking ends keep the handler from stalling on a full pipe and let readPipe's loop
        // stop at an empty one.
        for (int end : pipeEnds) {
            ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
            ::fcntl(end, F_SETFD, FD_CLOEXEC);
        }
    }
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalBridge::readPipe);
    bool ok = true;
    for (int number : signalNumbers) {
        struct sigaction action = {};
        action.sa_handler = &SignalBridge::handler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        // sigaction comes before ok, so one failure does not skip the numbers after it.
        ok = ::sigaction(number, &action, nullptr) == 0 && ok;
    }
    return ok;
}

void SignalBridge::handler(int signalNumber)
{
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const auto written = ::write(pipeEnds[1], &byte, 1);
}

void SignalBridge::readPipe()
{
    unsigned char byte = 0;
    while (::read(pipeEnds[0], &byte, 1) == 1)
        Q_EMIT received(int(byte));
}
