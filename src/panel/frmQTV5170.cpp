#include "panel/frmQTV5170.h"

#include "acquisition/run/MeterThread.h"
#include "acquisition/run/QueuedReceivers.h"
#include "acquisition/run/SamplingRun.h"
#include "common/TextRules.h"
#include "coreui/AppContext.h"
#include "coreui/FixedColours.h"
#include "coreui/ModQTV5170.h"
#include "coreui/Twips.h"
#include "instrument/transport/GpibIo.h"
#include "instrument/transport/SerialIo.h"
#include "panel/PanelLinks.h"
#include "panel/PanelLogic.h"
#include "panel/frmState.h"

#include <QCheckBox>
#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace {

const QColor keyColour(0xC0, 0xFF, 0xFF);

void paintBackground(QWidget* widget, const QColor& colour)
{
    QPalette pal = widget->palette();
    FixedColours::setBackground(pal, QPalette::Window, colour);
    FixedColours::setBackground(pal, QPalette::Button, colour);
    // The focus ring is drawn in the highlight colour: dark on the light keys, so it shows.
    pal.setColor(QPalette::Highlight, QColor(0, 0, 128));
    widget->setPalette(pal);
    widget->setAutoFillBackground(true);
}

// The driver's two I/O objects, made beside it (on its thread) and handed to it. The virtual
// meter's readings and the log's times follow the program's clock (tests set one).
std::pair<std::unique_ptr<GpibIo>, std::unique_ptr<SerialIo>> makeIo(clsQTV5710& meter, IoConfig& io,
                                                                     const Clock* clock)
{
    auto gpib = std::make_unique<GpibIo>(io);
    auto serial = std::make_unique<SerialIo>(io);
    gpib->setClock(clock);
    meter.setClock(clock);
    meter.setIoObjects(gpib.get(), serial.get());
    return {std::move(gpib), std::move(serial)};
}

} // namespace

frmQTV5170::frmQTV5170(AppContext& ctx, std::unique_ptr<PanelLinks> links, QWidget* parent)
    : QWidget(parent)
    , ctx_(ctx)
    , links_(std::move(links))
{
    setObjectName(QStringLiteral("frmQTV5170"));
    setAccessibleName(QStringLiteral("Front panel"));
    setWindowTitle(QStringLiteral("DUAL DISPLAY DIGITAL MULTIMETER"));
    resize(Twips::toPixels(4100), Twips::toPixels(3420));
    // The keys' captions must fit keys a sixth of the window wide.
    QFont small = font();
    small.setPointSizeF(7);
    setFont(small);

    Value.setText(QStringLiteral("0"));
    Value.setHandler([this] { links_->showValue(Value.text()); });
    TimeDisplay.setHandler([this] { setWindowTitle(QStringLiteral("ZR Tolvar ") + TimeDisplay.text()); });

    buildKeys();
    buildRangeGroups();
    buildRunKeys();
    loadStep();
}

frmQTV5170::~frmQTV5170()
{
    if (MeterThread* meter = ctx_.meterThread) {
        // The run and the I/O objects go on the meter thread (nothing runs once it has stopped:
        // its end took them already).
        meter->call([](MeterSession& session) {
            session.run.reset();
            session.closeIo();
        });
        if (ctx_.frontPanel == this)
            ctx_.frontPanel = nullptr;
        return;
    }
    // The driver must not keep pointers to the I/O objects that go with this window; they go
    // where they were made, beside the driver.
    const bool gone = ctx_.meterLink->call([gpib = gpib_.get(), serial = serial_.get()](clsQTV5710& meter) {
        if (meter.CWGPIB1 == gpib)
            meter.CWGPIB1 = nullptr;
        if (meter.CWSerial1 == serial)
            meter.CWSerial1 = nullptr;
        delete gpib;
        delete serial;
        return true;
    });
    if (gone) {
        (void)gpib_.release();
        (void)serial_.release();
    }
    if (ctx_.frontPanel == this)
        ctx_.frontPanel = nullptr;
}

