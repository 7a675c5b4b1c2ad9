#pragma once

// A file system of a few hundred KiB (a tmpfs mounted on a temporary folder) that a test fills up
// on purpose and frees again. Mounting needs root, as CI runs; elsewhere ok() is false and why()
// says so, for a QSKIP.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

class SmallDisk {
public:
    explicit SmallDisk(int kib = 512)
    {
        if (!dir_.isValid()) {
            why_ = QStringLiteral("no temporary folder");
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(kib) + "k";
        if (::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0, options.constData()) !=
            0) {
            why_ = QStringLiteral("a small tmpfs cannot be mounted (%1); the full-disk test needs root")
                       .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        mounted_ = true;
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool ok() const { return mounted_; }
    QString why() const { return why_; }
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

    // Takes every free block but `leave` bytes with a filler file. Returns the bytes it took.
    qint64 fill(qint64 leave = 0)
    {
        const QByteArray name = QFile::encodeName(filler());
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd < 0)
            return 0;
        const QByteArray block(4096, 'f');
        qint64 taken = 0;
        for (;;) {
            const ssize_t n = ::write(fd, block.constData(), std::size_t(block.size()));
            if (n <= 0)
                break;
            taken += n;
        }
        // The last partial block too.
        for (;;) {
            const ssize_t n = ::write(fd, block.constData(), 1);
            if (n <= 0)
                break;
            taken += n;
        }
        if (leave > 0 && ::ftruncate(fd, off_t(taken > leave ? taken - leave : 0)) == 0)
            taken = taken > leave ? taken - leave : 0;
        ::close(fd);
        return taken;
    }
    // Gives the filler's blocks back.
    void release() { QFile::remove(filler()); }

private:
    QString filler() const { return dir_.filePath(QStringLiteral(".filler")); }

    QTemporaryDir dir_;
    bool mounted_ = false;
    QString why_;
};
