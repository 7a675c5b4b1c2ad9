#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstring>
#ifdef __GLIBC__
#include <malloc.h>
#endif

// A memory field of /proc/<pid>/status in KiB: "VmRSS:" (resident now) or "VmHWM:" (the most it
// has been resident). -1 when it cannot be read.
inline long statusKiB(const char* field, const QString& pid = QStringLiteral("self"))
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Resident memory of this process now, in KiB; -1 when it cannot be read.
inline long residentKiB()
{
    return statusKiB("VmRSS:");
}

// What this process's malloc hands out now (every arena, and its own mappings of large blocks), in
// KiB; -1 where it cannot be asked. Beside the anonymous resident memory it tells memory in use
// (a growing container) from memory the allocator keeps (free chunks, arenas of threads).
inline long mallocInUseKiB()
{
#ifdef __GLIBC__
    const struct mallinfo2 info = mallinfo2();
    return long((info.uordblks + info.hblkhd) / 1024);
#else
    return -1;
#endif
}