void frmQTV5170::buildKeys()
{
    struct KeyDef {
        QPushButton** key;
        const char* name;
        const char* caption;
        void (frmQTV5170::*press)();
        int row;
        int column;
        const char* tip;
    };
    const KeyDef keys[] = {
        {&cmdDCA, "cmdDCA", "DCA", &frmQTV5170::cmdDCA_Click, 0, 0, "DC current"},
        {&cmdACA, "cmdACA", "ACA", &frmQTV5170::cmdACA_Click, 0, 1, "AC current"},
        {&cmdACDC_Cur, "cmdACDC_Cur", "ACDCA", &frmQTV5170::cmdACDC_Cur_Click, 0, 2, "AC+DC current"},
        {&cmdACA_Frq, "cmdACA_Frq", "ACA Feq", &frmQTV5170::cmdACA_Frq_Click, 0, 3,
         "AC current, with its frequency on the second display"},
        {&cmdOhm, "cmdOhm", "Ω", &frmQTV5170::cmdOhm_Click, 0, 4, "Resistance"},
        {&cmdCapacitance, "cmdCapacitance", "Capacity", &frmQTV5170::cmdCapacitance_Click, 0, 5,
         "Capacitance"},
        {&cmdDCV, "cmdDCV", "DCV", &frmQTV5170::cmdDCV_Click, 1, 0, "DC voltage"},
        {&cmdACV, "cmdACV", "ACV", &frmQTV5170::cmdACV_Click, 1, 1, "AC voltage"},
        {&cmdACDC_Vol, "cmdACDC_Vol", "ACDCV", &frmQTV5170::cmdACDC_Vol_Click, 1, 2, "AC+DC voltage"},
        {&cmdACVFeq, "cmdACVFeq", "ACV Feq", &frmQTV5170::cmdACVFeq_Click, 1, 3,
         "AC voltage, with its frequency on the second display"},
        {&cmdDBM, "cmdDBM", "dbm", &frmQTV5170::cmdDBM_Click, 1, 4,
         "dBm on or off: the voltage as power into the reference impedance (dBm ref ohm); voltage only"},
        {&cmdHold, "cmdHold", "Hold", &frmQTV5170::cmdHold_Click, 1, 5,
         "Hold the reading; pressed again: auto-hold, then off"},
        {&cmdREL, "cmdREL", "Rel", &frmQTV5170::cmdREL_Click, 1, 6,
         "Relative on or off: readings as the difference from the present one"},
        {&cmdDIODE, "cmdDIODE", "Diode", &frmQTV5170::cmdDIODE_Click, 2, 0, "Diode test"},
        {&cmdRipple, "cmdRipple", "Ripple", &frmQTV5170::cmdRipple_Click, 2, 1, "Ripple voltage"},
        {&cmdContinue, "cmdContinue", "Continue", &frmQTV5170::cmdContinue_Click, 2, 2, "Continuity test"},
        {&cmdMaxMin, "cmdMaxMin", "Max/Min", &frmQTV5170::cmdMaxMin_Click, 2, 3,
         "Show the highest reading; pressed again: the lowest, then off"},
        {&cmdComp, "cmdComp", "Comp", &frmQTV5170::cmdComp_Click, 2, 4,
         "Compare on or off: each reading against the limits LimH and L of the status bar"},
    };
    // Three rows of keys at a pitch of about a sixth of the row (row 2 has seven, row 3 five). Each
    // key is as wide as its caption and the row's spare width is shared out, so "ACV Feq" and
    // "Continue" are not cut.
    constexpr int rows = 3;
    const double rowTwips[rows] = {3885.0, 3885.0, 3885.0 * 5 / 6};
    std::array<int, rows> used{};
    std::array<int, rows> count{};
    for (const KeyDef& def : keys) {
        auto* key = new QPushButton(QString::fromUtf8(def.caption), this);
        key->setObjectName(QLatin1String(def.name));
        key->setAccessibleName(key->text());
        key->setToolTip(QString::fromUtf8(def.tip));
        paintBackground(key, keyColour);
        used[std::size_t(def.row)] += key->fontMetrics().horizontalAdvance(key->text());
        ++count[std::size_t(def.row)];
        keys_[key].press = def.press;
        connect(key, &QPushButton::clicked, this, [this, key] { runPress(key); });
        *def.key = key;
    }
    std::array<int, rows> x{};
    x.fill(Twips::toPixels(60));
    for (const KeyDef& def : keys) {
        const auto row = std::size_t(def.row);
        const int spare = std::max(0, Twips::toPixels(rowTwips[row]) - used[row]) / std::max(1, count[row]);
        QPushButton* key = *def.key;
        const int width = key->fontMetrics().horizontalAdvance(key->text()) + spare;
        key->setGeometry(x[row], Twips::toPixels(45 + def.row * 285), width, Twips::toPixels(270));
        x[row] += width;
    }
}

