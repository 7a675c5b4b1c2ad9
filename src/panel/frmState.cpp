/*
 * Builds a strip of captioned fields and turns changes of their texts into updates elsewhere.
 * Writing the function, range or unit field fires its change signal, whose handler passes the new
 * state to the front panel and, through links_, to the displays and views. Limits act on Enter,
 * the relative and dBm references on a change of text. Limit bounds are worked out afresh from the
 * range texts and the primary unit in ctx_.meterLink, so that link must be set before construction
 * and hold the new units before the function text is written.
 */
#include "panel/frmState.h"

#include "common/TextRules.h"
#include "core/LinkAdvice.h"
#include "coreui/AppContext.h"
#include "coreui/FixedColours.h"
#include "coreui/Twips.h"
#include "panel/PanelLinks.h"
#include "panel/PanelLogic.h"
#include "panel/frmQTV5170.h"

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

namespace {

const QColor fieldBackground(0xFF, 0xFF, 0xC0);
const QColor secondaryOrange(0xFF, 0x80, 0x00);

// Locking stops typing but not setText(), so locked fields still fire textChanged and run their
// handlers. The starting text goes in through the constructor, before build() connects anything,
// so it runs none.
QLineEdit* makeField(QWidget* parent, const char* name, const QString& label, bool locked,
                     const QString& text = {})
{
    auto* field = new QLineEdit(text, parent);
    field->setObjectName(QLatin1String(name));
    field->setAccessibleName(label);
    field->setReadOnly(locked);
    QPalette pal = field->palette();
    FixedColours::setBackground(pal, QPalette::Base, fieldBackground);
    field->setPalette(pal);
    return field;
}

QSpinBox* makeUpDown(QWidget* parent, const char* name, const QString& spoken)
{
    auto* upDown = new QSpinBox(parent);
    upDown->setObjectName(QLatin1String(name));
    upDown->setAccessibleName(spoken);
    upDown->setFixedWidth(18);
    upDown->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    return upDown;
}

QGroupBox* makePanel(QWidget* parent, const char* name, const QString& caption)
{
    auto* panel = new QGroupBox(caption, parent);
    panel->setObjectName(QLatin1String(name));
    panel->setAccessibleName(caption);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(2, 0, 2, 2);
    layout->setSpacing(1);
    return panel;
}

} // namespace

frmState::frmState(AppContext& ctx, std::unique_ptr<PanelLinks> links, QWidget* parent)
    : QWidget(parent)
    , ctx_(ctx)
    , links_(std::move(links))
{
    setObjectName(QStringLiteral("frmState"));
    setAccessibleName(QStringLiteral("Status bar"));
    setWindowFlag(Qt::FramelessWindowHint);
    resize(Twips::toPixels(12000), Twips::toPixels(615));
    // The compact face of the views: at the default one, seven captioned panels need more than
    // the strip's width and squeeze fields under their neighbours.
    QFont compact = font();
    // pointSizeF() is -1 for a font sized in pixels; 9.0 is then used, which the cap turns into
    // 8.0. A 10 point font also becomes 8.0, and one of 7 points stays at 7.
    compact.setPointSizeF(std::min(compact.pointSizeF() > 0 ? compact.pointSizeF() : 9.0, 8.0));
    setFont(compact);
    // The 21 values fill indexes 0 to 20, the span build() gives UpDown3. A value added here needs
    // that range widened too, and must fit a signed 16-bit integer.
    const std::array<std::int16_t, 21> ohms{2,   4,   8,   16,  50,  75,  93,  110,  124,  125, 135,
                                            150, 250, 300, 500, 600, 800, 900, 1000, 1200, 8000};
    for (std::size_t i = 0; i < ohms.size(); ++i)
        iRefOhm[i] = ohms[i];
    // Comes after setFont(), because build() works out minimum widths from the font the fields
    // inherit.
    build();
}

frmState::~frmState() = default;

