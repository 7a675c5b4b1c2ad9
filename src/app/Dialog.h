#pragma once

#include "coreui/FileDialogs.h"

#include <QDialog>
#include <QString>

struct AppContext;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QPushButton;
class QTreeView;

// The folder chooser "Open": a drive list and the folders of the chosen drive.
class Dialog : public QDialog {
    Q_OBJECT

public:
    explicit Dialog(AppContext& ctx, const QString& startFolder, QWidget* parent = nullptr);

    QComboBox* Drive1 = nullptr;
    QTreeView* Dir1 = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

    // The folder selected in Dir1.
    QString selectedFolder() const;
    void selectFolder(const QString& folder);

    // Shows the drive chosen in Drive1; a drive that cannot be read leaves the lists as they were.
    void Drive1_Change();

private:
    AppContext& ctx_;
    NameOnlyIconProvider icons_; // the folder list reads no file
    QFileSystemModel* model_ = nullptr;
    QString shownDrive_;
};