void frmQTV5170::buildRangeGroups()
{
    struct GroupDef {
        QFrame** frame;
        const char* name;
        const char* spoken;
        QColor colour;
    };
    const GroupDef groups[] = {
        {&Frame2, "Frame2", "Voltage ranges", QColor(0xFF, 0xE0, 0xC0)},
        {&Frame3, "Frame3", "Current ranges", QColor(0xFF, 0xC0, 0xC0)},
        {&Frame4, "Frame4", "Resistance ranges", QColor(0xC0, 0xC0, 0xFF)},
        {&Frame5, "Frame5", "Capacitance ranges", QColor(0xC0, 0xFF, 0xC0)},
    };
    for (const GroupDef& def : groups) {
        auto* frame = new QFrame(this);
        frame->setObjectName(QLatin1String(def.name));
        frame->setAccessibleName(QLatin1String(def.spoken));
        frame->setFrameShape(QFrame::Box);
        paintBackground(frame, def.colour);
        frame->setGeometry(Twips::rect(60, 915, 3885, 735));
        *def.frame = frame;
    }

    auto addOptions = [this](QFrame* frame, std::span<QRadioButton*> options,
                             std::span<const PanelLogic::RangeOption> table, const char* arrayName,
                             void (frmQTV5170::*click)(int)) {
        // Two rows: four options, then the rest. Each option is as wide as its caption needs
        // ("20000kOhm" must not be cut) and the row's spare width is shared out evenly.
        const int margin = Twips::toPixels(30);
        const int rowHeight = Twips::toPixels(300);
        const int available = frame->width() - 2 * margin;
        std::vector<int> widths;
        for (std::size_t i = 0; i < options.size(); ++i) {
            auto* option = new QRadioButton(QString::fromUtf8(table[i].caption), frame);
            option->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(arrayName)).arg(i));
            option->setAccessibleName(option->text());
            options[i] = option;
            widths.push_back(option->sizeHint().width());
        }
        for (std::size_t first = 0; first < options.size(); first += 4) {
            const std::size_t last = std::min(first + 4, options.size());
            int used = 0;
            for (std::size_t i = first; i < last; ++i)
                used += widths[i];
            const int spare = std::max(0, available - used) / 4;
            int x = margin;
            const int y = Twips::toPixels(45) + int(first / 4) * (rowHeight + Twips::toPixels(30));
            for (std::size_t i = first; i < last; ++i) {
                options[i]->setGeometry(x, y, widths[i], rowHeight);
                x += widths[i] + spare;
            }
        }
        for (std::size_t i = 0; i < options.size(); ++i) {
            QRadioButton* option = options[i];
            const int index = int(i);
            connect(option, &QRadioButton::clicked, this, [this, click, index] { (this->*click)(index); });
        }
    };
    addOptions(Frame2, OptVolSetting, PanelLogic::voltageRanges, "OptVolSetting",
               &frmQTV5170::OptVolSetting_Click);
    addOptions(Frame3, OptCurSetting, PanelLogic::currentRanges, "OptCurSetting",
               &frmQTV5170::OptCurSetting_Click);
    addOptions(Frame4, optkOhm, PanelLogic::ohmRanges, "optkOhm", &frmQTV5170::optkOhm_Click);
    addOptions(Frame5, optCapacity, PanelLogic::capacityRanges, "optCapacity",
               &frmQTV5170::optCapacity_Click);

    // Every group opens on "Auto"; the restore step then selects the ranges it restores.
    OptVolSetting[5]->setChecked(true);
    OptCurSetting[6]->setChecked(true);
    optkOhm[0]->setChecked(true);
    optCapacity[0]->setChecked(true);
    bringToFront(Frame2);
}