// Creates the widgets first and connects them last, so filling in starting texts and ranges runs
// no handler against fields that are still null.
void frmState::build()
{
    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setAccessibleName(QStringLiteral("Status"));
    auto* row = new QHBoxLayout(Frame1);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);

    pnlFunction = makePanel(Frame1, "pnlFunction", QStringLiteral("Function:"));
    txtFunction = makeField(pnlFunction, "txtFunction", QStringLiteral("Function:"), true);
    pnlFunction->layout()->addWidget(txtFunction);

    const QString rangeCaption = QStringLiteral("Range:");
    pnlRange = makePanel(Frame1, "pnlRange", rangeCaption);
    txtUnit = makeField(pnlRange, "txtUnit", rangeCaption, true);
    txtRange1 = makeField(pnlRange, "txtRange1", rangeCaption, true, QStringLiteral("-20000"));
    txtRange2 = makeField(pnlRange, "txtRange2", rangeCaption, true, QStringLiteral("20000"));
    for (QLineEdit* field : {txtUnit, txtRange1, txtRange2}) {
        field->setAlignment(Qt::AlignRight);
        pnlRange->layout()->addWidget(field);
    }

    pnlMath = makePanel(Frame1, "pnlMath", QStringLiteral("Math:"));
    txtMath = makeField(pnlMath, "txtMath", QStringLiteral("Math:"), true);
    pnlMath->layout()->addWidget(txtMath);

    pnlRel = makePanel(Frame1, "pnlRel", QStringLiteral("Rel:"));
    txtRel = makeField(pnlRel, "txtRel", QStringLiteral("Rel:"), false);
    pnlRel->layout()->addWidget(txtRel);

    pnlLimit = makePanel(Frame1, "pnlLimit", QStringLiteral("LimH:       L:"));
    txtLimMax = makeField(pnlLimit, "txtLimMax", QStringLiteral("LimH:"), false);
    UpDown1 = makeUpDown(pnlLimit, "UpDown1", QStringLiteral("LimH: step"));
    txtLimMin = makeField(pnlLimit, "txtLimMin", QStringLiteral("L:"), false);
    UpDown2 = makeUpDown(pnlLimit, "UpDown2", QStringLiteral("L: step"));
    for (QSpinBox* upDown : {UpDown1, UpDown2})
        upDown->setRange(-20000, 20000);
    pnlLimit->layout()->addWidget(txtLimMax);
    pnlLimit->layout()->addWidget(UpDown1);
    pnlLimit->layout()->addWidget(txtLimMin);
    pnlLimit->layout()->addWidget(UpDown2);

    pnlRefOhm = makePanel(Frame1, "pnlRefOhm", QStringLiteral("dBm ref        ohm:"));
    txtRefOhm = makeField(pnlRefOhm, "txtRefOhm", QStringLiteral("dBm ref        ohm:"), true);
    UpDown3 = makeUpDown(pnlRefOhm, "UpDown3", QStringLiteral("dBm ref ohm: step"));
    UpDown3->setRange(0, 20);
    UpDown3->setSingleStep(1);
    pnlRefOhm->layout()->addWidget(txtRefOhm);
    pnlRefOhm->layout()->addWidget(UpDown3);

    pnlConn = makePanel(Frame1, "pnlConn", QStringLiteral("Conn:"));
    txtConn = makeField(pnlConn, "txtConn", QStringLiteral("Conn:"), true);
    txtConn->setAlignment(Qt::AlignCenter);
    pnlConn->layout()->addWidget(txtConn);

    // Each field is at least as wide as the longest text it shows, so "-20000" or
    // "ACA + Frequence" is never cut; what the strip has left over is shared out evenly.
    const struct {
        QLineEdit* field;
        const char* widest;
    } widths[] = {
        {txtFunction, "ACA + Frequence"},
        {txtUnit, "kohm"},
        {txtRange1, "-20000"},
        {txtRange2, "20000"},
        {txtMath, "AutoHold"},
        {txtRel, "-20000"},
        {txtLimMax, "-20000"},
        {txtLimMin, "-20000"},
        {txtRefOhm, "8000"},
        {txtConn, "NOT STORED"},
    };
    for (const auto& w : widths) {
        const QFontMetrics metrics(w.field->font());
        // The text, the frame and QLineEdit's margins on both sides, and a pixel for the caret.
        w.field->setMinimumWidth(metrics.horizontalAdvance(QLatin1String(w.widest)) + 10);
        w.field->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    for (QGroupBox* panel : {pnlFunction, pnlRange, pnlMath, pnlRel, pnlLimit, pnlRefOhm, pnlConn})
        row->addWidget(panel, 1);
    lblMqtt = new QLabel(QStringLiteral("MQTT: not connected"), Frame1);
    lblMqtt->setObjectName(QStringLiteral("lblMqtt"));
    lblMqtt->setAccessibleName(QStringLiteral("MQTT: not connected"));
    lblMqtt->hide();
    row->addWidget(lblMqtt);

    // textChanged fires for setText() as well as for typing, but not when the same text is written
    // again. A caller that needs a handler to run for an unchanged text has to call it directly.
    connect(txtFunction, &QLineEdit::textChanged, this, [this] { txtFunction_Change(); });
    connect(txtRange2, &QLineEdit::textChanged, this, [this] { txtRange2_Change(); });
    connect(txtUnit, &QLineEdit::textChanged, this, [this] { txtUnit_Change(); });
    connect(txtLimMax, &QLineEdit::returnPressed, this, [this] { txtLimMax_Enter(); });
    connect(txtLimMin, &QLineEdit::returnPressed, this, [this] { txtLimMin_Enter(); });
    connect(txtRel, &QLineEdit::textChanged, this, [this] { txtRel_Change(); });
    connect(UpDown1, &QSpinBox::valueChanged, this, [this] { UpDown1_Change(); });
    connect(UpDown2, &QSpinBox::valueChanged, this, [this] { UpDown2_Change(); });
    connect(UpDown3, &QSpinBox::valueChanged, this, [this] { UpDown3_Change(); });
    connect(txtRefOhm, &QLineEdit::textChanged, this, [this] { txtRefOhm_Change(); });
    connect(txtConn, &QLineEdit::textChanged, this, [this] { applyConnColour(); });
    txtLimMax->installEventFilter(this);
    txtLimMin->installEventFilter(this);
    applyLimitBounds();
}

