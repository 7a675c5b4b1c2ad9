#include "PtyLink.h"

#include "ReplyQueue.h"
#include "SimCore.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

PtyLink::PtyLink(SimCore& core, QString linkPath, QObject* parent)
    : QObject(parent)
    , core_(core)
    , linkPath_(std::move(linkPath))
{
    replies_ = new ReplyQueue([this](const QByteArray& bytes) { writeMaster(bytes); }, this);
    clientWatch_ = new QTimer(this);
    clientWatch_->setInterval(clientWatchMs);
    connect(clientWatch_, &QTimer::timeout, this, [this] {
        pollfd p{master_, POLLIN, 0};
        if (master_ >= 0 && !hangingUp_ && ::poll(&p, 1, 0) >= 0 && !(p.revents & POLLHUP)) {
            clientWatch_->stop();
            readNotifier_->setEnabled(true);
            readMaster();
        }
    });
}

PtyLink::~PtyLink()
{
    stop();
}

bool PtyLink::start(QString* error)
{
    const QFileInfo link(linkPath_);
    if (link.exists() && !link.isSymLink()) {
        *error = QStringLiteral("%1 exists and is not a symbolic link; not replacing it").arg(linkPath_);
        return false;
    }
    return openPty(error) && pointLink(error);
}

void PtyLink::stop()
{
    closePty();
    removeLink();
}

bool PtyLink::openPty(QString* error)
{
    const int fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) {
        *error =
            QStringLiteral("cannot open a pseudo-terminal: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    char name[128] = {};
    if (ptsname_r(fd, name, sizeof name) != 0) {
        *error = QStringLiteral("cannot name the pseudo-terminal: %1")
                     .arg(QString::fromLocal8Bit(strerror(errno)));
        ::close(fd);
        return false;
    }
    // Raw mode set through the master holds for every client that opens the slave, so even a
    // terminal program sees no echo and no line editing.
    termios tio{};
    if (tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);

    master_ = fd;
    slavePath_ = QString::fromLocal8Bit(name);
    commandsThisConnection_ = 0;
    hangingUp_ = false;
    lines_.clear();
    output_.clear();
    readNotifier_ = new QSocketNotifier(master_, QSocketNotifier::Read, this);
    connect(readNotifier_, &QSocketNotifier::activated, this, &PtyLink::readMaster);
    writeNotifier_ = new QSocketNotifier(master_, QSocketNotifier::Write, this);
    writeNotifier_->setEnabled(false);
    connect(writeNotifier_, &QSocketNotifier::activated, this, &PtyLink::flushOutput);
    return true;
}

void PtyLink::closePty()
{
    ++generation_;
    replies_->clear();
    delete readNotifier_;
    readNotifier_ = nullptr;
    delete writeNotifier_;
    writeNotifier_ = nullptr;
    if (master_ >= 0)
        ::close(master_);
    master_ = -1;
    clientWatch_->stop();
}

void PtyLink::hangUp()
{
    closePty();
    removeLink();
    std::printf("pty %s down\n", qPrintable(linkPath_));
    std::fflush(stdout);
    QTimer::singleShot(core_.options().hangupDownMs, this, [this] {
        QString error;
        if (!openPty(&error) || !pointLink(&error)) {
            std::fprintf(stderr, "qtv5170-sim: %s\n", qPrintable(error));
            return;
        }
    });
}

void PtyLink::readMaster()
{
    char buffer[1024];
    for (;;) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) {
            for (const QByteArray& line : lines_.feed(QByteArray(buffer, n))) {
                core_.logLine(line);
                core_.handleMeterCommand(line, *replies_);
                ++commandsThisConnection_;
                if (core_.options().hangupAfter > 0 &&
                    commandsThisConnection_ >= core_.options().hangupAfter) {
                    // Closing the master throws away what the slave has not read yet, so the
                    // last reply gets a moment to be read first; later commands go unheard.
                    readNotifier_->setEnabled(false);
                    hangingUp_ = true;
                    const int generation = ++generation_;
                    QTimer::singleShot(hangupGraceMs, this, [this, generation] {
                        if (generation == generation_ && master_ >= 0)
                            hangUp();
                    });
                    return;
                }
            }
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (n < 0 && errno == EIO) {
            // No client has the slave open: the master stays readable with nothing to read, so
            // look for the next client now and then instead of spinning. Not holding the slave
            // ourselves lets the device close fully between clients, which also drops an
            // exclusive lock a client that died left on it.
            readNotifier_->setEnabled(false);
            clientWatch_->start();
            return;
        }
        // The pty failed under us: start over with a fresh one, as after a hang-up.
        std::fprintf(stderr, "qtv5170-sim: pty read failed: %s\n", n < 0 ? strerror(errno) : "end of file");
        hangUp();
        return;
    }
}

void PtyLink::writeMaster(const QByteArray& bytes)
{
    if (master_ < 0)
        return;
    output_ += bytes;
    flushOutput();
}

void PtyLink::flushOutput()
{
    while (!output_.isEmpty()) {
        const ssize_t n = ::write(master_, output_.constData(), size_t(output_.size()));
        if (n > 0) {
            output_.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            output_.clear(); // nobody to read it (the client went away)
        break;
    }
    if (writeNotifier_)
        writeNotifier_->setEnabled(!output_.isEmpty());
}

bool PtyLink::pointLink(QString* error)
{
    // A new link under a temporary name, renamed over the old one, so the link never points
    // nowhere while it is being re-pointed.
    const QByteArray link = QFile::encodeName(linkPath_);
    const QByteArray temporary = link + ".new" + QByteArray::number(getpid());
    ::unlink(temporary.constData());
    if (::symlink(QFile::encodeName(slavePath_).constData(), temporary.constData()) != 0 ||
        ::rename(temporary.constData(), link.constData()) != 0) {
        *error = QStringLiteral("cannot make the link %1: %2")
                     .arg(linkPath_, QString::fromLocal8Bit(strerror(errno)));
        ::unlink(temporary.constData());
        return false;
    }
    std::printf("pty %s -> %s\n", qPrintable(linkPath_), qPrintable(slavePath_));
    std::fflush(stdout);
    return true;
}

void PtyLink::removeLink()
{
    if (slavePath_.isEmpty())
        return;
    const QByteArray link = QFile::encodeName(linkPath_);
    char target[256] = {};
    const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
    // Only our own link goes: another program may have taken the name meanwhile.
    if (n > 0 && QFile::decodeName(QByteArray(target, n)) == slavePath_)
        ::unlink(link.constData());
}