void frmQTV5170::buildRunKeys()
{
    // The record list covers the keys and range groups, not the Start key beside the frame.
    const PanelLinks::RecordFrame recordFrame =
        links_->makeRecordFrame(this, Twips::rect(60, 45, 3885, 1605));
    Frame1 = recordFrame.widget;
    // Everything below the range groups fits the 3000 twips tall inside of the placed window.
    recordFrame.widget->setGeometry(Twips::rect(60, 1680, 2700, 1305));

    auto makeKey = [this](QPushButton*& key, const char* name, const QString& caption, const QString& tip,
                          const QRect& rect) {
        key = new QPushButton(caption, this);
        key->setObjectName(QLatin1String(name));
        key->setAccessibleName(caption);
        key->setToolTip(tip);
        key->setGeometry(rect);
    };
    makeKey(cmdStart, "cmdStart", QStringLiteral("Start"), QStringLiteral("Start To Show Trace"),
            Twips::rect(2820, 1710, 1125, 345));
    paintBackground(cmdStart, QColor(255, 0, 0));
    makeKey(cmdPrint, "cmdPrint", QStringLiteral("Print"), QStringLiteral("Print Preview"),
            Twips::rect(2820, 2085, 555, 300));
    makeKey(cmdShutter, "cmdShutter", QStringLiteral("Shutter"), QStringLiteral("Save Trace as JPEG File"),
            Twips::rect(3390, 2085, 555, 300));
    makeKey(cmdQuit, "cmdQuit", QStringLiteral("Quit"), QStringLiteral("Quit And Close This System"),
            Twips::rect(2820, 2670, 1125, 315));

    Check1 = new QCheckBox(QStringLiteral("Simulate"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setAccessibleName(Check1->text());
    Check1->setGeometry(Twips::rect(2820, 2400, 1125, 255));
    // "Simulate" sits between Shutter and Quit, and Tab takes it there.
    QWidget::setTabOrder(cmdShutter, Check1);
    QWidget::setTabOrder(Check1, cmdQuit);

    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(500);

    continuousOption_ = recordFrame.continuous;
    if (MeterThread* meter = ctx_.meterThread) {
        // The run ticks on the meter thread with its own timer and flags; what it reads of this
        // window is handed to it as values (postRunChoices), and its results come back here as
        // values, in the order it made them.
        runReceivers_ = links_->runReceivers(cmdStart);
        meter->call(
            [meter, guard = QPointer<QObject>(this), target = runReceivers_.get()](MeterSession& session) {
                session.run = std::make_unique<SamplingRun>(
                    session.ctx, std::make_unique<QueuedReceivers>(*meter, guard, target, &session));
                SamplingRunControls controls;
                RunChoices* choices = &session.choices;
                controls.Check1 = [choices] { return choices->simulate; };
                controls.optContinuous = [choices] { return choices->continuous; };
                controls.interval = [choices] { return choices->interval; };
                controls.runTime = [choices] { return choices->runTime; };
                controls.flags = &session.flags;
                session.run->bind(controls);
            });
        postRunChoices();
        connect(Check1, &QCheckBox::toggled, this, &frmQTV5170::postRunChoices);
        if (continuousOption_)
            connect(continuousOption_, &QAbstractButton::toggled, this, &frmQTV5170::postRunChoices);
    } else {
        run_ = std::make_unique<SamplingRun>(ctx_, links_->runReceivers(cmdStart));
        SamplingRunControls controls;
        controls.Check1 = [box = Check1] { return box->isChecked(); };
        if (QAbstractButton* continuous = continuousOption_)
            controls.optContinuous = [continuous] { return continuous->isChecked(); };
        controls.Timer2 = Timer2;
        controls.dPeakMagnitude = &dPeakMagnitude;
        run_->bind(controls);
        // The run re-arms Timer2 but leaves its timeout to the window that owns it.
        connect(Timer2, &QTimer::timeout, this, &frmQTV5170::Timer2_Timer);
    }
    connect(cmdStart, &QPushButton::clicked, this, &frmQTV5170::cmdStart_Click);
    connect(cmdQuit, &QPushButton::clicked, this, &frmQTV5170::cmdQuit_Click);
    connect(cmdPrint, &QPushButton::clicked, this, &frmQTV5170::cmdPrint_Click);
    connect(cmdShutter, &QPushButton::clicked, this, &frmQTV5170::cmdShutter_Click);
}

void frmQTV5170::loadStep()
{
    bFirstActivate = true;
    dPeakMagnitude = 0.0;

    if (MeterThread* meter = ctx_.meterThread) {
        // The meter thread owns them, beside the driver.
        const auto [gpib, serial] = meter->call([&io = ctx_.io, clock = ctx_.clock](MeterSession& session) {
            auto [g, s] = makeIo(session.ctx.Meter, io, clock);
            const std::pair<GpibIo*, SerialIo*> made{g.get(), s.get()};
            session.gpib = std::move(g);
            session.serial = std::move(s);
            return made;
        });
        CWGPIB1 = gpib;
        CWSerial1 = serial;
    } else {
        // This window owns them; they are made where the driver lives all the same.
        auto [gpib, serial] = ctx_.meterLink->call(
            [&io = ctx_.io, clock = ctx_.clock](clsQTV5710& driver) { return makeIo(driver, io, clock); });
        CWGPIB1 = gpib.get();
        CWSerial1 = serial.get();
        gpib_ = std::move(gpib);
        serial_ = std::move(serial);
    }
    // What the driver reads of the meter by itself; queued to this window when the driver lives on
    // another thread, the values carried along.
    connect(&ctx_.Meter, &clsQTV5710::functionRead, this, &frmQTV5170::showMeterFunction);
    connect(&ctx_.Meter, &clsQTV5710::modesRead, this, &frmQTV5170::showMeterModes);

    // The restore step writes the range fields and the status bar through ctx.
    if (!ctx_.frontPanel)
        ctx_.frontPanel = this;
    // The record is applied once: applying it again would connect again, which with a meter that
    // is off waits out every time-out twice.
    if (!links_->loadOperation())
        links_->restoreSetting();
}

bool frmQTV5170::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate && bFirstActivate)
        QTimer::singleShot(0, this, &frmQTV5170::Form_Activate);
    return QWidget::event(e);
}