// Sees the focus event before the field does, so the caret position read is the one the field had
// until then. Returning the base class's result lets the event go on to the field; returning true
// would swallow it.
bool frmState::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == txtLimMax)
            txtLimMax_GotFocus();
        else if (watched == txtLimMin)
            txtLimMin_GotFocus();
    }
    return QWidget::eventFilter(watched, event);
}

void frmState::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Frame1 is in no layout of this widget, so its size has to follow by hand.
    Frame1->setGeometry(0, 0, width(), height());
}

// A dead link wins over a storing problem; a live one shows the problem that showStoring() kept,
// for example "NOT STORED: 12 waiting".
void frmState::showConnection(bool live)
{
    if (!live) {
        txtConn->setText(QStringLiteral("DEAD"));
        links_->showNoReading();
    } else {
        txtConn->setText(storeProblem_.isEmpty() ? QStringLiteral("LIVE")
                                                 : QStringLiteral("NOT STORED: %1 waiting").arg(waiting_));
    }
    // Both calls read txtConn's text, so they come after setText(). The colour is applied here too
    // because writing the same text again fires no signal.
    showConnTip();
    applyConnColour();
}

void frmState::showStoring(const QString& problem, const QString& note, qint64 waiting)
{
    // Kept in members, so that when a dead link comes back showConnection(true) can still show the
    // problem and the count.
    storeProblem_ = problem;
    waiting_ = waiting;
    QString tip = note;
    if (!problem.isEmpty()) {
        tip = QStringLiteral("Samples are not stored: %1. %2 wait to be stored.").arg(problem).arg(waiting);
        if (!note.isEmpty())
            tip += u' ' + note;
    }
    storeNote_ = tip;
    showConnTip();
    // A dead link stays "DEAD" (the tool tip still tells); otherwise the storing state shows.
    if (txtConn->text() != u"DEAD")
        showConnection(true);
}

// For a dead link the advice comes first and the storing note on a new line below it. For other
// texts the tip is the note alone, and an empty note clears the old tip.
void frmState::showConnTip()
{
    QString tip = storeNote_;
    if (txtConn->text() == u"DEAD") {
        // What the meter's side told last; with the driver on this thread it can be asked here.
        const QString advice = ctx_.meterThread ? ctx_.linkAdviceShown : LinkAdvice::explain(ctx_);
        tip = tip.isEmpty() ? advice : advice + QStringLiteral("\n") + tip;
    }
    txtConn->setToolTip(tip);
    txtConn->setAccessibleDescription(tip);
}

void frmState::showMqtt(bool notConnected, const QString& why)
{
    lblMqtt->setToolTip(why);
    lblMqtt->setAccessibleDescription(why);
    lblMqtt->setVisible(notConnected);
}

