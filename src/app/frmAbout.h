#pragma once

#include <QDialog>

struct AppContext;
class QLabel;
class QPushButton;

// The About box: title, description, version, and a key for the system-information tool.
class frmAbout : public QDialog {
    Q_OBJECT

public:
    explicit frmAbout(AppContext& ctx, QWidget* parent = nullptr);

    QLabel* lblTitle = nullptr;
    QLabel* lblDescription = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblFolder = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdSysInfo = nullptr;

    // The system-information tool named by the system registry; there is none on this platform.
    static QString systemInfoTool();
    void cmdSysInfo_Click();

private:
    AppContext& ctx_;
};