void frmQTV5170::Form_Activate()
{
    if (!bFirstActivate)
        return;
    bFirstActivate = false;
    // Whether the meter is ready is asked in turn, after the start-up's connection.
    ctx_.meterLink->ask([](clsQTV5710& meter) { return meter.Ready; }, this,
                        [this](bool ready) {
                            const QString key = ModQTV5170::keyForStoredFunction(
                                ctx_.operationSettings.sLastFunction.value(), ready);
                            auto* button =
                                findChild<QPushButton*>(key.isEmpty() ? QStringLiteral("cmdDCV") : key);
                            (button ? button : cmdDCV)->click();
                            // The Rel, Comp and Max/Min captions start from what the meter says, not from
                            // what the keys last set.
                            ctx_.meterLink->ask(
                                [](clsQTV5710& meter) {
                                    if (meter.Ready)
                                        meter.readModes();
                                },
                                this, [] {});
                        });
}

// ---- time display, digital display ----

QString frmQTV5170::timeDisplayText(const QDateTime& now)
{
    return now.toString(QStringLiteral("hh:mm:ss MM d, yyyy"));
}

void frmQTV5170::setTimeDisplayValue(const QDateTime& now)
{
    TimeDisplay.setText(timeDisplayText(now));
}

void frmQTV5170::ChangeBase(double dMagnitude)
{
    links_->changeBase(dMagnitude);
}

// ---- range groups ----

void frmQTV5170::bringToFront(QFrame* frame)
{
    if (!frame)
        return;
    for (QFrame* group : {Frame2, Frame3, Frame4, Frame5}) {
        if (group)
            group->setVisible(group == frame);
    }
    frame->raise();
    front_ = frame;
}

void frmQTV5170::setVoltageOptions(bool show1200, bool show500, bool show05)
{
    OptVolSetting[4]->setVisible(show1200);
    OptVolSetting[3]->setVisible(show500);
    OptVolSetting[0]->setVisible(show05);
}

void frmQTV5170::showFunction(const QString& function)
{
    if (ctx_.state)
        ctx_.state->txtFunction->setText(function);
}

void frmQTV5170::setRangeText(double range)
{
    if (ctx_.state)
        ctx_.state->txtRange2->setText(PanelLogic::rangeText(range));
}

// ---- key presses carried out where the driver lives ----

void frmQTV5170::runPress(QPushButton* key)
{
    KeyState& state = keys_[key];
    // Presses reach the meter in the order made: a repeat still waiting on another key would come
    // after this press and undo it, so it is dropped.
    for (auto& [other, waiting] : keys_) {
        if (other != key)
            waiting.again = false;
    }
    // A press of a key whose request is still in flight is carried out once after it, with what
    // the panel shows then (a range chosen meanwhile); never two of its exchanges interleaved.
    if (state.inFlight > 0) {
        state.again = true;
        // The click itself let the key up: it is still busy.
        key->setDown(true);
        return;
    }
    const QScopedValueRollback<QPushButton*> as(pressing_, key);
    (this->*state.press)();
}

template <typename Job, typename Done> void frmQTV5170::ask(Job job, Done done)
{
    // The key being pressed stays down until every request of its press is answered.
    QPushButton* key = pressing_;
    if (key && keys_[key].inFlight++ == 0)
        key->setDown(true);
    ctx_.meterLink->ask(std::move(job), this, [this, key, done = std::move(done)](auto&&... answer) mutable {
        done(std::forward<decltype(answer)>(answer)...);
        if (!key)
            return;
        KeyState& state = keys_[key];
        if (--state.inFlight > 0)
            return;
        key->setDown(false);
        if (std::exchange(state.again, false))
            runPress(key);
    });
}

// ---- function keys ----

void frmQTV5170::askFunction(std::function<void(clsQTV5710&)> set, std::function<void()> after)
{
    ask(
        [set = std::move(set)](clsQTV5710& meter) {
            set(meter);
            return meter.Func();
        },
        [this, after = std::move(after)](QString function) {
            showFunction(function);
            if (after)
                after();
        });
}

