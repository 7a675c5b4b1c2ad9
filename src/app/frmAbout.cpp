/*
 * Lays out a small dialog with the program's title, description, version and file folder above two
 * keys. OK accepts the dialog; the other key asks systemInfoTool for a program to start and shows
 * a message when there is none or it does not start. The context supplies the folder shown and the
 * message box.
 */
#include "app/frmAbout.h"

#include "coreui/AppContext.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

frmAbout::frmAbout(AppContext& ctx, QWidget* parent)
    : QDialog(parent)
    , ctx_(ctx)
{
    setObjectName(QStringLiteral("frmAbout"));
    setAccessibleName(QStringLiteral("About"));
    setWindowTitle(QStringLiteral("About QTV-5170"));

    // Makes a label whose accessible name is its own text, so a screen reader reads what is shown;
    // the object name is separate and stays fixed when the wording changes.
    auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setAccessibleName(text);
        return l;
    };
    lblTitle = label("lblTitle", QStringLiteral("QTV-5170"));
    QFont big = lblTitle->font();
    // Sized relative to the label's own font, so it follows the desktop setting: 10 points become
    // 15.
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    lblTitle->setFont(big);
    lblDescription =
        label("lblDescription", QStringLiteral("DUAL DISPLAY DIGITAL MULTIMETER: remote control and "
                                               "recording of the QTV-5170 over GPIB or RS-232"));
    lblDescription->setWordWrap(true);
    lblVersion = label("lblVersion", QStringLiteral("Version : 1.0.1"));
    // An installed program keeps its files in the per-user data folder; say where.
    lblFolder = label("lblFolder", QStringLiteral("Files: %1").arg(QDir::toNativeSeparators(ctx_.appFolder)));
    lblFolder->setWordWrap(true);
    // Lets the user mark the path with the mouse and copy it.
    lblFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setAccessibleName(QStringLiteral("OK"));
    // Return presses OK.
    cmdOK->setDefault(true);
    cmdSysInfo = new QPushButton(QStringLiteral("&System Info..."), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    cmdSysInfo->setAccessibleName(QStringLiteral("System Info..."));
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::cmdSysInfo_Click);

    auto* keys = new QHBoxLayout;
    keys->addStretch();
    keys->addWidget(cmdOK);
    keys->addWidget(cmdSysInfo);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblTitle);
    layout->addWidget(lblDescription);
    layout->addWidget(lblVersion);
    layout->addWidget(lblFolder);
    layout->addStretch();
    layout->addLayout(keys);
    setMinimumWidth(360);
}

// The empty string means "no tool", which sends cmdSysInfo_Click straight to its message.
QString frmAbout::systemInfoTool()
{
    return {};
}

void frmAbout::cmdSysInfo_Click()
{
    const QString tool = systemInfoTool();
    // The empty name is tested first, so no process start is tried with it; a tool that fails to
    // start ends in the same message.
    if (tool.isEmpty() || !QProcess::startDetached(tool, {}))
        ctx_.messageBoxes.show(this, QMessageBox::Information, windowTitle(),
                               QStringLiteral("No system information"));
}
