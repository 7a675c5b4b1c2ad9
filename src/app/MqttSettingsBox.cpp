/*
 * Edits the MQTT settings in a group of boxes and tries them against the broker. load() fills the
 * boxes from a MqttConfig, and config() reads them back on top of loaded_, the copy load() kept;
 * the ini file is read here only for the station name and is not written. The Test key takes its
 * values from config() too, starts a separate MqttChannel in test_ and returns. The channel's
 * connectionChanged signal or a timer then leads to testEnded(), which shows the result and drops
 * the channel.
 */
#include "app/MqttSettingsBox.h"

#include "coreui/AppContext.h"
#include "records/data/RecordsConfig.h"
#include "telemetry/MqttChannel.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace {

template <class W> W* named(W* widget, const QString& name, const QString& accessible)
{
    widget->setObjectName(name);
    widget->setAccessibleName(accessible);
    return widget;
}

constexpr int testWaitMs = 8000;

} // namespace

MqttSettingsBox::MqttSettingsBox(AppContext& ctx, QWidget* parent)
    : QGroupBox(QStringLiteral("MQTT"), parent)
    , ctx_(ctx)
{
    setObjectName(QStringLiteral("fraMqtt"));
    setAccessibleName(QStringLiteral("MQTT"));
    chkMqttEnabled = named(new QCheckBox(QStringLiteral("Publish readings and status"), this),
                           QStringLiteral("chkMqttEnabled"), QStringLiteral("Publish readings and status"));
    chkMqttEnabled->setToolTip(QStringLiteral("Takes effect at the next start of the program"));
    txtMqttHost = named(new QLineEdit(this), QStringLiteral("txtMqttHost"), QStringLiteral("Broker :"));
    spnMqttPort = named(new QSpinBox(this), QStringLiteral("spnMqttPort"), QStringLiteral("Port :"));
    // QSpinBox clamps to its range: a loaded port of 0 shows, and is read back by config(), as 1.
    spnMqttPort->setRange(1, 65535);
    chkMqttTls = named(new QCheckBox(QStringLiteral("TLS"), this), QStringLiteral("chkMqttTls"),
                       QStringLiteral("TLS"));
    txtMqttCaFile = named(new QLineEdit(this), QStringLiteral("txtMqttCaFile"), QStringLiteral("CA file :"));
    txtMqttUser = named(new QLineEdit(this), QStringLiteral("txtMqttUser"), QStringLiteral("User :"));
    txtMqttPasswordFile =
        named(new QLineEdit(this), QStringLiteral("txtMqttPasswordFile"), QStringLiteral("Password file :"));
    txtMqttPasswordFile->setToolTip(QStringLiteral("A file whose first line is the password"));
    txtMqttClientId =
        named(new QLineEdit(this), QStringLiteral("txtMqttClientId"), QStringLiteral("Client id :"));
    txtMqttPrefix =
        named(new QLineEdit(this), QStringLiteral("txtMqttPrefix"), QStringLiteral("Topic prefix :"));
    cmdTestMqtt = named(new QPushButton(QStringLiteral("Test"), this), QStringLiteral("cmdTestMqtt"),
                        QStringLiteral("Test"));
    cmdTestMqtt->setToolTip(QStringLiteral("Connect to the broker with these settings"));
    lblMqttTest = named(new QLabel(this), QStringLiteral("lblMqttTest"), QStringLiteral("Test result"));
    lblMqttTest->setWordWrap(true);

    auto* form = new QFormLayout(this);
    form->setVerticalSpacing(2);
    form->addRow(chkMqttEnabled);
    auto* broker = new QHBoxLayout;
    broker->addWidget(txtMqttHost, 1);
    broker->addWidget(spnMqttPort);
    broker->addWidget(chkMqttTls);
    form->addRow(QStringLiteral("Broker :"), broker);
    form->addRow(QStringLiteral("CA file :"), txtMqttCaFile);
    form->addRow(QStringLiteral("User :"), txtMqttUser);
    form->addRow(QStringLiteral("Password file :"), txtMqttPasswordFile);
    form->addRow(QStringLiteral("Client id :"), txtMqttClientId);
    form->addRow(QStringLiteral("Topic prefix :"), txtMqttPrefix);
    auto* test = new QHBoxLayout;
    test->addWidget(cmdTestMqtt);
    test->addWidget(lblMqttTest, 1);
    form->addRow(test);

    connect(chkMqttEnabled, &QCheckBox::toggled, this, &MqttSettingsBox::updateFields);
    connect(chkMqttTls, &QCheckBox::toggled, this, &MqttSettingsBox::updateFields);
    connect(cmdTestMqtt, &QPushButton::clicked, this, &MqttSettingsBox::cmdTestMqtt_Click);
    // Comes last because load() touches the boxes made above; it shows MqttConfig's defaults until
    // other settings are loaded.
    load(MqttConfig{});
}

