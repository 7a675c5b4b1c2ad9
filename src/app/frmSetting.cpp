/*
 * Builds the settings form, fills it from the operation settings and the ini file, and writes it
 * back on OK. build makes the widgets and connects them, then Form_Load puts the stored values in,
 * so the handlers already run while it fills them. OK checks the boxes, updates the record, saves
 * the ini sections and, outside a run, tries the new connection through meterLink. The connection
 * test takes the same path to the driver but puts the stored port table back afterwards. Both hand
 * their result to a callback, so the form does not wait for the meter, and closing is left to
 * whoever receives closeRequested.
 */
#include "app/frmSetting.h"

#include "app/Dialog.h"
#include "app/MqttSettingsBox.h"
#include "app/RecordsSettingsBox.h"
#include "common/TextRules.h"
#include "core/LinkAdvice.h"
#include "coreui/AppContext.h"
#include "coreui/FixedColours.h"
#include "instrument/transport/GpibIo.h"
#include "instrument/transport/SerialIo.h"
#include "panel/frmQTV5170.h"
#include "panel/frmState.h"
#include "records/frmDataTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSerialPortInfo>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The position is the colour index shared by txtColor, colors_ and setColor; the lists in
// Form_Load, OKButton_Click and cmdDefault_Click follow the same order and must change together.
constexpr std::array<const char*, 7> colorCaptions{
    "Trace :", "Play :", "Marker :", "Background :", "Grid :", "Text :", "Base:"};

// Packs red into the lowest byte and blue into the highest of three, the reverse of Qt's own
// order: rgb(168, 172, 88) gives 88 * 65536 + 172 * 256 + 168 = 5811368. setColor takes it apart
// again.
constexpr std::int32_t rgb(int red, int green, int blue)
{
    return blue * 65536 + green * 256 + red;
}

// A whole number within [low, high], or nothing.
std::optional<int> wholeNumber(const QString& text, int low, int high)
{
    // Text that is no number is refused first, so that it is not mistaken for whatever value
    // numericValue gives it.
    if (!TextRules::isNumber(text))
        return std::nullopt;
    // Compared as a double and converted only once it is known to fit, so a huge number is refused
    // rather than overflowing the int. With the range 1 to 4, "3" gives 3, while "2.5" and "7"
    // give nothing.
    const double value = TextRules::numericValue(text);
    if (value != std::floor(value) || value < low || value > high)
        return std::nullopt;
    return int(value);
}

// Returns the widget so that it can be made, named and stored in one expression. The accessible
// name matters most for boxes and radio buttons that carry no text of their own.
template <typename W> W* named(W* widget, const QString& name, const QString& accessible)
{
    widget->setObjectName(name);
    widget->setAccessibleName(accessible);
    return widget;
}

// Fixed notation without exponent and with a point in every locale: 600 becomes "600.0", 2.5 stays
// "2.5".
QString oneDecimal(double value)
{
    return QString::number(value, 'f', 1);
}

// The address text as a primary address the GPIB object takes; nullopt for anything else.
std::optional<int> gpibAddress(const QString& text)
{
    return wholeNumber(text, 0, GpibIo::highestPrimaryAddress);
}

// A scroll area that asks for room for its whole page (Qt's caps its wish at a few lines): the
// dialog opens with nothing to scroll wherever there is room.
class WholePages : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // The frame is drawn on both sides, so its width counts twice in each direction; without it
    // the page would fall a few pixels short and bring up scroll bars.
    QSize sizeHint() const override
    {
        if (widget() == nullptr)
            return QScrollArea::sizeHint();
        const int frame = 2 * frameWidth();
        return widget()->sizeHint() + QSize(frame, frame);
    }
};

} // namespace

frmSetting::frmSetting(AppContext& ctx, QWidget* parent)
    : QWidget(parent)
    , ctx_(ctx)
{
    setObjectName(QStringLiteral("frmSetting"));
    setAccessibleName(QStringLiteral("Setting"));
    setWindowTitle(QStringLiteral("Setting"));
    // Has to come first: Form_Load writes into the widgets made here.
    build();
    Form_Load();
}

frmSetting::~frmSetting() = default;

