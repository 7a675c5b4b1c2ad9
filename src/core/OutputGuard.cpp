/*
 * Decides whether an output path would land on one of the application folder's own files. refusal
 * compares the path with the entries of keptFiles through sameFile, which goes by device and inode
 * when both files exist and by resolved path otherwise. The first match gives the message.
 */
#include "core/OutputGuard.h"

#include "core/CoreContext.h"
#include "core/FolderLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace OutputGuard {

namespace {

// Where a path leads: the file itself when it exists, else the place it would be made (a dangling
// link's target, or the real folder plus the name).
QString whereItLeads(const QString& path, int depth = 0)
{
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    // The depth limit ends the recursion when links point at each other.
    if (info.isSymLink() && depth < 16)
        return whereItLeads(info.symLinkTarget(), depth + 1);
    // canonicalPath() is empty when the folder does not exist; the cleaned absolute path is used
    // then.
    const QString folder = info.absoluteDir().canonicalPath();
    return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : folder + u'/' + info.fileName();
}

bool sameFile(const QString& a, const QString& b)
{
    struct stat sa {};
    struct stat sb {};
    // stat() opens nothing: the database's record locks stay as they are.
    if (::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
        ::stat(QFile::encodeName(b).constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // Reached when either file is missing, so a path to a -wal file that does not exist yet is
    // still recognised.
    return whereItLeads(a) == whereItLeads(b);
}

} // namespace

QStringList keptFiles(const CoreContext& ctx)
{
    const QString db = ctx.databaseFile();
    return {db,
            db + QStringLiteral("-wal"),
            db + QStringLiteral("-shm"),
            QDir(ctx.appFolder).filePath(FolderLock::fileName()),
            ctx.operationFile(),
            ctx.iniFile()};
}

QString refusal(const CoreContext& ctx, const QString& path)
{
    if (path.isEmpty() || ctx.appFolder.isEmpty())
        return QString();
    const QStringList kept = keptFiles(ctx);
    // Picked by position: an entry added to or moved in keptFiles needs the same change here.
    static const char* const what[] = {"the database",
                                       "the database's write-ahead log",
                                       "the database's shared-memory index",
                                       "the application folder's lock file",
                                       "the operation file",
                                       "the settings file"};
    for (int i = 0; i < kept.size(); ++i) {
        if (sameFile(path, kept[i]))
            return QStringLiteral("%1 is %2 %3: writing there would destroy it. Choose another file.")
                .arg(QDir::toNativeSeparators(path), QLatin1String(what[i]),
                     QDir::toNativeSeparators(kept[i]));
    }
    return QString();
}

} // namespace OutputGuard
