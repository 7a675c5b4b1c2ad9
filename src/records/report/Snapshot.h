#pragma once

// The Shutter key: a JPEG picture of the trend graph window in the snapshot folder, named after
// the date and time.

#include <QDateTime>
#include <QImage>
#include <QString>

struct AppContext;
class QWidget;

namespace Snapshot {

// Writes image as a JPEG of the given quality (0..100) to path, through a temporary file beside
// it, so a failed write leaves no partial file and an existing file stays as it was. Returns 1 on
// success; otherwise 0 and, when error is given, the reason.
int DIWriteJpg(const QString& path, int quality, const QImage& image, QString* error = nullptr);

// The folder: sShutterDir trimmed; empty means appFolder + "/Working".
QString folderFor(const AppContext& ctx);

// folder, one separator (whether or not folder ends with "/" or "\"), "YYYYMMDD_HHMMSS.jpg".
QString fileName(const QString& folder, const QDateTime& when);

// fileName(), or when that file exists (a second press in the same second, a clock set back)
// the first free "YYYYMMDD_HHMMSS_N.jpg" from N = 2: a snapshot never replaces another.
QString freeFileName(const QString& folder, const QDateTime& when);

// The picture of a window as it is now: its plots are replotted first, since a grab shows the
// last replot only.
QImage windowPicture(QWidget* window);

// One press of the key on the given window (nothing happens without one). Messages go through
// ctx.messageBoxes with parent as their parent. Returns the path written, or empty text.
QString shoot(AppContext& ctx, QWidget* graphWindow, QWidget* parent = nullptr);

} // namespace Snapshot