// The colour follows from the text alone, so a direct write to txtConn is coloured as well. "NOT
// STORED" is matched by its start because a count follows; other non-empty texts turn red, as
// "DEAD" does.
void frmState::applyConnColour()
{
    QPalette pal = txtConn->palette();
    const QString text = txtConn->text();
    if (text.isEmpty())
        FixedColours::setBackground(pal, QPalette::Base, fieldBackground);
    else
        FixedColours::setBackground(pal, QPalette::Base,
                                    text == u"LIVE"                  ? QColor(Qt::blue)
                                    : text.startsWith(u"NOT STORED") ? QColor(208, 96, 0)
                                                                     : QColor(Qt::red));
    txtConn->setPalette(pal);
}

double frmState::rangeTop() const
{
    return TextRules::numericValue(txtRange2->text());
}

// Takes the unit from the meter link, not from txtUnit, which may hold the display form of "kohm"
// instead of the raw unit.
PanelLogic::LimitBounds frmState::limitBounds() const
{
    return PanelLogic::limitBounds(txtRange1->text(), txtRange2->text(), ctx_.meterLink->shown().unitPrimary);
}

void frmState::applyLimitBounds()
{
    const PanelLogic::LimitBounds bounds = limitBounds();
    const int limit = PanelLogic::upDownLimit(bounds.top);
    // Only the bounds move: the fields keep what the user typed.
    for (QSpinBox* upDown : {UpDown1, UpDown2}) {
        // setRange() pulls a value outside the new span to its edge and would fire valueChanged,
        // whose handler overwrites the field. With a new limit of 2000, a step value of 15000
        // becomes 2000 while the typed text stays.
        const QSignalBlocker block(upDown);
        upDown->setRange(-limit, limit);
    }
    // In auto range the status bar's range reads 0: the fields tell what they take.
    const QString hint = PanelLogic::limitMessage(bounds.bottomText, bounds.topText);
    for (QLineEdit* field : {txtLimMax, txtLimMin, txtRel})
        field->setToolTip(hint);
}

void frmState::setModes(bool relOn, bool compOn)
{
    relOn_ = relOn;
    compOn_ = compOn;
    // The strip has no room for another field: the Math panel's caption carries the modes.
    const QString modes = PanelLogic::modesText(relOn, compOn);
    pnlMath->setTitle(modes.isEmpty() ? QStringLiteral("Math:") : QStringLiteral("Math: ") + modes);
    pnlMath->setAccessibleDescription(modes);
}

QString frmState::modes() const
{
    return PanelLogic::modesText(relOn_, compOn_);
}

// Works from the units in the meter link, not from the name in txtFunction. An unlisted unit is
// shown as it is, brings no frame to the front and leaves cmdDBM disabled. The front panel may be
// null; the unit and format updates go on without it.
void frmState::txtFunction_Change()
{
    const MeterShown meter = ctx_.meterLink->shown();
    const QString unit = meter.unitPrimary;
    frmQTV5170* panel = ctx_.frontPanel;
    if (panel)
        panel->cmdDBM->setEnabled(false);

    QString shown = unit;
    if (unit.isEmpty() || unit == u"V" || unit == u"dBm") {
        if (panel) {
            panel->bringToFront(panel->Frame2);
            panel->cmdDBM->setEnabled(true);
        }
    } else if (unit == u"mA") {
        if (panel)
            panel->bringToFront(panel->Frame3);
    } else if (unit == u"kohm") {
        if (panel)
            panel->bringToFront(panel->Frame4);
        // The comparisons need the raw "kohm"; the display form is made afterwards and goes into
        // both txtUnit and the primary format.
        shown = PanelLogic::unitText(unit);
    } else if (unit == u"nF") {
        if (panel)
            panel->bringToFront(panel->Frame5);
    }

    txtUnit->setText(shown);
    links_->setPrimaryFormat(PanelLogic::replaceUnits(links_->primaryFormat(), shown));

    const QString second = meter.unitSecond;
    // Without a second unit the secondary display goes back to 0 in black, so no old reading is
    // left standing. With one, its value is not touched here.
    if (!second.isEmpty()) {
        links_->setSecondaryFormat(PanelLogic::secondaryFormat(second));
        links_->setSecondaryColour(secondaryOrange);
    } else {
        links_->setSecondaryFormat(QStringLiteral("0 "));
        links_->setSecondaryValue(0.0);
        links_->setSecondaryColour(Qt::black);
    }
    // In auto range the bounds follow the function's unit.
    applyLimitBounds();
}

// For "2000" txtRange1 becomes "-2000". That comes first because applyLimitBounds() reads both
// texts; with the old lower text the bounds would mix two ranges.
void frmState::txtRange2_Change()
{
    txtRange1->setText(QStringLiteral("-") + txtRange2->text());
    const double range = rangeTop();
    links_->viewsChangeBase(range);
    applyLimitBounds();
}

