/*
 * Lets the user pick a folder from a drive list and a tree over a file system model. The
 * constructor fills the list, opens the tree at the start folder and only then listens to the
 * list. From there a change of drive goes through Drive1_Change, which moves the tree's root or
 * puts the list back to shownDrive_, the drive the tree still shows. selectedFolder() reads the
 * tree's current item and, without one, falls back on shownDrive_.
 */
#include "app/Dialog.h"

#include "coreui/AppContext.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStorageInfo>
#include <QTreeView>

#include <cerrno>
#include <cstring>

Dialog::Dialog(AppContext& ctx, const QString& startFolder, QWidget* parent)
    : QDialog(parent)
    , ctx_(ctx)
{
    setObjectName(QStringLiteral("Dialog"));
    setAccessibleName(QStringLiteral("Dialog"));
    setWindowTitle(QStringLiteral("Open"));

    auto* lblDrive = new QLabel(QStringLiteral("Drive :"), this);
    Drive1 = new QComboBox(this);
    Drive1->setObjectName(QStringLiteral("Drive1"));
    Drive1->setAccessibleName(QStringLiteral("Drive :"));
    lblDrive->setBuddy(Drive1);
    QStringList drives;
    for (const QFileInfo& drive : QDir::drives())
        drives << QDir::toNativeSeparators(drive.absoluteFilePath());
    // QDir::drives() gives only the root / on Unix, so mounted volumes are added; a root already
    // listed is not added twice.
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        const QString root = QDir::toNativeSeparators(volume.rootPath());
        if (volume.isValid() && !drives.contains(root))
            drives << root;
    }
    Drive1->addItems(drives);

    auto* lblDir = new QLabel(QStringLiteral("Directory :"), this);
    Dir1 = new QTreeView(this);
    Dir1->setObjectName(QStringLiteral("Dir1"));
    Dir1->setAccessibleName(QStringLiteral("Directory :"));
    lblDir->setBuddy(Dir1);
    model_ = new QFileSystemModel(this);
    model_->setIconProvider(&icons_);
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    model_->setRootPath(QString());
    Dir1->setModel(model_);
    for (int column = 1; column < model_->columnCount(); ++column)
        Dir1->hideColumn(column);
    Dir1->header()->hide();

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setAccessibleName(QStringLiteral("OK"));
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setAccessibleName(QStringLiteral("Cancel"));
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QGridLayout(this);
    layout->addWidget(lblDrive, 0, 0);
    layout->addWidget(Drive1, 1, 0);
    layout->addWidget(lblDir, 2, 0);
    layout->addWidget(Dir1, 3, 0);
    auto* keys = new QVBoxLayout;
    keys->addWidget(OKButton);
    keys->addWidget(CancelButton);
    keys->addStretch();
    layout->addLayout(keys, 0, 1, 4, 1);
    resize(420, 360);

    // Start at the current folder's drive and the folder itself when it exists.
    const QString start =
        QFileInfo(startFolder).isDir() ? QFileInfo(startFolder).absoluteFilePath() : QDir::homePath();
    QString startDrive;
    for (const QString& drive : drives) {
        // The longest matching root wins: with / and /mnt/usb listed, /mnt/usb/data starts at
        // /mnt/usb, though / matches too.
        if (QDir::toNativeSeparators(start).startsWith(drive) && drive.size() > startDrive.size())
            startDrive = drive;
    }
    if (!startDrive.isEmpty())
        Drive1->setCurrentText(startDrive);
    shownDrive_ = Drive1->currentText();
    Dir1->setRootIndex(model_->index(QDir::fromNativeSeparators(shownDrive_)));
    selectFolder(start);
    // Connected last, so that setting the start drive above does not run Drive1_Change, which
    // could show an error box while the dialog is still being built.
    connect(Drive1, &QComboBox::currentTextChanged, this, &Dialog::Drive1_Change);
}

QString Dialog::selectedFolder() const
{
    const QModelIndex index = Dir1->currentIndex();
    // No folder is current after a change of drive; the drive's root is then the choice.
    if (!index.isValid())
        return QDir::toNativeSeparators(QDir::fromNativeSeparators(shownDrive_));
    return QDir::toNativeSeparators(model_->filePath(index));
}

void Dialog::selectFolder(const QString& folder)
{
    const QModelIndex index = model_->index(QDir::fromNativeSeparators(folder));
    // A path the model cannot find leaves the selection as it was.
    if (!index.isValid())
        return;
    Dir1->setCurrentIndex(index);
    Dir1->scrollTo(index);
}

void Dialog::Drive1_Change()
{
    const QString drive = Drive1->currentText();
    const QDir dir(QDir::fromNativeSeparators(drive));
    if (!dir.exists() || !dir.isReadable()) {
        // QDir reports no error number, so one is chosen here for the message: on Linux a missing
        // root gives "No such file or directory(2)".
        const int number = dir.exists() ? EACCES : ENOENT;
        ctx_.messageBoxes.show(this, QMessageBox::Warning, QStringLiteral("Open Error"),
                               QString::fromLocal8Bit(std::strerror(number)) +
                                   QStringLiteral("(%1)").arg(number));
        // Without the blocker, putting the old drive back would emit currentTextChanged and enter
        // this method again.
        const QSignalBlocker blocker(Drive1);
        Drive1->setCurrentText(shownDrive_);
        return;
    }
    shownDrive_ = drive;
    Dir1->setRootIndex(model_->index(dir.absolutePath()));
    // The old current item lies on the former drive; left in place, selectedFolder() would go on
    // returning it.
    Dir1->setCurrentIndex(QModelIndex());
}
