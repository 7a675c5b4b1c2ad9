/*
 * Turns one key press into a JPEG of the trend window on disk. shoot drives the rest in order: it
 * picks the folder, finds a free name in it, asks whether that path may be written, takes the
 * picture and hands it to DIWriteJpg. A step that fails ends the press with a warning box and an
 * empty path, so success shows only in a non-empty result. Nothing is remembered between presses.
 */
#include "records/report/Snapshot.h"

#include "core/OutputGuard.h"
#include "core/SafeWrite.h"
#include "coreui/AppContext.h"
#include "coreui/QcpInclude.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>
#include <QWidget>

namespace Snapshot {

namespace {

// The hourglass for the length of one press, however it ends.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

const QString warningTitle = QStringLiteral("Warning");

} // namespace

int DIWriteJpg(const QString& path, int quality, const QImage& image, QString* error)
{
    const auto fail = [error](const QString& reason) {
        if (error != nullptr)
            *error = reason;
        return 0;
    };
    if (image.isNull())
        return fail(QStringLiteral("there is no picture to save"));
    // Made in memory first: the image writer tells a refused write (a full disk) as "Unknown
    // error", while the checked file write names the cause.
    QBuffer jpeg;
    jpeg.open(QIODevice::WriteOnly);
    QImageWriter writer(&jpeg, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image))
        return fail(writer.errorString());
    jpeg.close();
    QString reason;
    if (!SafeWrite::writeFile(path, jpeg.data(), &reason))
        return fail(reason);
    return 1;
}

QString folderFor(const AppContext& ctx)
{
    const QString folder = ctx.operationSettings.sShutterDir.value().trimmed();
    if (folder.isEmpty())
        return ctx.appFolder + QStringLiteral("/Working");
    return folder;
}

QString fileName(const QString& folder, const QDateTime& when)
{
    QString base = folder;
    // A setting written on another system may end in a backslash.
    while (base.size() > 0 && (base.endsWith(u'/') || base.endsWith(u'\\')))
        base.chop(1);
    // The separator is put back here, so a folder of "/" alone, cut to nothing above, still gives
    // a path under the root.
    return base + u'/' + when.toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".jpg");
}

QString freeFileName(const QString& folder, const QDateTime& when)
{
    const QString first = fileName(folder, when);
    if (!QFileInfo::exists(first))
        return first;
    const QString stem = first.chopped(4); // without ".jpg"
    // With the plain name and "_2" both taken, the loop returns the stem with "_3.jpg".
    for (int n = 2;; ++n) {
        const QString next = stem + QStringLiteral("_%1.jpg").arg(n);
        if (!QFileInfo::exists(next))
            return next;
    }
}

QImage windowPicture(QWidget* window)
{
    if (window == nullptr)
        return {};
    const auto plots = window->findChildren<QCustomPlot*>();
    // The immediate refresh draws within this call; a queued one would run only after the grab
    // below had taken the old picture.
    for (QCustomPlot* plot : plots)
        plot->replot(QCustomPlot::rpImmediateRefresh);
    return window->grab().toImage();
}

QString shoot(AppContext& ctx, QWidget* graphWindow, QWidget* parent)
{
    if (graphWindow == nullptr)
        return {};
    const WaitCursor wait;
    const bool defaultFolder = ctx.operationSettings.sShutterDir.value().trimmed().isEmpty();
    const QString folder = folderFor(ctx);
    // Only the default folder is created on demand. A folder from the setting that does not exist
    // ends in the directory warning below instead of being made.
    if (defaultFolder)
        QDir().mkpath(folder);
    const QString path = freeFileName(folder, ctx.clock->now());
    if (!QFileInfo(folder).isDir()) {
        ctx.messageBoxes.warning(parent, warningTitle, QStringLiteral("Directory Error!"));
        return {};
    }

    // Asked before the window is replotted and grabbed, so a refused path costs no drawing.
    if (const QString refused = OutputGuard::refusal(ctx, path); !refused.isEmpty()) {
        ctx.messageBoxes.warning(parent, warningTitle,
                                 QStringLiteral("The picture was not saved: %1").arg(refused));
        return {};
    }
    const QImage picture = windowPicture(graphWindow);
    QString reason;
    // A failed write is tried once more with the same picture and path. When both fail, the
    // warning gives the reason of the second try.
    if (DIWriteJpg(path, 100, picture, &reason) != 1 && DIWriteJpg(path, 100, picture, &reason) != 1) {
        ctx.messageBoxes.warning(parent, warningTitle,
                                 QStringLiteral("The picture was not saved to %1:\n%2")
                                     .arg(QDir::toNativeSeparators(path), reason));
        return {};
    }
    return path;
}

} // namespace Snapshot