void frmState::txtUnit_Change()
{
    links_->setGraphValueAxisCaption(txtUnit->text());
}

// The step is fixed at the moment of focus; moving the caret afterwards does not change it until
// the field gains focus again.
void frmState::txtLimMax_GotFocus()
{
    UpDown1->setSingleStep(PanelLogic::caretStep(int(txtLimMax->text().size()), txtLimMax->cursorPosition()));
}

void frmState::txtLimMin_GotFocus()
{
    UpDown2->setSingleStep(PanelLogic::caretStep(int(txtLimMin->text().size()), txtLimMin->cursorPosition()));
}

// An ignored text changes nothing. An accepted one goes to the meter and, as typed, to the views.
// One out of range brings up the permitted bounds and stays in the field to be corrected, while
// the views keep their earlier limit.
void frmState::txtLimMax_Enter()
{
    const QString text = txtLimMax->text();
    const PanelLogic::LimitBounds bounds = limitBounds();
    switch (PanelLogic::upperLimit(text, bounds.bottom, bounds.top)) {
    case PanelLogic::LimitDecision::Ignore:
        return;
    case PanelLogic::LimitDecision::Accept:
        // Sent in turn with the other requests; nothing here waits for the meter.
        ctx_.meterLink->ask(
            [value = TextRules::numericValue(text)](clsQTV5710& meter) { meter.setLimitUPPER(value); }, this,
            [] {});
        links_->setViewsLimHigh(text, text);
        return;
    case PanelLogic::LimitDecision::OutOfRange:
        ctx_.messageBoxes.information(this, QString(),
                                      PanelLogic::limitMessage(bounds.bottomText, bounds.topText));
        return;
    }
}

// Unlike the upper limit, a text that is not accepted brings no message, whatever the reason: the
// field is emptied and the low limit is taken off the views.
void frmState::txtLimMin_Enter()
{
    const QString text = txtLimMin->text();
    const PanelLogic::LimitBounds bounds = limitBounds();
    if (PanelLogic::lowerLimit(text, bounds.bottom, bounds.top) == PanelLogic::LimitDecision::Accept) {
        const double value = TextRules::numericValue(text);
        // The number is captured by value, so typing done before the request's turn comes does not
        // alter what is sent.
        ctx_.meterLink->ask([value](clsQTV5710& meter) { meter.setLimitLower(value); }, this, [] {});
        // An empty box is no limit of 0: no view shows or applies one.
        if (text.trimmed().isEmpty())
            links_->setViewsLimLow(QString(), QString());
        else
            links_->setViewsLimLow(TextRules::generalNumber(value), text);
        return;
    }
    txtLimMin->clear();
    links_->setViewsLimLow(QString(), QString());
}

// Runs while the user types, so a text that is not accepted is passed over without a message and
// the views keep the last accepted reference.
void frmState::txtRel_Change()
{
    const PanelLogic::LimitBounds bounds = limitBounds();
    if (PanelLogic::relativeAccepted(txtRel->text(), bounds.bottom, bounds.top))
        links_->setViewsRel(txtRel->text());
}

// Stepping changes the text alone: setText() is not Enter, so the meter and the views learn the
// new limit when Enter is pressed in the field.
void frmState::UpDown1_Change()
{
    txtLimMax->setText(QString::number(UpDown1->value()));
}

void frmState::UpDown2_Change()
{
    txtLimMin->setText(QString::number(UpDown2->value()));
}

// Index 15 writes "600", and that change of text makes txtRefOhm_Change() ask the meter for 600
// ohms at once, with no Enter.
void frmState::UpDown3_Change()
{
    const int index = UpDown3->value();
    // Protects the array access. The array has 101 entries, so indexes 21 to 100 would pass and
    // yield 0; UpDown3's own range keeps them out.
    if (index < 0 || index >= int(iRefOhm.size()))
        return;
    txtRefOhm->setText(QString::number(iRefOhm[std::size_t(index)]));
}

void frmState::txtRefOhm_Change()
{
    // A text that is no whole 16-bit number is not sent: it would wrap into a wrong reference.
    if (const auto ohms = PanelLogic::refOhmValue(txtRefOhm->text()))
        ctx_.meterLink->ask([ohms = *ohms](clsQTV5710& meter) { meter.setSDBMRef(ohms); }, this, [] {});
}
