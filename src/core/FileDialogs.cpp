/*
 * Passes each request to the choose hook when one is set, otherwise to Qt's own file dialog.
 */
#include "core/FileDialogs.h"

#include <QDir>
#include <QFileDialog>

QString FileDialogs::open(QWidget* parent, const QString& title, const QString& folder,
                          const QString& filter) const
{
    if (choose)
        return choose(parent, Mode::Open, title, folder, {}, filter);
    return QFileDialog::getOpenFileName(parent, title, folder, filter);
}

QString FileDialogs::save(QWidget* parent, const QString& title, const QString& folder,
                          const QString& fileName, const QString& filter) const
{
    if (choose)
        return choose(parent, Mode::Save, title, folder, fileName, filter);
    // Qt takes a single start path: folder /data and name a.Log become /data/a.Log, and without a
    // name the dialog starts in the folder.
    const QString start = fileName.isEmpty() ? folder : QDir(folder).filePath(fileName);
    return QFileDialog::getSaveFileName(parent, title, start, filter);
}