// Defined here, where MqttChannel is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
MqttSettingsBox::~MqttSettingsBox() = default;

void MqttSettingsBox::load(const MqttConfig& c)
{
    // Kept whole, as the base on which config() lays the values of the boxes.
    loaded_ = c;
    chkMqttEnabled->setChecked(c.enabled);
    txtMqttHost->setText(c.host);
    spnMqttPort->setValue(c.port);
    chkMqttTls->setChecked(c.tls);
    txtMqttCaFile->setText(c.caFile);
    txtMqttUser->setText(c.user);
    txtMqttPasswordFile->setText(c.passwordFile);
    txtMqttClientId->setText(c.clientId);
    txtMqttPrefix->setText(c.topicPrefix);
    // The placeholder shows only while the box is empty. It is worked out from c and the station
    // name when loading, so it does not follow later typing.
    txtMqttPrefix->setPlaceholderText(c.prefix(RecordsConfig::load(ctx_.iniFile()).stationName()));
    lblMqttTest->clear();
    // setChecked() emits toggled only when the state changes, so the fields are updated here for
    // the case where it did not.
    updateFields();
}

MqttConfig MqttSettingsBox::config() const
{
    // Starting from loaded_ rather than a new MqttConfig lets a field without a box come through
    // load() and config() unchanged.
    MqttConfig c = loaded_;
    c.enabled = chkMqttEnabled->isChecked();
    c.host = txtMqttHost->text().trimmed();
    c.port = spnMqttPort->value();
    c.tls = chkMqttTls->isChecked();
    c.caFile = txtMqttCaFile->text().trimmed();
    c.user = txtMqttUser->text().trimmed();
    c.passwordFile = txtMqttPasswordFile->text().trimmed();
    c.clientId = txtMqttClientId->text().trimmed();
    c.topicPrefix = txtMqttPrefix->text().trimmed();
    return c;
}

void MqttSettingsBox::updateFields()
{
    const bool on = chkMqttEnabled->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{txtMqttHost, spnMqttPort, chkMqttTls, txtMqttUser,
                                                      txtMqttPasswordFile, txtMqttClientId, txtMqttPrefix})
        w->setEnabled(on);
    // The CA file box needs both ticks: with publishing on and TLS off it stays disabled.
    txtMqttCaFile->setEnabled(on && chkMqttTls->isChecked());
}

void MqttSettingsBox::cmdTestMqtt_Click()
{
    MqttConfig c = config();
    // The settings can be tried before publishing is switched on; only this copy is changed, not
    // the check box.
    c.enabled = true;
    // config() has trimmed the host, so a box with only spaces counts as empty.
    if (c.host.isEmpty()) {
        lblMqttTest->setText(QStringLiteral("Give the broker's host first."));
        return;
    }
    const QString station = RecordsConfig::load(ctx_.iniFile()).stationName();
    // Its own client id: a test must not push the running bench's session off the broker.
    c.clientId = c.clientIdFor(station) + QStringLiteral("-test");
    test_ = std::make_unique<MqttChannel>();
    // Connected before start(), so a result that comes at once is not missed.
    connect(test_.get(), &MqttChannel::connectionChanged, this, &MqttSettingsBox::testEnded);
    // Off until testEnded() has dropped the channel, so a second click cannot replace test_ while
    // a test is going on.
    cmdTestMqtt->setEnabled(false);
    lblMqttTest->setText(QStringLiteral("Connecting to %1 ...").arg(c.brokerName()));
    test_->start(c, station);
    QTimer::singleShot(testWaitMs + 1000, this, [this] {
        if (test_)
            testEnded(false, QStringLiteral("no answer from the broker"));
    });
}

void MqttSettingsBox::testEnded(bool connected, const QString& why)
{
    if (!test_)
        return;
    const QString broker = config().brokerName();
    lblMqttTest->setText(connected ? QStringLiteral("%1 answered: the bench can publish.").arg(broker)
                                   : QStringLiteral("Not connected: %1.").arg(why));
    // Not from inside the channel's own signal.
    QTimer::singleShot(0, this, [this] {
        test_.reset();
        cmdTestMqtt->setEnabled(true);
    });
}