void frmQTV5170::cmdDCV_Click()
{
    bringToFront(Frame2);
    Frame2Tag = QStringLiteral("DCV");
    const double range = dRangeVolt;
    askFunction([range](clsQTV5710& meter) { meter.setVoltageDC(range); },
                [this, range] {
                    setVoltageOptions(true, true, true);
                    setRangeText(range);
                });
}

void frmQTV5170::cmdACV_Click()
{
    bringToFront(Frame2);
    Frame2Tag = QStringLiteral("ACV");
    const double range = dRangeVolt;
    askFunction([range](clsQTV5710& meter) { meter.setVoltageAC(range); },
                [this, range] {
                    setVoltageOptions(true, true, true);
                    setRangeText(range);
                });
}

void frmQTV5170::cmdACDC_Vol_Click()
{
    bringToFront(Frame2);
    Frame2Tag = QStringLiteral("ACDCV");
    const double range = dRangeVolt;
    askFunction([range](clsQTV5710& meter) { meter.setVoltageACDC(range); },
                [this, range] {
                    setVoltageOptions(true, true, true);
                    setRangeText(range);
                });
}

void frmQTV5170::cmdRipple_Click()
{
    bringToFront(Frame2);
    Frame2Tag = QStringLiteral("RIPPLE");
    const double range = dRangeVolt;
    askFunction([range](clsQTV5710& meter) { meter.setRipple(range); },
                [this, range] {
                    setVoltageOptions(false, false, false);
                    setRangeText(range);
                });
}

void frmQTV5170::cmdDIODE_Click()
{
    bringToFront(Frame2);
    Frame2Tag = QStringLiteral("DIODE");
    askFunction([](clsQTV5710& meter) { meter.setDiode(); }, {});
}

void frmQTV5170::cmdACVFeq_Click()
{
    bringToFront(Frame2);
    cmdACV_Click();
    Frame2Tag = QStringLiteral("ACVFREQ");
    const double range = dRangeVolt;
    askFunction([](clsQTV5710& meter) { meter.SFR(); },
                [this, range] {
                    setVoltageOptions(false, true, true);
                    setRangeText(range);
                });
}

void frmQTV5170::cmdDCA_Click()
{
    bringToFront(Frame3);
    Frame3Tag = QStringLiteral("DCA");
    const double range = dRangeCurr;
    askFunction([range](clsQTV5710& meter) { meter.setCurrentDC(range); },
                [this, range] { setRangeText(range); });
}

void frmQTV5170::cmdACA_Click()
{
    bringToFront(Frame3);
    Frame3Tag = QStringLiteral("ACA");
    const double range = dRangeCurr;
    askFunction([range](clsQTV5710& meter) { meter.setCurrentAC(range); },
                [this, range] { setRangeText(range); });
}

void frmQTV5170::cmdACDC_Cur_Click()
{
    bringToFront(Frame3);
    Frame3Tag = QStringLiteral("ACDCA");
    const double range = dRangeCurr;
    askFunction([range](clsQTV5710& meter) { meter.setCurrentACDC(range); },
                [this, range] { setRangeText(range); });
}

void frmQTV5170::cmdACA_Frq_Click()
{
    bringToFront(Frame3);
    cmdACA_Click();
    Frame2Tag = QStringLiteral("ACAFREQ");
    Frame3Tag = QStringLiteral("ACAFREQ");
    ask(
        [](clsQTV5710& meter) {
            meter.SFR();
            QString function = meter.Func();
            return std::pair{function, meter.sUnitSecond};
        },
        [this](std::pair<QString, QString> answer) {
            OptVolSetting[4]->setVisible(false);
            showFunction(answer.first);
            links_->setSecondaryFormat(PanelLogic::acaFrequencyFormat(answer.second));
        });
}

void frmQTV5170::cmdOhm_Click()
{
    bringToFront(Frame4);
    const double range = dRangeOhm;
    askFunction([range](clsQTV5710& meter) { meter.setResitance(range); },
                [this, range] { setRangeText(range); });
}

void frmQTV5170::cmdCapacitance_Click()
{
    bringToFront(Frame5);
    const double range = dRangeCap;
    askFunction([range](clsQTV5710& meter) { meter.setCapacitance(range); },
                [this, range] { setRangeText(range); });
}

void frmQTV5170::cmdContinue_Click()
{
    bringToFront(Frame5);
    askFunction([](clsQTV5710& meter) { meter.Continuity(); }, {});
}