void frmSetting::build()
{
    // The buddy ties the caption to its box, for the keyboard and for assistive tools.
    auto label = [this](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };

    // ---- Common ----
    fraCommon = named(new QGroupBox(QStringLiteral("Common"), this), QStringLiteral("fraCommon"),
                      QStringLiteral("Common"));
    // The two radio buttons share one parent, which makes them exclude each other; Form_Load
    // suspends that for a moment.
    Option1 = named(new QRadioButton(fraCommon), QStringLiteral("Option1"), QStringLiteral("RS-232"));
    Option2 = named(new QRadioButton(fraCommon), QStringLiteral("Option2"), QStringLiteral("GPIB"));
    cboComPort = named(new QComboBox(fraCommon), QStringLiteral("cboComPort"), QStringLiteral("COM Port :"));
    cboBuadRate =
        named(new QComboBox(fraCommon), QStringLiteral("cboBuadRate"), QStringLiteral("Buad Rate:"));
    txtGPIBAddr = named(new QLineEdit(QStringLiteral("4"), fraCommon), QStringLiteral("txtGPIBAddr"),
                        QStringLiteral("GPIB: PrimaryAddress"));
    // No length limit: a stored address of 100 must show as 100 (and as invalid), not as 10.
    txtGPIBAddr->setValidator(new QIntValidator(0, GpibIo::highestPrimaryAddress, txtGPIBAddr));
    UpDown1 = named(new QSpinBox(fraCommon), QStringLiteral("UpDown1"), QStringLiteral("GPIB address step"));
    // Only the arrows of this spin box are meant to be seen, hence the narrow width below. The
    // address itself stands in txtGPIBAddr, to which UpDown1_Change copies each step.
    UpDown1->setRange(0, GpibIo::highestPrimaryAddress);
    UpDown1->setSingleStep(1);
    UpDown1->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    UpDown1->setFixedWidth(20);
    cmdTestConnect = named(new QPushButton(QStringLiteral("Connect Test"), fraCommon),
                           QStringLiteral("cmdTestConnect"), QStringLiteral("Connect Test"));

    // The ports present now are only suggestions: the boxes are editable, so a device that is not
    // plugged in can still be entered.
    QStringList found;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        found << info.systemLocation();
    for (std::size_t i = 0; i < cboPortDevice.size(); ++i) {
        auto* box = named(new QComboBox(fraCommon), QStringLiteral("cboPortDevice%1").arg(i + 1),
                          QStringLiteral("Port %1 :").arg(i + 1));
        box->setEditable(true);
        box->setCompleter(nullptr); // what is typed is what is validated
        box->addItems(found);
        cboPortDevice[i] = box;
    }
    cboGpibInterface = named(new QComboBox(fraCommon), QStringLiteral("cboGpibInterface"),
                             QStringLiteral("GPIB Interface :"));
    // The enum value travels as item data; Form_Load finds the row by it and OK reads it back, so
    // the row order carries no meaning.
    for (IoConfig::GpibInterface value :
         {IoConfig::GpibInterface::LibGpib, IoConfig::GpibInterface::PrologixSerial,
          IoConfig::GpibInterface::PrologixTcp, IoConfig::GpibInterface::Virtual})
        cboGpibInterface->addItem(IoConfig::interfaceName(value), int(value));
    spnGpibBoard = named(new QSpinBox(fraCommon), QStringLiteral("spnGpibBoard"), QStringLiteral("Board :"));
    spnGpibBoard->setRange(0, 15);
    cboGpibDevice =
        named(new QComboBox(fraCommon), QStringLiteral("cboGpibDevice"), QStringLiteral("Device :"));
    cboGpibDevice->setEditable(true);
    cboGpibDevice->setCompleter(nullptr); // what is typed is what is validated
    cboGpibDevice->addItems(found);
    txtGpibHost = named(new QLineEdit(fraCommon), QStringLiteral("txtGpibHost"), QStringLiteral("Host :"));
    spnGpibPort = named(new QSpinBox(fraCommon), QStringLiteral("spnGpibPort"), QStringLiteral("Port :"));
    // The range of usable TCP port numbers; 0 is left out.
    spnGpibPort->setRange(1, 65535);

    txtGPIBAddr->setMaximumWidth(48);
    auto* common = new QGridLayout(fraCommon);
    common->setVerticalSpacing(3);
    common->addWidget(Option1, 0, 0);
    common->addWidget(label(QStringLiteral("COM Port :"), cboComPort), 0, 1);
    common->addWidget(cboComPort, 0, 2);
    common->addWidget(label(QStringLiteral("Buad Rate:"), cboBuadRate), 1, 1);
    common->addWidget(cboBuadRate, 1, 2);
    common->addWidget(Option2, 2, 0);
    common->addWidget(label(QStringLiteral("GPIB: PrimaryAddress   "), txtGPIBAddr), 2, 1);
    auto* address = new QHBoxLayout;
    address->setSpacing(0);
    address->addWidget(txtGPIBAddr);
    address->addWidget(UpDown1);
    address->addStretch();
    common->addLayout(address, 2, 2);
    common->addWidget(cmdTestConnect, 3, 1, 1, 2);
    common->setColumnStretch(2, 1);

    // The port table and the GPIB interface sit in groups of their own, so that the whole dialog
    // fits the frame's work area.
    fraPorts = named(new QGroupBox(QStringLiteral("Serial ports"), this), QStringLiteral("fraPorts"),
                     QStringLiteral("Serial ports"));
    auto* ports = new QFormLayout(fraPorts);
    ports->setVerticalSpacing(3);
    for (std::size_t i = 0; i < cboPortDevice.size(); ++i) {
        // The boxes were made inside fraCommon and move to their own group here; the GPIB fields
        // below do the same.
        cboPortDevice[i]->setParent(fraPorts);
        ports->addRow(label(QStringLiteral("Port %1 :").arg(i + 1), cboPortDevice[i]), cboPortDevice[i]);
    }
    fraGpib = named(new QGroupBox(QStringLiteral("GPIB interface"), this), QStringLiteral("fraGpib"),
                    QStringLiteral("GPIB interface"));
    auto* gpibForm = new QFormLayout(fraGpib);
    gpibForm->setVerticalSpacing(3);
    const std::pair<const char*, QWidget*> gpibRows[] = {{"GPIB Interface :", cboGpibInterface},
                                                         {"Board :", spnGpibBoard},
                                                         {"Device :", cboGpibDevice},
                                                         {"Host :", txtGpibHost},
                                                         {"Port :", spnGpibPort}};
    // Each caption is paired with its field in the table above, so one loop moves the field, makes
    // its label and sets the buddy.
    for (const auto& [caption, field] : gpibRows) {
        field->setParent(fraGpib);
        gpibForm->addRow(label(QString::fromLatin1(caption), field), field);
    }

    // ---- Sample Rate and Recording ----
    auto* fraSample = named(new QGroupBox(QStringLiteral("Sample Rate and Recording "), this),
                            QStringLiteral("fraSample"), QStringLiteral("Sample Rate and Recording "));
    cboInterval =
        named(new QComboBox(fraSample), QStringLiteral("cboInterval"), QStringLiteral("Interval : "));
    cboInterval->setEditable(true);
    cboInterval->setCompleter(nullptr); // what is typed is what is validated
    // Return in an editable combo box would otherwise add the typed text to the list.
    cboInterval->setInsertPolicy(QComboBox::NoInsert);
    cboTime = named(new QComboBox(fraSample), QStringLiteral("cboTime"), QStringLiteral("Time(s) : "));
    cboTime->setEditable(true);
    cboTime->setCompleter(nullptr); // what is typed is what is validated
    cboTime->setInsertPolicy(QComboBox::NoInsert);
    auto* sample = new QGridLayout(fraSample);
    sample->addWidget(label(QStringLiteral("Interval : "), cboInterval), 0, 0);
    sample->addWidget(cboInterval, 0, 1);
    sample->addWidget(new QLabel(QStringLiteral("Second"), fraSample), 0, 2);
    sample->addWidget(label(QStringLiteral("Time(s) : "), cboTime), 1, 0);
    sample->addWidget(cboTime, 1, 1);
    sample->addWidget(new QLabel(QStringLiteral("Minute"), fraSample), 1, 2);

    // ---- Report Message ----
    auto* fraReport = named(new QGroupBox(QStringLiteral("Report Message"), this),
                            QStringLiteral("fraReport"), QStringLiteral("Report Message"));
    txtHeader = named(new QLineEdit(fraReport), QStringLiteral("txtHeader"), QStringLiteral("Report Header"));
    imgLOGO = named(new QLabel(fraReport), QStringLiteral("imgLOGO"), QStringLiteral("LOGO"));
    // The picture is stretched to the fixed 80 by 52 label, whatever its own proportions.
    imgLOGO->setScaledContents(true);
    imgLOGO->setFixedSize(80, 52);
    imgLOGO->setFrameShape(QFrame::Box);
    cmdLoadLogo = named(new QPushButton(QStringLiteral("Load"), fraReport), QStringLiteral("cmdLoadLogo"),
                        QStringLiteral("Load"));
    txtFName = named(new QLineEdit(fraReport), QStringLiteral("txtFName"), QStringLiteral("File Name"));
    auto* report = new QGridLayout(fraReport);
    report->addWidget(label(QStringLiteral("Report Header"), txtHeader), 0, 0);
    report->addWidget(txtHeader, 0, 1, 1, 2);
    report->addWidget(label(QStringLiteral("LOGO"), imgLOGO), 1, 0);
    report->addWidget(imgLOGO, 1, 1);
    report->addWidget(cmdLoadLogo, 1, 2);
    report->addWidget(label(QStringLiteral("File Name"), txtFName), 2, 0);
    report->addWidget(txtFName, 2, 1, 1, 2);

    // ---- Shutter Directory ----
    auto* fraShutter = named(new QGroupBox(QStringLiteral("Shutter Directory"), this),
                             QStringLiteral("fraShutter"), QStringLiteral("Shutter Directory"));
    txtShutterDir = named(new QLineEdit(fraShutter), QStringLiteral("txtShutterDir"),
                          QStringLiteral("Shutter Directory"));
    Command1 = named(new QPushButton(QStringLiteral("Change"), fraShutter), QStringLiteral("Command1"),
                     QStringLiteral("Change"));
    auto* shutter = new QHBoxLayout(fraShutter);
    shutter->addWidget(txtShutterDir);
    shutter->addWidget(Command1);

    // ---- Display Color (hidden: it only carries the colours through the dialog) ----
    fraColor = named(new QGroupBox(QStringLiteral("Display Color"), this), QStringLiteral("fraColor"),
                     QStringLiteral("Display Color"));
    auto* colorLayout = new QGridLayout(fraColor);
    for (std::size_t i = 0; i < txtColor.size(); ++i) {
        txtColor[i] = named(new QLineEdit(fraColor), QStringLiteral("txtColor%1").arg(i),
                            QString::fromLatin1(colorCaptions[i]));
        // The colour is shown as the box's background and kept in colors_; setColor changes both.
        txtColor[i]->setReadOnly(true);
        colorLayout->addWidget(label(QString::fromLatin1(colorCaptions[i]), txtColor[i]), int(i), 0);
        colorLayout->addWidget(txtColor[i], int(i), 1);
    }
    // A hidden group takes no room in the layout, yet its boxes exist, so setColor works on them
    // as usual.
    fraColor->hide();

    chkTransmit = named(new QCheckBox(QStringLiteral("Turn On/Off Transmit Commands Log"), this),
                        QStringLiteral("chkTransmit"), QStringLiteral("Turn On/Off Transmit Commands Log"));
    cmdDefault = named(new QPushButton(QStringLiteral("Default"), this), QStringLiteral("cmdDefault"),
                       QStringLiteral("Default"));
    OKButton =
        named(new QPushButton(QStringLiteral("OK"), this), QStringLiteral("OKButton"), QStringLiteral("OK"));

    cmdCancel = named(new QPushButton(QStringLiteral("Cancel"), this), QStringLiteral("cmdCancel"),
                      QStringLiteral("Cancel"));
    // The form is a plain QWidget, where the default mark alone does not make Return press the
    // key; keyPressEvent does that.
    OKButton->setDefault(true);
    OKButton->setToolTip(QStringLiteral("Store the settings and close (Return)"));
    cmdCancel->setToolTip(QStringLiteral("Close without storing (Esc)"));

    // Pages: the connection, the GPIB interface, the run and its report, the records store, MQTT; a
    // further page can be added without growing the dialog.
    tabs = named(new QTabWidget(this), QStringLiteral("tabSetting"), QStringLiteral("Setting pages"));
    // Moves the groups into a new tab page, one below the other, with the spare height under the
    // last. The page's object name is its title without spaces: "GPIB interface" becomes
    // "pageGPIBinterface".
    auto page = [this](const QString& title, std::initializer_list<QWidget*> groups) {
        auto* widget = new QWidget(tabs);
        widget->setObjectName(QStringLiteral("page") + QString(title).remove(u' '));
        auto* column = new QVBoxLayout(widget);
        for (QWidget* group : groups) {
            group->setParent(widget);
            column->addWidget(group);
        }
        column->addStretch();
        tabs->addTab(widget, title);
        return widget;
    };
    page(QStringLiteral("Connection"), {fraCommon, fraPorts});
    page(QStringLiteral("GPIB interface"), {fraGpib});
    page(QStringLiteral("Recording"), {fraSample, fraReport, fraShutter});
    // The records and MQTT groups hold their own boxes and rules; this form only calls load and
    // config on them and places them in the tab order.
    fraRecords = new RecordsSettingsBox(ctx_, this);
    page(QStringLiteral("Records"), {fraRecords});
    fraMqtt = new MqttSettingsBox(ctx_, this);
    page(QStringLiteral("MQTT"), {fraMqtt});

    auto* keys = new QHBoxLayout;
    keys->addWidget(chkTransmit);
    keys->addStretch();
    keys->addWidget(cmdDefault);
    keys->addWidget(OKButton);
    keys->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    // In a work area smaller than the pages (a small screen) the pages scroll and the keys below
    // them stay in sight.
    auto* pages = new WholePages(this);
    pages->setObjectName(QStringLiteral("scrSetting"));
    pages->setAccessibleName(QStringLiteral("Setting pages"));
    pages->setFrameShape(QFrame::NoFrame);
    // Lets the tabs grow with the dialog; they scroll only once the area is smaller than their
    // minimum size.
    pages->setWidgetResizable(true);
    pages->setWidget(tabs);
    layout->addWidget(pages, 1);
    layout->addWidget(fraColor);
    layout->addLayout(keys);

    connect(cmdCancel, &QPushButton::clicked, this, &frmSetting::cmdCancel_Click);

    // Tab goes through the controls as they are laid out: down the page in front, then the keys.
    QList<QWidget*> order{tabs->findChild<QTabBar*>(),
                          Option1,
                          cboComPort,
                          cboBuadRate,
                          Option2,
                          txtGPIBAddr,
                          UpDown1,
                          cmdTestConnect};
    for (QComboBox* box : cboPortDevice)
        order << box;
    order << cboGpibInterface << spnGpibBoard << cboGpibDevice << txtGpibHost << spnGpibPort << cboInterval
          << cboTime << txtHeader << cmdLoadLogo << txtFName << txtShutterDir << Command1
          << fraRecords->cboRecordStore << fraRecords->txtRecordHost << fraRecords->spnRecordPort
          << fraRecords->txtRecordDatabase << fraRecords->txtRecordUser << fraRecords->cboRecordSslMode
          << fraRecords->txtRecordStation << fraRecords->cmdTestRecords;
    // The MQTT group's boxes are not named one by one here: those that accept Tab are taken in the
    // order findChildren returns them.
    for (QWidget* w : fraMqtt->findChildren<QWidget*>()) {
        // The parts of a combo or spin box go with their box.
        if ((w->focusPolicy() & Qt::TabFocus) && !qobject_cast<QComboBox*>(w->parentWidget()) &&
            !qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
            order << w;
    }
    order << chkTransmit << cmdDefault << OKButton << cmdCancel;
    // setTabOrder places the second widget right after the first, so the chain has to be built
    // pair by pair from the front.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
    connect(OKButton, &QPushButton::clicked, this, &frmSetting::OKButton_Click);
    connect(cmdDefault, &QPushButton::clicked, this, &frmSetting::cmdDefault_Click);
    connect(cmdTestConnect, &QPushButton::clicked, this, &frmSetting::cmdTestConnect_Click);
    connect(cmdLoadLogo, &QPushButton::clicked, this, &frmSetting::cmdLoadLogo_Click);
    connect(Command1, &QPushButton::clicked, this, &frmSetting::Command1_Click);
    connect(chkTransmit, &QCheckBox::clicked, this, &frmSetting::chkTransmit_Click);
    // A step of the arrows changes the address text, and that change in turn runs
    // showAddressValidity through the connection below.
    connect(UpDown1, &QSpinBox::valueChanged, this, &frmSetting::UpDown1_Change);
    connect(txtGPIBAddr, &QLineEdit::textChanged, this, &frmSetting::showAddressValidity);
    connect(cboGpibInterface, &QComboBox::currentIndexChanged, this, &frmSetting::updateGpibFields);
    // The validations run when the keyboard focus leaves a box; an editable combo box passes its
    // focus to its line edit, so both are watched.
    for (QComboBox* box : {cboInterval, cboTime}) {
        // Both the combo box and its line edit are compared in eventFilter, so a box added here
        // needs its branch there too.
        box->installEventFilter(this);
        box->lineEdit()->installEventFilter(this);
    }
}

void frmSetting::Form_Load()
{
    // Fills the lists first and chooses the stored values afterwards, because adding items to an
    // empty combo box selects the first one. The handlers connected in build are live meanwhile.
    const OperationSettings& s = ctx_.operationSettings;
    cboComPort->addItems(
        {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    cboBuadRate->addItems(
        {QStringLiteral("9600"), QStringLiteral("4800"), QStringLiteral("2400"), QStringLiteral("1200")});
    cboInterval->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("5"),
                           QStringLiteral("10"), QStringLiteral("30"), QStringLiteral("60"),
                           QStringLiteral("180"), QStringLiteral("300"), QStringLiteral("600")});
    cboTime->addItems({QStringLiteral("0.5"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("5"),
                       QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30"), QStringLiteral("60"),
                       QStringLiteral("120"), QStringLiteral("240"), QStringLiteral("1440"),
                       QStringLiteral("Continuous")});

    // Listed in the index order of colorCaptions, which is not the order of use anywhere else but
    // in the OK and Default steps.
    const std::array<std::int32_t, 7> stored{s.lTraceColor, s.lPlayColor, s.lMarkerColor, s.lBackgroundColor,
                                             s.lGridColor,  s.lTextColor, s.lBaseColor};
    for (int i = 0; i < 7; ++i)
        setColor(i, stored[std::size_t(i)]);

    txtShutterDir->setText(s.sShutterDir.value());
    // Port n sits in row n - 1, so port 3 selects row 2. A stored port outside 1 to 4 selects
    // nothing, and OK then leaves the stored port and baud rate as they are.
    cboComPort->setCurrentIndex(s.iComPort >= 1 && s.iComPort <= 4 ? s.iComPort - 1 : -1);
    // A stored rate that is not in the list gives -1, so the box shows no choice.
    cboBuadRate->setCurrentIndex(cboBuadRate->findText(QString::number(s.iBaudRate)));
    txtGPIBAddr->setText(QString::number(s.iGPIBAddr));
    // Called outright because the box starts with "4": setting the same text again emits no
    // textChanged, and the check would not run.
    showAddressValidity();
    // The arrows step on from the address shown.
    if (const auto address = gpibAddress(txtGPIBAddr->text())) {
        // Without the blocker the new value would be written straight back into the address box
        // through UpDown1_Change.
        const QSignalBlocker block(UpDown1);
        UpDown1->setValue(*address);
    }

    const QString logo = s.sLogoFile.value();
    // A stored logo whose file no longer exists shows neither picture nor name.
    if (!logo.isEmpty() && QFileInfo(logo).isFile()) {
        showLogo(logo);
        txtFName->setText(logo);
    }
    txtHeader->setText(s.sReportHeader.value());
    // Filling the list selected its first row. Dropping that selection lets the stored text stand
    // as typed text, also when it is not in the list, such as "2.5".
    cboInterval->setCurrentIndex(-1);
    cboInterval->setEditText(s.sInterval.value());
    cboTime->setCurrentIndex(-1);
    cboTime->setEditText(s.sRunTime.value());

    const QString serial = s.sUseSerial.value();
    // A checked button of an exclusive pair cannot be switched off by itself. With the rule
    // lifted, each is set on its own: "1" checks RS-232, "0" checks GPIB, and any other stored
    // text leaves both off.
    Option1->setAutoExclusive(false);
    Option2->setAutoExclusive(false);
    Option1->setChecked(serial == QLatin1String("1"));
    Option2->setChecked(serial == QLatin1String("0"));
    Option1->setAutoExclusive(true);
    Option2->setAutoExclusive(true);

    // The port table and the GPIB interface of QTV-5170.ini.
    for (std::size_t i = 0; i < cboPortDevice.size(); ++i)
        cboPortDevice[i]->setEditText(ctx_.io.serialPorts[i]);
    // Selecting the row may already run updateGpibFields through its signal, but not when the row
    // stays the same; the call further down covers that case.
    cboGpibInterface->setCurrentIndex(cboGpibInterface->findData(int(ctx_.io.gpibInterface)));
    spnGpibBoard->setValue(ctx_.io.gpibBoard);
    cboGpibDevice->setEditText(ctx_.io.prologixDevice);
    txtGpibHost->setText(ctx_.io.prologixHost);
    spnGpibPort->setValue(ctx_.io.prologixPort);
    updateGpibFields();

    // These two groups are read from the ini file each time the form is made, unlike the port
    // table, which comes from the context.
    fraRecords->load(RecordsConfig::load(ctx_.iniFile()));
    fraMqtt->load(MqttConfig::load(ctx_.iniFile()));
}

// Enables just the fields the chosen interface uses: the board for LibGpib, the device for
// PrologixSerial, host and port for PrologixTcp. With Virtual all of them are off. Their contents
// stay, and OK stores them whether enabled or not.
void frmSetting::updateGpibFields()
{
    const auto chosen = IoConfig::GpibInterface(cboGpibInterface->currentData().toInt());
    spnGpibBoard->setEnabled(chosen == IoConfig::GpibInterface::LibGpib);
    cboGpibDevice->setEnabled(chosen == IoConfig::GpibInterface::PrologixSerial);
    txtGpibHost->setEnabled(chosen == IoConfig::GpibInterface::PrologixTcp);
    spnGpibPort->setEnabled(chosen == IoConfig::GpibInterface::PrologixTcp);
}

void frmSetting::setColor(int index, std::int32_t bgr)
{
    // at() throws on an index outside the table instead of writing past it.
    colors_.at(std::size_t(index)) = bgr;
    QLineEdit* box = txtColor.at(std::size_t(index));
    QPalette palette = box->palette();
    // Takes the packed value apart from the lowest byte up: 5811368 gives 168, then 172 after a
    // shift by 8, then 88 after a shift by 16, which are red, green and blue.
    palette.setColor(QPalette::Base, QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF));
    box->setPalette(palette);
}

bool frmSetting::eventFilter(QObject* watched, QEvent* event)
{
    // Only watches: the event is passed on below, so the box still handles its own loss of focus.
    if (event->type() == QEvent::FocusOut) {
        // Moving between the combo box and its own line edit is not leaving the box.
        const QWidget* next = QApplication::focusWidget();
        // The widget that now has the focus decides. If it is neither the combo box nor its line
        // edit, the user has really left and the text is put in its final form.
        if (watched == cboInterval || watched == cboInterval->lineEdit()) {
            if (next != cboInterval && next != cboInterval->lineEdit())
                cboInterval_Validate();
        } else if (watched == cboTime || watched == cboTime->lineEdit()) {
            if (next != cboTime && next != cboTime->lineEdit())
                cboTime_Validate();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Brings any text to an interval from 1 to 600 seconds with one decimal: "700" gives "600.0",
// "2.5" stays "2.5", "-3" gives "1.0". Static text in and out, so the rule works without touching
// the boxes.
QString frmSetting::validInterval(const QString& text)
{
    // A number too large for a double needs care because its 0 would otherwise end as the shortest
    // interval. "1e999" becomes 600, while "-1e999" keeps the 0 and ends as 1.
    double value = TextRules::numericValue(text);
    // numericValue reads an overflowing number ("1e999") as 0; as a number it is above the cap.
    if (value == 0.0 && TextRules::isNumber(text) && !TextRules::isFiniteNumber(text) &&
        !text.trimmed().startsWith(QLatin1Char('-')))
        value = 600;
    if (value > 600)
        value = 600;
    // Everything below 2 becomes 1, fractions included: "1.9" gives "1.0", and zero and negative
    // numbers do the same.
    if (value < 2)
        value = 1;
    return oneDecimal(value);
}

QString frmSetting::validRunTime(const QString& text)
{
    // No upper cap: the list offers up to 1440 minutes, and the run stops after any run time.
    const double value = TextRules::numericValue(text);
    // Zero and negative numbers stand for a run without an end; a positive one keeps one decimal,
    // so "1440" gives "1440.0".
    if (value <= 0)
        return QStringLiteral("Continuous");
    return oneDecimal(value);
}

void frmSetting::cboInterval_Validate()
{
    // Writes the result back into the box, so the user sees the value that will be stored: "5"
    // picked from the list turns into "5.0".
    cboInterval->setEditText(validInterval(cboInterval->currentText()));
}

void frmSetting::cboTime_Validate()
{
    // The box then shows either minutes with one decimal or the word "Continuous", and OK stores
    // that text as it stands.
    cboTime->setEditText(validRunTime(cboTime->currentText()));
}

void frmSetting::OKButton_Click()
{
    // A click moves the focus to the key and so validates the box left; a key pressed by other
    // means validates the box that still holds the focus.
    const QWidget* focus = QApplication::focusWidget();
    // This has to precede the reading of the boxes below, which store their text unchecked.
    if (focus == cboInterval || focus == cboInterval->lineEdit())
        cboInterval_Validate();
    if (focus == cboTime || focus == cboTime->lineEdit())
        cboTime_Validate();

    // Override cursors stack, so this needs its matching restore at the end; a return added in
    // between would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    OperationSettings& s = ctx_.operationSettings;
    s.sLogoFile = txtFName->text().trimmed();
    s.sReportHeader = txtHeader->text();
    // Port and baud rate are stored as a pair: with no valid port chosen both keep their old
    // values. The rate is limited to 32767 because the record holds it in 16 bits; a text that is
    // no such number is stored as 0.
    const auto port = wholeNumber(cboComPort->currentText(), 1, 4);
    if (port) {
        s.iComPort = std::int16_t(*port);
        s.iBaudRate = std::int16_t(wholeNumber(cboBuadRate->currentText(), 0, 32767).value_or(0));
    }
    // An address that does not pass leaves the stored one alone, as the tool tip of the box says,
    // and the meter step further down skips it too.
    const auto address = gpibAddress(txtGPIBAddr->text());
    if (address)
        s.iGPIBAddr = std::int16_t(*address);
    s.sInterval = cboInterval->currentText();
    // The sample table gets the new interval only when it reads as something other than 0 and the
    // table is loaded.
    if (TextRules::numericValue(cboInterval->currentText()) != 0.0 && ctx_.dataTable != nullptr)
        ctx_.dataTable->txtTimerSample->setText(cboInterval->currentText());
    s.sRunTime = cboTime->currentText();
    // Comes after both the interval and the run time are in the record.
    if (ctx_.frontPanel)
        ctx_.frontPanel->postRunChoices();
    // The indexes follow colorCaptions.
    s.lTraceColor = colors_[0];
    s.lPlayColor = colors_[1];
    s.lMarkerColor = colors_[2];
    s.lBackgroundColor = colors_[3];
    s.lGridColor = colors_[4];
    s.lTextColor = colors_[5];
    s.lBaseColor = colors_[6];
    s.sShutterDir = txtShutterDir->text();
    // One choice kept as two flags, "1" for on and "0" for off; Form_Load reads back only
    // sUseSerial.
    s.sUseSerial = Option1->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    s.sUseGPIB = Option2->isChecked() ? QStringLiteral("1") : QStringLiteral("0");

    // The port table and the GPIB interface go to QTV-5170.ini at once (not in a --demo run,
    // whose interface is the virtual meter for the session only).
    IoConfig io = ctx_.io;
    // Changes go into a local copy first, so the shared table is replaced in one assignment and
    // not box by box.
    for (std::size_t i = 0; i < cboPortDevice.size(); ++i) {
        const QString device = cboPortDevice[i]->currentText().trimmed();
        // A blank box keeps the device stored for that port.
        if (!device.isEmpty())
            io.serialPorts[i] = device;
    }
    if (!ctx_.demo) {
        // The item data set in build turns back into the enum.
        io.gpibInterface = IoConfig::GpibInterface(cboGpibInterface->currentData().toInt());
        io.gpibBoard = spnGpibBoard->value();
        io.prologixDevice = cboGpibDevice->currentText().trimmed();
        io.prologixHost = txtGpibHost->text().trimmed();
        io.prologixPort = spnGpibPort->value();
    }
    // The I/O objects read the table where the driver lives: it is written there too.
    ctx_.meterLink->call([&target = ctx_.io, io](clsQTV5710&) { target = io; });
    // Runs after the table was handed over above, because it is ctx_.io itself that is saved. A
    // section that cannot be written only gives a warning, and the next one is still tried.
    if (!ctx_.demo) {
        if (!ctx_.io.save(ctx_.iniFile()))
            qWarning("Cannot save the port table to %s", qPrintable(ctx_.iniFile()));
        if (!fraRecords->config().save(ctx_.iniFile()))
            qWarning("Cannot save the records store to %s", qPrintable(ctx_.iniFile()));
        // The MQTT section is written only when it differs from what the file holds.
        if (fraMqtt->config() != MqttConfig::load(ctx_.iniFile()) && !fraMqtt->config().save(ctx_.iniFile()))
            qWarning("Cannot save the MQTT settings to %s", qPrintable(ctx_.iniFile()));
    }

    // During a run the connection is left alone; the stored values apply at the next start.
    if (!ctx_.bRunning) {
        const double baud = TextRules::numericValue(cboBuadRate->currentText());
        // A demo session uses the GPIB side even when RS-232 is chosen in the form.
        const bool rs232 = Option1->isChecked() && !ctx_.demo;
        const CoreContext& core = ctx_;
        // The new connection is tried where the driver lives; the dialog closes meanwhile and the
        // status bar tells when the meter has answered (or not).
        AppContext& ctx = ctx_;
        // The form may be gone before the meter answers, so the callback is tied to the status
        // window when there is one. For the same reason it captures the context and not this.
        QObject* shownBy = ctx_.state ? static_cast<QObject*>(ctx_.state) : static_cast<QObject*>(this);
        ctx_.meterLink->ask(
            [port = s.iComPort, baud, address, rs232, &core](clsQTV5710& meter) {
                // The casts give null for an I/O object of another class, or for none, and its
                // settings are then skipped.
                auto* serial = qobject_cast<SerialIo*>(meter.CWSerial1);
                auto* gpib = qobject_cast<GpibIo*>(meter.CWGPIB1);
                if (serial != nullptr && port > 0)
                    serial->setPortNumber(port);
                if (serial != nullptr && baud > 0)
                    serial->setBaudRate(int(baud));
                if (gpib != nullptr && address)
                    gpib->setPrimaryAddress(*address);
                // Port, rate and address are in place before the method is chosen and SESR_PON
                // tries the link; its result decides between "connected" and the advice.
                meter.setConnectMethod(rs232 ? QStringLiteral("RS232") : QStringLiteral("GPIB"));
                const bool up = meter.SESR_PON();
                return std::pair{up, up ? QString() : LinkAdvice::explain(core)};
            },
            shownBy,
            [&ctx](const std::pair<bool, QString>& answer) {
                // The text is kept only after a failure, and before showConnection runs; a
                // successful try leaves the last advice untouched.
                if (!answer.first)
                    ctx.linkAdviceShown = answer.second;
                if (ctx.state)
                    ctx.state->showConnection(answer.first);
            });
    }
    QApplication::restoreOverrideCursor();
    // Does not wait for the connection try started above, whose answer may arrive after the form
    // has closed.
    Q_EMIT closeRequested();
}

void frmSetting::cmdCancel_Click()
{
    Q_EMIT closeRequested();
}

namespace {

// Esc and Ctrl+F4 close the dialog unstored.
bool closeKey(const QKeyEvent* event)
{
    // Keys on the numeric pad carry an extra modifier, which is ignored here; with others the
    // match is exact, so Shift+Esc does not close.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    return (event->key() == Qt::Key_Escape && mods == Qt::NoModifier) ||
           (event->key() == Qt::Key_F4 && mods == Qt::ControlModifier);
}

} // namespace

bool frmSetting::event(QEvent* event)
{
    // The frame's own Ctrl+F4 would take the key first (and a second shortcut on it would make
    // both ambiguous): the dialog claims both keys and answers them in keyPressEvent.
    if (event->type() == QEvent::ShortcutOverride && closeKey(static_cast<QKeyEvent*>(event))) {
        // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary key press instead
        // of running a shortcut, and so it reaches keyPressEvent.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void frmSetting::keyPressEvent(QKeyEvent* event)
{
    // Tested first, so the closing keys work wherever in the form the focus is, provided the
    // focused box has not used the key itself.
    if (closeKey(event)) {
        cmdCancel_Click();
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Return counts with Shift and from the numeric pad as well; with Ctrl or Alt it goes on to
    // the base class.
    if (enter && (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) == 0) {
        // As in a dialog: Return on a focused key presses that key, anywhere else it is "OK".
        auto* key = qobject_cast<QPushButton*>(QApplication::focusWidget());
        // Only an enabled push button inside this form is pressed by itself; a check box, a text
        // box or a button of another window leads to OK.
        if (key != nullptr && isAncestorOf(key) && key->isEnabled())
            key->click();
        else
            OKButton->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Resets the colours and the shutter folder in the form only: the other boxes keep their contents,
// and nothing reaches the record until OK.
void frmSetting::cmdDefault_Click()
{
    setColor(0, rgb(0, 255, 0));
    setColor(1, rgb(168, 0, 168));
    setColor(2, rgb(255, 0, 0));
    setColor(3, rgb(0, 0, 0));
    setColor(4, rgb(168, 172, 88));
    setColor(5, rgb(0, 255, 255));
    setColor(6, rgb(0, 0, 0));
    txtShutterDir->setText(QDir::toNativeSeparators(ctx_.appFolder + QStringLiteral("/Working")));
}

// Works in three stages: it reads the boxes here, runs the try where the driver lives, and shows
// the outcome back in this form. The boxes are read beforehand and captured by value, so the
// middle stage touches no widget.
void frmSetting::cmdTestConnect_Click()
{
    // One test at a time: the key stays down until the meter has answered (or not); the dialog and
    // every other window go on meanwhile.
    if (testInFlight_)
        return;
    // The status window may not be loaded, so the link state is passed on only when it is.
    auto showLink = [this](bool live) {
        if (ctx_.state)
            ctx_.state->showConnection(live);
    };
    // The test tries the port table as typed here; "OK" stores it, so afterwards the stored one
    // applies again.
    auto typedPorts = ctx_.io.serialPorts;
    // A blank box falls back to the stored device, as on OK.
    for (std::size_t i = 0; i < cboPortDevice.size(); ++i) {
        const QString typed = cboPortDevice[i]->currentText().trimmed();
        if (!typed.isEmpty())
            typedPorts[i] = typed;
    }
    // Reports an I/O object that refused its configuration, as against a meter that stayed silent.
    // The texts go in with one arg call, so a percent sign inside a reason or device name is not
    // taken for a further placeholder.
    auto failed = [this, showLink](const QString& method, const QString& device, const QString& why) {
        showLink(false);
        ctx_.messageBoxes.show(
            this, QMessageBox::Critical, windowTitle(),
            QStringLiteral("Connection Error! Error caused by [%1] %2\n\nDevice: %3.\nWhat to do: %4")
                .arg(LinkAdvice::errorNumber(why))
                .arg(LinkAdvice::sentences(why), device, LinkAdvice::fix(method, why)));
    };
    const bool rs232 = Option1->isChecked() && !ctx_.demo;
    // Stays empty unless RS-232 is tested, and that is how the driver stage knows to leave the
    // serial object alone.
    std::optional<int> port;
    int baud = 0;
    if (rs232) {
        port = wholeNumber(cboComPort->currentText(), 1, 4);
        // The upper bound, 1 << 30 or 1073741824, only keeps the value within an int; unreadable
        // text gives 0.
        baud = wholeNumber(cboBuadRate->currentText(), 0, 1 << 30).value_or(0);
    }
    std::optional<int> address;
    // A demo session tests over GPIB whichever button is on, so it needs the address in both
    // cases.
    if (Option2->isChecked() || ctx_.demo)
        address = gpibAddress(txtGPIBAddr->text());
    // Carries everything the final stage shows. When refused is set, method and device go with it
    // and the rest stays unset; otherwise answered tells whether reply or advice applies.
    struct Test {
        std::optional<IoResult> refused; // the I/O object took no configuration
        QString method;                  // of the refused I/O object
        QString device;                  // the device tried
        QString advice;                  // device, reason and fix when the meter did not answer
        bool answered = false;
        QString reply;
    };
    // The words about the link are read where the driver lives.
    const CoreContext& core = ctx_;
    IoConfig& io = ctx_.io;
    // Set before the request goes out and cleared by the reply, so a second click in between does
    // nothing.
    testInFlight_ = true;
    cmdTestConnect->setDown(true);
    ctx_.meterLink->ask(
        [rs232, port, baud, address, &core, &io, typedPorts](clsQTV5710& meter) {
            // The table is read (and written) where the driver lives.
            const auto stored = io.serialPorts;
            // Setting the port number and configuring happen with the typed table in place, so the
            // test reaches the device shown in the form.
            io.serialPorts = typedPorts;
            // Puts the stored table back on every way out of this function, both refusals
            // included. The advice and device texts are made before that, while the typed devices
            // still apply.
            const auto restore = qScopeGuard([&io, stored] { io.serialPorts = stored; });
            Test t;
            // Fills in the reason and returns a copy of the result, so a refused step can leave in
            // one statement.
            auto refuse = [&t, &core](const QString& method, const IoResult& result) {
                t.refused = result;
                t.method = method;
                t.device = LinkAdvice::device(core, method);
                return t;
            };
            auto* serial = qobject_cast<SerialIo*>(meter.CWSerial1);
            auto* gpib = qobject_cast<GpibIo*>(meter.CWGPIB1);
            // At most one of port and address has a value here, because port needs RS-232 chosen
            // outside a demo and address needs GPIB or a demo: only the object under test is
            // configured.
            if (serial != nullptr && port) {
                serial->setPortNumber(*port);
                serial->setBaudRate(baud);
                // Configures at once instead of waiting for the first query, so a missing device
                // is reported with its own error rather than as a silent meter.
                const IoResult result = serial->configure();
                if (!result.ok())
                    return refuse(QStringLiteral("RS232"), result);
            }
            if (gpib != nullptr && address) {
                gpib->setPrimaryAddress(*address);
                const IoResult result = gpib->configure();
                if (!result.ok())
                    return refuse(QStringLiteral("GPIB"), result);
            }
            // Chosen before the query, so that IDN goes over the link just configured.
            meter.setConnectMethod(rs232 ? QStringLiteral("RS232") : QStringLiteral("GPIB"));
            t.reply = meter.IDN();
            // Only a reply to this test's own query says the meter answered: a skipped or failed
            // query leaves the reply of an earlier one behind.
            t.answered = meter.SESR_PON() && meter.lastAnswered() && !t.reply.trimmed().isEmpty();
            // Made here and not in the reply, since it describes the state right after the failed
            // query.
            if (!t.answered)
                t.advice = LinkAdvice::explain(core);
            return t;
        },
        this,
        [this, showLink, failed](const Test& test) {
            // Cleared before anything can return, so the key can be used again after a refusal
            // too.
            testInFlight_ = false;
            cmdTestConnect->setDown(false);
            // A refusal has its own message and ends here; failed also marks the link as down.
            if (test.refused)
                return failed(test.method, test.device, test.refused->error);
            const bool answered = test.answered;
            const QString& reply = test.reply;
            if (!answered)
                ctx_.linkAdviceShown = test.advice;
            // The status window is brought up to date on success as well as on failure, ahead of
            // the message box.
            showLink(answered);
            ctx_.messageBoxes.show(this, answered ? QMessageBox::Information : QMessageBox::Critical,
                                   windowTitle(),
                                   answered ? reply : QStringLiteral("Connection Error!\n\n") + test.advice);
        });
}

void frmSetting::showLogo(const QString& path)
{
    QPixmap picture;
    // A file that cannot be read as a picture leaves the one shown before in place.
    if (picture.load(path))
        imgLOGO->setPixmap(picture);
}

void frmSetting::cmdLoadLogo_Click()
{
    const QString path = ctx_.fileDialogs.open(
        this, QStringLiteral("Load"), QString(),
        QStringLiteral("JPG File(*.jpg);;Gif File(*.gif);;BMP File(*.bmp);;All Files(*.*)"));
    // An empty path means that no file was chosen.
    if (path.isEmpty())
        return;
    ctx_.operationSettings.sLogoFile = path;
    // The picture and the name box change only for a path that leads to an existing file.
    if (!QFileInfo(path).isFile())
        return;
    showLogo(path);
    txtFName->setText(path);
}

void frmSetting::Command1_Click()
{
    // The box shows the folder in the platform's own notation, while Qt works with forward
    // slashes, hence the conversion. Cancelling the chooser leaves the box as it was.
    Dialog chooser(ctx_, QDir::fromNativeSeparators(txtShutterDir->text()), this);
    if (chooser.exec() == QDialog::Accepted)
        txtShutterDir->setText(chooser.selectedFolder());
}

void frmSetting::chkTransmit_Click()
{
    // Takes effect at once and not on OK; cmdQuit_Click looks at this flag when it decides whether
    // to write the execution log.
    ctx_.bTransmitLog = chkTransmit->isChecked();
}

// Runs on each change of the address text and once from Form_Load. It uses the same gpibAddress
// rule as OK, so the warning colour appears exactly for the texts OK will not store.
void frmSetting::showAddressValidity()
{
    const bool valid = gpibAddress(txtGPIBAddr->text()).has_value();
    QPalette palette = txtGPIBAddr->palette();
    if (valid) {
        // Takes background and text colour from the application's palette, so nothing of the
        // warning colours is left once the address is valid again.
        palette.setColor(QPalette::Base, QApplication::palette().color(QPalette::Base));
        palette.setColor(QPalette::Text, QApplication::palette().color(QPalette::Text));
    } else {
        FixedColours::setBackground(palette, QPalette::Base, QColor(0xFF, 0xC0, 0xC0));
    }
    txtGPIBAddr->setPalette(palette);
    const QString hint =
        valid ? QString()
              : QStringLiteral("Not a GPIB primary address (0 to %1): \"OK\" keeps the stored one")
                    .arg(GpibIo::highestPrimaryAddress);
    // The empty hint of a valid address clears both the tool tip and the description; screen
    // readers get the same words as the mouse.
    txtGPIBAddr->setToolTip(hint);
    txtGPIBAddr->setAccessibleDescription(hint);
}

void frmSetting::UpDown1_Change()
{
    // Goes through the text box like typing does, so the validity check follows by its textChanged
    // signal.
    txtGPIBAddr->setText(QString::number(UpDown1->value()));
}
