#include "core/AppFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace AppFolder {

bool isWritableFolder(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        return false;
    // The permission bits do not tell about read-only mounts or ACLs; trying does.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".qtv5170-probe-XXXXXX")));
    return probe.open();
}

bool isInstalled(const QString& exeFolder)
{
    return QFileInfo::exists(
        QDir(exeFolder).filePath(QStringLiteral("../share/applications/io.github.qtv5170.desktop")));
}

QString resolve(const QString& requested, QString* error)
{
    auto made = [error](const QString& folder) -> QString {
        if (!QDir().mkpath(folder)) {
            if (error)
                *error = QStringLiteral("Cannot create the folder %1").arg(folder);
            return {};
        }
        return QDir(folder).absolutePath();
    };
    if (!requested.isEmpty())
        return made(QFileInfo(requested).absoluteFilePath());
    const QString exeFolder = QCoreApplication::applicationDirPath();
    // A program folder such as /usr/bin is writable for root; the database does not go there.
    if (!isInstalled(exeFolder) && isWritableFolder(exeFolder))
        return exeFolder;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (data.isEmpty()) {
        if (error)
            *error = QStringLiteral("No folder for the settings can be found");
        return {};
    }
    return made(data);
}

} // namespace AppFolder