// ---- range options ----

void frmQTV5170::showRangeOptions()
{
    auto show = [](std::span<QRadioButton* const> options, std::span<const PanelLogic::RangeOption> table,
                   double range) {
        const auto index = PanelLogic::rangeIndex(table, range);
        for (std::size_t i = 0; i < options.size(); ++i) {
            // Exclusive buttons cannot all be cleared while they are exclusive.
            options[i]->setAutoExclusive(false);
            options[i]->setChecked(index && std::size_t(*index) == i);
            options[i]->setAutoExclusive(true);
        }
    };
    show(OptVolSetting, PanelLogic::voltageRanges, dRangeVolt);
    show(OptCurSetting, PanelLogic::currentRanges, dRangeCurr);
    show(optkOhm, PanelLogic::ohmRanges, dRangeOhm);
    show(optCapacity, PanelLogic::capacityRanges, dRangeCap);
}

void frmQTV5170::pressByVoltageCode()
{
    const QString key = PanelLogic::keyForVoltageCode(Frame2Tag);
    if (auto* button = key.isEmpty() ? nullptr : findChild<QPushButton*>(key))
        button->click();
}

void frmQTV5170::pressByCurrentCode()
{
    const QString key = PanelLogic::keyForCurrentCode(Frame3Tag);
    if (auto* button = key.isEmpty() ? nullptr : findChild<QPushButton*>(key))
        button->click();
}

void frmQTV5170::OptVolSetting_Click(int index)
{
    const auto value = PanelLogic::rangeValue(PanelLogic::voltageRanges, index);
    if (!value)
        return;
    dRangeVolt = *value;
    setRangeText(dRangeVolt);
    pressByVoltageCode();
}

void frmQTV5170::OptCurSetting_Click(int index)
{
    const auto value = PanelLogic::rangeValue(PanelLogic::currentRanges, index);
    if (!value)
        return;
    dRangeCurr = *value;
    setRangeText(dRangeCurr);
    pressByCurrentCode();
}

void frmQTV5170::optkOhm_Click(int index)
{
    const auto value = PanelLogic::rangeValue(PanelLogic::ohmRanges, index);
    if (!value)
        return;
    dRangeOhm = *value;
    setRangeText(dRangeOhm);
    cmdOhm->click();
}

void frmQTV5170::optCapacity_Click(int index)
{
    const auto value = PanelLogic::rangeValue(PanelLogic::capacityRanges, index);
    if (!value)
        return;
    dRangeCap = *value;
    setRangeText(dRangeCap);
    cmdCapacitance->click();
}

// ---- math keys ----

namespace {
void sendMathCommand(clsQTV5710& meter, PanelLogic::MathCommand command)
{
    switch (command) {
    case PanelLogic::MathCommand::HoldOn:
        return meter.setHold(true);
    case PanelLogic::MathCommand::HoldOff:
        return meter.setHold(false);
    case PanelLogic::MathCommand::AutoHold:
        return meter.setAutoHold();
    case PanelLogic::MathCommand::MaxOn:
        return meter.setMaxMode(true);
    case PanelLogic::MathCommand::MaxOff:
        return meter.setMaxMode(false);
    case PanelLogic::MathCommand::MinOn:
        return meter.setMinMode(true);
    case PanelLogic::MathCommand::MinOff:
        return meter.setMinMode(false);
    }
}
} // namespace

void frmQTV5170::cmdHold_Click()
{
    const QString state = ctx_.state ? ctx_.state->txtMath->text() : QString();
    const PanelLogic::MathStep step = PanelLogic::holdStep(state);
    ask([command = step.command](clsQTV5710& meter) { sendMathCommand(meter, command); },
        [this, next = step.next] {
            if (ctx_.state)
                ctx_.state->txtMath->setText(next);
        });
}

void frmQTV5170::cmdMaxMin_Click()
{
    const QString state = ctx_.state ? ctx_.state->txtMath->text() : QString();
    const PanelLogic::MathStep step = PanelLogic::maxMinStep(state);
    ask([command = step.command](clsQTV5710& meter) { sendMathCommand(meter, command); },
        [this, next = step.next] {
            if (ctx_.state)
                ctx_.state->txtMath->setText(next);
        });
}

// Rel and Comp ask the meter whether the mode is on and switch it the other way, so a press also
// does the right thing when the meter changed the mode itself; a state that cannot be read counts
// as off, as for the dBm key.
void frmQTV5170::cmdREL_Click()
{
    ask(
        [](clsQTV5710& meter) {
            const bool next = !meter.RelState();
            meter.setRelState(next);
            return next;
        },
        [this](bool on) {
            if (ctx_.state)
                ctx_.state->setModes(on, ctx_.state->compOn());
        });
}

