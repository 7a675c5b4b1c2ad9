/*
 * Shows a RecordsConfig in a group of boxes and hands it back as edited. The constructor builds
 * and wires the widgets and fills them with a default configuration; load then puts in the
 * caller's and keeps a copy, which config starts from when it reads the boxes. The chosen store
 * decides whether the server boxes can be used. The test key works on what the boxes hold at that
 * moment, so typed settings can be tried before anyone saves them.
 */
#include "app/RecordsSettingsBox.h"

#include "coreui/AppContext.h"
#include "records/data/Database.h"
#include "records/data/PgRecordStore.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSysInfo>

namespace {

// Hands the widget back so that making, naming and storing it fit in one expression.
template <class W> W* named(W* widget, const QString& name, const QString& accessible)
{
    widget->setObjectName(name);
    widget->setAccessibleName(accessible);
    return widget;
}

} // namespace

RecordsSettingsBox::RecordsSettingsBox(AppContext& ctx, QWidget* parent)
    : QGroupBox(QStringLiteral("Records"), parent)
    , ctx_(ctx)
{
    setObjectName(QStringLiteral("fraRecords"));
    setAccessibleName(QStringLiteral("Records"));
    cboRecordStore = named(new QComboBox(this), QStringLiteral("cboRecordStore"), QStringLiteral("Store :"));
    // The item data carries the enum value; load and config go by that data, so captions and row
    // order can change without touching the stored choice.
    cboRecordStore->addItem(QStringLiteral("Local file"), int(RecordsConfig::Store::Local));
    cboRecordStore->addItem(QStringLiteral("PostgreSQL server"), int(RecordsConfig::Store::PostgreSql));
    txtRecordHost = named(new QLineEdit(this), QStringLiteral("txtRecordHost"), QStringLiteral("Host :"));
    spnRecordPort = named(new QSpinBox(this), QStringLiteral("spnRecordPort"), QStringLiteral("Port :"));
    spnRecordPort->setRange(1, 65535);
    txtRecordDatabase =
        named(new QLineEdit(this), QStringLiteral("txtRecordDatabase"), QStringLiteral("Database :"));
    txtRecordUser = named(new QLineEdit(this), QStringLiteral("txtRecordUser"), QStringLiteral("User :"));
    cboRecordSslMode =
        named(new QComboBox(this), QStringLiteral("cboRecordSslMode"), QStringLiteral("SSL :"));
    cboRecordSslMode->addItems({QStringLiteral("disable"), QStringLiteral("allow"), QStringLiteral("prefer"),
                                QStringLiteral("require"), QStringLiteral("verify-ca"),
                                QStringLiteral("verify-full")});
    txtRecordStation =
        named(new QLineEdit(this), QStringLiteral("txtRecordStation"), QStringLiteral("Station :"));
    // Only a hint in the empty box: config still returns an empty station, not the host name.
    txtRecordStation->setPlaceholderText(QSysInfo::machineHostName());
    cmdTestRecords = named(new QPushButton(QStringLiteral("Test"), this), QStringLiteral("cmdTestRecords"),
                           QStringLiteral("Test"));
    cmdTestRecords->setToolTip(
        QStringLiteral("Ask the server whether it answers and holds the records tables"));
    lblRecordsTest = named(new QLabel(this), QStringLiteral("lblRecordsTest"), QStringLiteral("Test result"));
    lblRecordsTest->setWordWrap(true);

    auto* form = new QFormLayout(this);
    form->setVerticalSpacing(2);
    form->addRow(QStringLiteral("Store :"), cboRecordStore);
    form->addRow(QStringLiteral("Host :"), txtRecordHost);
    form->addRow(QStringLiteral("Port :"), spnRecordPort);
    form->addRow(QStringLiteral("Database :"), txtRecordDatabase);
    form->addRow(QStringLiteral("User :"), txtRecordUser);
    form->addRow(QStringLiteral("SSL :"), cboRecordSslMode);
    form->addRow(QStringLiteral("Station :"), txtRecordStation);
    auto* test = new QHBoxLayout;
    test->addWidget(cmdTestRecords);
    test->addWidget(lblRecordsTest, 1);
    form->addRow(test);

    // Connected only now that the items are in and every box exists: the first item added to a
    // combo box already changes its index, and updateFields touches all the server boxes.
    connect(cboRecordStore, &QComboBox::currentIndexChanged, this, &RecordsSettingsBox::updateFields);
    connect(cmdTestRecords, &QPushButton::clicked, this, &RecordsSettingsBox::cmdTestRecords_Click);
    // Gives loaded_ and the boxes one consistent state until the owner calls load.
    load(RecordsConfig{});
}

void RecordsSettingsBox::load(const RecordsConfig& config)
{
    loaded_ = config;
    cboRecordStore->setCurrentIndex(cboRecordStore->findData(int(config.store)));
    txtRecordHost->setText(config.host);
    spnRecordPort->setValue(config.port);
    txtRecordDatabase->setText(config.database);
    txtRecordUser->setText(config.user);
    const int ssl = cboRecordSslMode->findText(config.sslMode);
    // A mode that is not in the list shows as "prefer", and config then returns "prefer" in its
    // place.
    cboRecordSslMode->setCurrentIndex(ssl >= 0 ? ssl : cboRecordSslMode->findText(QStringLiteral("prefer")));
    txtRecordStation->setText(config.station);
    // An earlier test result speaks of the settings just replaced.
    lblRecordsTest->clear();
    // Called outright because setCurrentIndex emits nothing when the store stays the same.
    updateFields();
}

RecordsConfig RecordsSettingsBox::config() const
{
    RecordsConfig c = loaded_;
    c.store = RecordsConfig::Store(cboRecordStore->currentData().toInt());
    c.host = txtRecordHost->text().trimmed();
    c.port = spnRecordPort->value();
    c.database = txtRecordDatabase->text().trimmed();
    c.user = txtRecordUser->text().trimmed();
    c.sslMode = cboRecordSslMode->currentText();
    c.station = txtRecordStation->text().trimmed();
    return c;
}

void RecordsSettingsBox::updateFields()
{
    const bool server =
        RecordsConfig::Store(cboRecordStore->currentData().toInt()) == RecordsConfig::Store::PostgreSql;
    // Disabling leaves the contents alone: config still returns host, user and the rest with the
    // local store chosen, so switching back and forth loses nothing typed.
    for (QWidget* w :
         std::initializer_list<QWidget*>{txtRecordHost, spnRecordPort, txtRecordDatabase, txtRecordUser,
                                         cboRecordSslMode, txtRecordStation, cmdTestRecords})
        w->setEnabled(server);
}

void RecordsSettingsBox::cmdTestRecords_Click()
{
    const RecordsConfig c = config();
    // The probe runs inside this call, so the window stands still until it returns; the normal
    // cursor is back before the message box opens.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const PgRecordStore::Probe probe = PgRecordStore(c, Database::connectionName(ctx_)).probe();
    QApplication::restoreOverrideCursor();
    const QString text = probe.text(c);
    lblRecordsTest->setText(text);
    // The same text stays in the label after the message box is gone.
    ctx_.messageBoxes.show(this, probe.reached ? QMessageBox::Information : QMessageBox::Warning, QString(),
                           text);
}
