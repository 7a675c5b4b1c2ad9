/*
 * Asks the user for a file to open or save. open and save pass their arguments to choose when it
 * is set, and otherwise to runDialog, which runs Qt's own dialog and returns the chosen path. That
 * dialog takes its icons and type names from NameOnlyIconProvider.
 */
#include "coreui/FileDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QStyle>

namespace {

QString runDialog(QWidget* parent, FileDialogs::Mode mode, const QString& title, const QString& folder,
                  const QString& fileName, const QString& filter)
{
    // Declared before the dialog so that it is destroyed after it: setIconProvider does not take
    // ownership.
    NameOnlyIconProvider icons;
    QFileDialog dialog(parent, title, folder, filter);
    dialog.setObjectName(QStringLiteral("FileDialog"));
    // Not the desktop's dialog: it would read the files it lists.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontUseCustomDirectoryIcons);
    dialog.setIconProvider(&icons);
    if (mode == FileDialogs::Mode::Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // "run.csv" with folder "/data" selects "/data/run.csv"; an absolute fileName is used as
        // it is.
        if (!fileName.isEmpty())
            dialog.selectFile(QDir(folder).filePath(fileName));
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // value(0) gives an empty string if the list is empty, which callers read as a cancel.
    return dialog.selectedFiles().value(0);
}

} // namespace

QString FileDialogs::open(QWidget* parent, const QString& title, const QString& folder,
                          const QString& filter) const
{
    if (choose)
        return choose(parent, Mode::Open, title, folder, {}, filter);
    return runDialog(parent, Mode::Open, title, folder, {}, filter);
}

QString FileDialogs::save(QWidget* parent, const QString& title, const QString& folder,
                          const QString& fileName, const QString& filter) const
{
    if (choose)
        return choose(parent, Mode::Save, title, folder, fileName, filter);
    return runDialog(parent, Mode::Save, title, folder, fileName, filter);
}

NameOnlyIconProvider::NameOnlyIconProvider()
{
    setOptions(DontUseCustomDirectoryIcons);
}

QIcon NameOnlyIconProvider::icon(IconType type) const
{
    QStyle* style = QApplication::style();
    // File, like a type not listed here, ends at the plain file icon below the switch.
    switch (type) {
    case Computer:
        return style->standardIcon(QStyle::SP_ComputerIcon);
    case Desktop:
        return style->standardIcon(QStyle::SP_DesktopIcon);
    case Trashcan:
        return style->standardIcon(QStyle::SP_TrashIcon);
    case Network:
        return style->standardIcon(QStyle::SP_DriveNetIcon);
    case Drive:
        return style->standardIcon(QStyle::SP_DriveHDIcon);
    case Folder:
        return style->standardIcon(QStyle::SP_DirIcon);
    case File:
        break;
    }
    return style->standardIcon(QStyle::SP_FileIcon);
}

QIcon NameOnlyIconProvider::icon(const QFileInfo& info) const
{
    // The root test must come first: a root is a directory too and would otherwise get the folder
    // icon.
    if (info.isRoot())
        return icon(Drive);
    if (info.isDir())
        return icon(Folder);
    return icon(File);
}

QString NameOnlyIconProvider::type(const QFileInfo& info) const
{
    if (info.isRoot())
        return QStringLiteral("Drive");
    if (info.isDir())
        return QStringLiteral("Folder");
    // suffix() is the part after the last dot: "trace.tar.gz" gives "GZ File", and a name without
    // a dot gives "File".
    const QString suffix = info.suffix();
    return suffix.isEmpty() ? QStringLiteral("File") : suffix.toUpper() + QStringLiteral(" File");
}