void frmQTV5170::cmdComp_Click()
{
    ask(
        [](clsQTV5710& meter) {
            const bool next = !meter.LimitState();
            meter.setLimitState(next);
            return next;
        },
        [this](bool on) {
            if (ctx_.state)
                ctx_.state->setModes(ctx_.state->relOn(), on);
        });
}

void frmQTV5170::showMeterFunction(const QString& name)
{
    if (ctx_.state && !name.isEmpty() && ctx_.state->txtFunction->text() != name)
        ctx_.state->txtFunction->setText(name);
}

void frmQTV5170::showMeterModes(const QString& capture, bool dbm, bool rel, bool comp)
{
    frmState* state = ctx_.state;
    if (!state)
        return;
    state->txtMath->setText(capture);
    state->setModes(rel, comp);
    state->UpDown3->setEnabled(dbm);
    state->txtRefOhm->setEnabled(dbm);
    if (state->txtUnit->text() != PanelLogic::unitText(ctx_.meterLink->shown().unitPrimary))
        state->txtFunction_Change();
}

void frmQTV5170::refreshUnit(const QString& before)
{
    if (ctx_.state && ctx_.meterLink->shown().unitPrimary != before)
        ctx_.state->txtFunction_Change();
}

void frmQTV5170::cmdDBM_Click()
{
    struct Answer {
        bool pressed = false; // volts or dBm, so the key does something
        bool on = false;
        QString unitBefore;
        std::optional<std::int16_t> ref; // none when the reference never arrived
    };
    ask(
        [](clsQTV5710& meter) {
            Answer a;
            // While dBm is on the readings are in dBm: the key then switches it off.
            a.unitBefore = meter.sUnitPrimary;
            if (a.unitBefore != u"V" && a.unitBefore != u"dBm")
                return a;
            a.pressed = true;
            if (meter.SDBMState()) {
                meter.setSDBMState(false);
                return a;
            }
            meter.setSDBMState(true);
            a.on = true;
            const std::int16_t ref = meter.SDBMRef();
            // A reference that never arrived reads as 0: showing it would send the meter a 0 ohm
            // reference in its place, so the field keeps what it showed.
            if (!meter.lastCommandFailed())
                a.ref = ref;
            return a;
        },
        [this](const Answer& answer) {
            if (!answer.pressed)
                return;
            frmState* state = ctx_.state;
            if (!answer.on && state) {
                state->UpDown3->setEnabled(false);
                state->txtRefOhm->setEnabled(false);
            }
            refreshUnit(answer.unitBefore);
            if (!answer.on || !state)
                return;
            state->UpDown3->setEnabled(true);
            state->txtRefOhm->setEnabled(true);
            if (answer.ref)
                state->txtRefOhm->setText(QString::number(*answer.ref));
        });
}

// ---- run, quit, report, snapshot ----

void frmQTV5170::postRunChoices()
{
    if (!ctx_.meterThread)
        return;
    RunChoices choices;
    choices.simulate = Check1->isChecked();
    choices.continuous = !continuousOption_ || continuousOption_->isChecked();
    choices.interval = ctx_.operationSettings.sInterval.value();
    choices.runTime = ctx_.operationSettings.sRunTime.value();
    ctx_.meterThread->post([choices](MeterSession& session) { session.choices = choices; });
}

void frmQTV5170::cmdStart_Click()
{
    MeterThread* meter = ctx_.meterThread;
    if (!meter) {
        run_->cmdStart_Click();
        return;
    }
    // One press at a time: a press while the last one is still in flight (a silent meter takes
    // its time-outs) is ignored, as a press during its message box is.
    if (startInFlight_) {
        cmdStart->setDown(true);
        return;
    }
    startInFlight_ = true;
    cmdStart->setDown(true);
    postRunChoices();
    meter->ask(
        [](MeterSession& session) {
            if (session.run)
                session.run->cmdStart_Click();
            return true;
        },
        this,
        [this](bool) {
            startInFlight_ = false;
            cmdStart->setDown(false);
        });
}

void frmQTV5170::Timer2_Timer()
{
    if (run_)
        run_->Timer2_Timer();
}

void frmQTV5170::cmdQuit_Click()
{
    links_->quit();
}

void frmQTV5170::cmdPrint_Click()
{
    links_->showPrintPreview(this);
}

void frmQTV5170::cmdShutter_Click()
{
    links_->shutter();
}
