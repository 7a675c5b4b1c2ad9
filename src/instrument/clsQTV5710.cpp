#include "instrument/clsQTV5710.h"

#include "common/Clock.h"
#include "common/TextRules.h"
#include "common/TimeText.h"
#include "instrument/MeterIo.h"
#include "instrument/ReadingText.h"

#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QStringDecoder>

#include <cmath>
#include <optional>
#include <utility>

namespace {

const Clock& fallbackClock()
{
    static const SystemClock clock;
    return clock;
}

// Blanks only, as the meter's texts are trimmed: the terminator character must survive so the
// function read-back can drop it.
QString trimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u' ')
        ++begin;
    while (end > begin && text[end - 1] == u' ')
        --end;
    return text.mid(begin, end - begin);
}

// The reply without the line feed every I/O object ends it with and without blanks around it.
QString replyBody(const QString& reply)
{
    return (reply.endsWith(u'\n') ? reply.left(reply.size() - 1) : reply).trimmed();
}

// A state reply read by its number, as meters answer "1", "+1" or " 1 "; "ON" and "OFF" are the
// other standard forms.
bool stateOf(const QString& reply)
{
    const QString body = replyBody(reply);
    if (body.compare(u"ON", Qt::CaseInsensitive) == 0)
        return true;
    if (body.compare(u"OFF", Qt::CaseInsensitive) == 0)
        return false;
    return TextRules::isNumber(body) && TextRules::numericValue(body) == 1.0;
}

// The leading whole number of a code reply ("+0,\"No error\"" is 0); nullopt for none.
std::optional<double> codeOf(const QString& reply)
{
    const QString body = replyBody(reply);
    const QString first = body.left(body.indexOf(u',')).trimmed();
    if (!TextRules::isNumber(first))
        return std::nullopt;
    return TextRules::numericValue(first);
}

// Replies are text in the meter's own encoding: UTF-8 when the bytes are valid UTF-8, else
// Latin-1, so a unit such as "µ" or "Ω" is kept whichever the meter uses.
QString decodeReply(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

// A number as a command argument or an elapsed time: plain decimal digits, no exponent, no
// grouping, no trailing zeros.
QString plainNumber(double value)
{
    QString text = TextRules::generalNumber(value);
    if (!text.contains(u'E'))
        return text;
    text = QString::number(value, 'f', 15);
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}

QString elapsedText(double seconds)
{
    // Microseconds are far below what the log is read for; rounding keeps binary noise out.
    const double rounded = std::round(seconds * 1e6) / 1e6;
    return plainNumber(rounded == 0.0 ? 0.0 : rounded);
}

QString stateArgument(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// A state, register or code reply: one number, or a state's "ON"/"OFF".
bool isPlainNumberReply(const QString& body)
{
    static const QRegularExpression number(
        QStringLiteral("^\\s*([+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?|ON|OFF)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    return number.match(body).hasMatch() && (!TextRules::isNumber(body) || TextRules::isFiniteNumber(body));
}

// The queries whose reply is a value in the function's unit.
bool isValueQuery(const QString& command)
{
    return command == u":READ?" || command == u":VALUE?" || command == u":CALC:REL:DAT?" ||
           command == u":CALC:LIM:LOW?" || command == u":CALC:LIM:UPP?";
}

QString excerpt(const QByteArray& reply)
{
    QByteArray shown = reply.left(40);
    if (reply.size() > 41)
        shown += "...";
    while (shown.endsWith('\n'))
        shown.chop(1);
    return decodeReply(shown);
}

bool hasBit(const QString& field, int position)
{
    return position >= 1 && position <= field.size() && field[position - 1] == u'1';
}

} // namespace

clsQTV5710::clsQTV5710(QObject* parent)
    : QObject(parent)
{
}

clsQTV5710::~clsQTV5710() = default;

void clsQTV5710::send(const QString& command)
{
    sCommand = command;
    ExecuteCommand(sCommand);
}

bool clsQTV5710::stateQuery(const QString& command)
{
    send(command);
    return stateOf(sReply);
}

double clsQTV5710::numberQuery(const QString& command)
{
    send(command);
    return TextRules::numericValue(sReply);
}

void clsQTV5710::setClock(const Clock* clock)
{
    clock_ = clock;
}

void clsQTV5710::setIoObjects(MeterIo* gpib, MeterIo* serial)
{
    if (CWGPIB1)
        disconnect(CWGPIB1, nullptr, this, nullptr);
    if (CWSerial1)
        disconnect(CWSerial1, nullptr, this, nullptr);
    CWGPIB1 = gpib;
    CWSerial1 = serial;
    if (CWGPIB1)
        connect(CWGPIB1, &MeterIo::notify, this, &clsQTV5710::CWGPIB1_Notify);
    if (CWSerial1) {
        connect(CWSerial1, &MeterIo::notify, this, &clsQTV5710::CWSerial1_Notify);
        connect(CWSerial1, &MeterIo::dataReceived, this, &clsQTV5710::CWSerial1_DataReceived);
    }
}

void clsQTV5710::closeConnection()
{
    Ready = false;
    bPowerOn = false;
    if (CWGPIB1)
        CWGPIB1->close();
    if (CWSerial1)
        CWSerial1->close();
}

MeterIo* clsQTV5710::activeIo() const
{
    if (sConnectMethod == u"GPIB")
        return CWGPIB1;
    if (sConnectMethod == u"RS232")
        return CWSerial1;
    return nullptr;
}

// ---- connection and identification ----

void clsQTV5710::setConnectMethod(const QString& sVar)
{
    Ready = false;
    bPowerOn = false;
    sConnectError.clear();
    QString method = sVar == u"SAME" ? sConnectMethod : sVar;
    MeterIo* io = nullptr;
    if (method == u"GPIB") {
        sConnectMethod = method;
        io = CWGPIB1;
    } else if (method == u"RS232") {
        sConnectMethod = method;
        io = CWSerial1;
    }
    if (method == u"GPIB" || method == u"RS232") {
        if (!io) {
            sConnectError = QStringLiteral("No %1 I/O object").arg(method);
            return;
        }
        const IoResult configured = io->configure();
        if (!configured.ok()) {
            sConnectError = configured.error;
            return;
        }
    }
    Ready = true;
    StandardEventStatusReg();
    // Live only when a configured link carried the register query and the meter answered it:
    // with no connection chosen nothing was sent, so the meter was not reached either.
    bPowerOn = activeIo() != nullptr && bLastAnswered;
    if (!bPowerOn && sConnectError.isEmpty())
        sConnectError = activeIo() ? sLastError : QStringLiteral("No connection chosen");
    Ready = SESR_PON();
    if (Ready) {
        // This meter answers the register query with its event status register, whose power-on
        // bit tells a meter that was switched off and on since it was last asked.
        powerOnSeen_ = hasBit(sSESRContent, 1);
        lastRestore_ = restoreIfLost(true);
    }
}

QString clsQTV5710::IDN()
{
    send(QStringLiteral("*IDN?"));
    if (!bLastFailed)
        sIdentity = sReply.trimmed();
    return sReply;
}

QString clsQTV5710::identityForRecord()
{
    if (sIdentity.isEmpty() && Ready)
        IDN();
    return sIdentity.isEmpty() ? connectMethod() : sIdentity;
}

namespace {

// Which setting a command sets: one key per state of the meter, so the last command of each is
// what the meter should hold. Empty for a command that sets none of function, range or math.
QString settingKey(const QString& command)
{
    QString header = command.section(u' ', 0, 0).toUpper();
    if (header.startsWith(u':'))
        header.remove(0, 1);
    if (header == u"CONF:AUTO" || header == u"CONF:SFR")
        return header;
    if (header.startsWith(u"CONF:"))
        return QStringLiteral("CONF");
    // Hold, auto hold, maximum and minimum are one capture mode in the meter: the last one counts.
    if (header == u"CALC:HOLD" || header == u"CALC:MAX" || header == u"CALC:MIN")
        return QStringLiteral("CALC:CAPTURE");
    if (header.startsWith(u"CALC:"))
        return header;
    return {};
}

} // namespace

void clsQTV5710::rememberSetting(const QString& command)
{
    const QString header = command.section(u' ', 0, 0).toUpper();
    if (header == u"PRES" || header == u"*RST") {
        settings_.clear();
        return;
    }
    const QString key = settingKey(command);
    if (key.isEmpty())
        return;
    auto drop = [this](const QString& k) {
        settings_.removeIf([&k](const std::pair<QString, QString>& e) { return e.first == k; });
    };
    // A function command chooses the range and leaves auto range, the frequency display and the
    // capture modes as the function's own start: they are not sent again after it.
    if (key == u"CONF") {
        for (const char* k : {"CONF:AUTO", "CONF:SFR", "CALC:CAPTURE"})
            drop(QString::fromLatin1(k));
    }
    drop(key);
    settings_.append({key, command});
}

QStringList clsQTV5710::settingsToResend() const
{
    QStringList commands;
    for (const auto& entry : settings_)
        commands << entry.second;
    return commands;
}

void clsQTV5710::resendSettings()
{
    const QStringList commands = settingsToResend();
    const QScopedValueRollback<bool> resending(resending_, true);
    for (const QString& command : commands)
        send(command);
    if (!commands.isEmpty())
        Func();
}

namespace {

// The function code a function command chooses; empty for none.
QString codeOfCommand(const QString& command)
{
    QString header = command.section(u' ', 0, 0).toUpper();
    if (header.startsWith(u':'))
        header.remove(0, 1);
    static const struct {
        const char16_t* header;
        const char16_t* code;
    } codes[] = {
        {u"CONF:VOLT:DC", u"DCV"},      {u"CONF:VOLT:AC", u"ACV"},      {u"CONF:VOLT:ACDC", u"AC+DCV"},
        {u"CONF:VOLT:DCAC", u"AC+DCV"}, {u"CONF:VOLT:RIP", u"RIPPLE"},  {u"CONF:CURR:DC", u"DCA"},
        {u"CONF:CURR:AC", u"ACA"},      {u"CONF:CURR:ACDC", u"AC+DCA"}, {u"CONF:CURR:DCAC", u"AC+DCA"},
        {u"CONF:RES", u"OHM"},          {u"CONF:CAP", u"CAPACITANCE"},  {u"CONF:DIOD", u"DIODE"},
        {u"CONF:CONT", u"CONT"}};
    for (const auto& entry : codes) {
        if (header == QStringView(entry.header))
            return QString::fromUtf16(entry.code);
    }
    return {};
}

} // namespace

QString clsQTV5710::expectedFunctionCode() const
{
    QString code;
    bool frequency = false;
    for (const auto& entry : settings_) {
        if (entry.first == u"CONF")
            code = codeOfCommand(entry.second);
        else if (entry.first == u"CONF:SFR")
            frequency = true;
    }
    if (frequency && (code == u"ACV" || code == u"ACA"))
        code.prepend(QStringLiteral("Hz+"));
    return code;
}

std::pair<int, int> clsQTV5710::expectedModes() const
{
    int bits = 0;
    int mask = 0;
    for (const auto& entry : settings_) {
        const QString argument = entry.second.section(u' ', 1).trimmed();
        const bool on = argument == u"1" || argument.compare(u"ON", Qt::CaseInsensitive) == 0;
        if (entry.first == u"CALC:CAPTURE") {
            mask |= 0x0F;
            const QString header = entry.second.section(u' ', 0, 0).toUpper();
            if (header.endsWith(u"MAX") && on)
                bits |= 1 << 1;
            else if (header.endsWith(u"MIN") && on)
                bits |= 1 << 0;
            else if (header.endsWith(u"HOLD") && argument == u"2")
                bits |= 1 << 3;
            else if (header.endsWith(u"HOLD") && on)
                bits |= 1 << 2;
        } else if (entry.first == u"CALC:SDBM:STAT") {
            mask |= 1 << 4;
            bits |= on ? 1 << 4 : 0;
        } else if (entry.first == u"CALC:REL:STAT") {
            mask |= 1 << 5;
            bits |= on ? 1 << 5 : 0;
        } else if (entry.first == u"CALC:LIMI:STAT") {
            mask |= 1 << 6;
            bits |= on ? 1 << 6 : 0;
        }
    }
    return {bits, mask};
}

clsQTV5710::Restore clsQTV5710::restoreIfLost(bool readBack)
{
    if (!Ready)
        return Restore::None;
    bool powerOn = std::exchange(powerOnSeen_, false);
    if (!powerOn) {
        send(QStringLiteral("*ESR?"));
        QString bits;
        std::int16_t value = 0;
        if (bLastAnswered && registerFromReply(bits, 8, value))
            powerOn = hasBit(bits, 1);
    }
    Restore done = Restore::None;
    if (powerOn) {
        // Whatever was owed is in the settings too, in the order it was asked.
        pending_.clear();
        if (!settings_.isEmpty())
            done = Restore::PowerOn;
    } else {
        if (!pending_.isEmpty()) {
            const QStringList owed = std::exchange(pending_, {});
            const QScopedValueRollback<bool> resending(resending_, true);
            for (const QString& command : owed)
                send(command);
            done = Restore::Pending;
        }
        if (readBack && !settings_.isEmpty()) {
            bool differs = false;
            const QString expected = expectedFunctionCode();
            if (!expected.isEmpty()) {
                send(QStringLiteral(":CONF:FUNC?"));
                const QString body = trimBlanks(sReply);
                differs = bLastAnswered && body.left(body.size() - 1) != expected &&
                          !(expected.startsWith(u"Hz+ACV") && body.startsWith(u"ACV + Frequence"));
                // A fixed range reads back as itself; auto reads the range it chose.
                for (const auto& entry : settings_) {
                    if (!differs && entry.first == u"CONF") {
                        const double range = TextRules::numericValue(entry.second.section(u' ', 1));
                        if (range > 0 && !codeOfCommand(entry.second).isEmpty()) {
                            send(QStringLiteral(":CONF:RANG?"));
                            differs = bLastAnswered && TextRules::numericValue(sReply) != range;
                        }
                    }
                }
            }
            const auto [bits, mask] = expectedModes();
            if (!differs && mask != 0) {
                send(QStringLiteral(":CONF:MOD?"));
                const int value = int(TextRules::numericValue(sReply));
                differs = bLastAnswered && (value & mask) != bits;
            }
            if (differs)
                done = Restore::ReadBack;
        }
    }
    if (done == Restore::PowerOn || done == Restore::ReadBack) {
        const qsizetype count = settings_.size();
        logLine(QStringLiteral("Meter Restore"),
                done == Restore::PowerOn ? QStringLiteral("power-on") : QStringLiteral("read-back differs"),
                QStringLiteral("%1 settings sent again").arg(count));
        resendSettings();
    } else if (done == Restore::Pending) {
        Func();
    }
    if (done != Restore::None)
        readModes();
    return done;
}

void clsQTV5710::goToLocal()
{
    if (MeterIo* io = activeIo())
        io->goToLocal();
}

// ---- transport ----

QString clsQTV5710::ExecuteCommand(QString& commandField)
{
    // A command requested while this one waits (and skipped) rewrites sCommand; the log and the
    // reply check keep to the text this call was given.
    const QString command = commandField;
    // What the panel asked of the meter, whether or not the meter heard it: a meter that was off
    // is given it when it is back.
    if (!resending_ && !command.contains(u'?'))
        rememberSetting(command);
    const Clock& clock = clock_ ? *clock_ : fallbackClock();
    const double start = clock.monotonicSeconds();
    auto finish = [&](const QString& error, bool failed) {
        // The elapsed time comes from the monotonic clock, so a command across midnight does not
        // log a negative duration.
        const QString line = QStringLiteral("[") + command + QStringLiteral("]") +
                             TimeText::timeOfDay(clock.now().time()) + QStringLiteral(" Total Time:") +
                             elapsedText(clock.monotonicSeconds() - start);
        if (failed)
            ExecLog += QStringLiteral("Execute Err Stop: ") + line + u' ' + error + QStringLiteral("\r\n");
        else
            ExecLog += QStringLiteral("Execute Stop: ") + line + QStringLiteral("\r\n");
    };

    if (!Ready || bExecuting) {
        // A setting asked while the meter cannot be reached is owed to it: sent, in order, when
        // it answers again.
        if (!Ready && !bExecuting && !resending_ && !bRaw_ && !command.contains(u'?') &&
            !settingKey(command).isEmpty())
            pending_.append(command);
        bLastAnswered = false;
        bLastSkipped = true;
        finish({}, false);
        return {};
    }
    ExecLog += QStringLiteral("Execute Start: [") + command + QStringLiteral("]") +
               TimeText::timeOfDay(clock.now().time()) + QStringLiteral("\r\n");
    bExecuting = true;

    const bool query = command.contains(u'?');
    MeterIo* io = activeIo();
    IoResult result = IoResult::success();
    if (io) {
        const QByteArray text = command.toLatin1();
        // Lines nobody asked for (a late reply, a meter's own message) are dropped before the
        // query, so none is taken for its answer; each is logged.
        auto drain = [&] {
            for (const QByteArray& line : io->discardUnsolicited())
                logLine(QStringLiteral("Execute Drop"), command,
                        QStringLiteral("unsolicited line \"%1\" dropped").arg(excerpt(line)));
        };
        if (query)
            drain();
        result = io->write(sConnectMethod == u"RS232" ? text + '\r' : text);
        if (result.ok() && query) {
            result = io->read();
            QString why = result.ok() && !bRaw_ ? misfit(command, result.data) : QString();
            if (!why.isEmpty()) {
                // One bad reply may be noise on the line: ask once more before calling it a
                // failure. The second exchange is on the wire, so it is in the log too.
                logLine(
                    QStringLiteral("Execute Retry"), command,
                    QStringLiteral("misfit reply \"%1\" (%2), asked again").arg(excerpt(result.data), why));
                drain();
                result = io->write(sConnectMethod == u"RS232" ? text + '\r' : text);
                if (result.ok())
                    result = io->read();
                why = result.ok() ? misfit(command, result.data) : QString();
            }
            if (!why.isEmpty())
                result = IoResult::failed(
                    QStringLiteral("Garbled reply \"%1\" (%2)").arg(excerpt(result.data), why));
            if (result.ok())
                sReply = decodeReply(result.data);
        }
        if (result.status == IoResult::Status::TimedOut)
            io->clearDevice();
    }
    bExecuting = false;

    bLastSkipped = false;
    bLastTimedOut = result.status == IoResult::Status::TimedOut;
    bLastAnswered = io != nullptr && result.ok();
    bLastFailed = !result.ok();
    if (!result.ok()) {
        sLastError = result.error;
        sReply.clear();
        finish(result.error, true);
        return {};
    }
    sLastError.clear();
    finish({}, false);
    return query && sConnectMethod == u"GPIB" ? sReply : QString();
}

void clsQTV5710::logLine(const QString& kind, const QString& command, const QString& text)
{
    const Clock& clock = clock_ ? *clock_ : fallbackClock();
    ExecLog += kind + QStringLiteral(": [") + command + QStringLiteral("]") +
               TimeText::timeOfDay(clock.now().time()) + u' ' + text + QStringLiteral("\r\n");
}

QString clsQTV5710::misfit(const QString& command, const QByteArray& reply) const
{
    const QString body = decodeReply(reply.endsWith('\n') ? reply.left(reply.size() - 1) : reply).trimmed();
    if (command == u"*IDN?")
        return {};
    // A function code is shown as it came, whatever characters it has; only an empty one says
    // nothing.
    if (command == u":CONF:FUNC?")
        return body.isEmpty() ? QStringLiteral("empty") : QString();
    if (command == u"SYST:ERR?") {
        static const QRegularExpression error(QStringLiteral("^ *[+-]?\\d+( *,.*)?$"));
        return error.match(body).hasMatch() ? QString() : QStringLiteral("no error code");
    }
    if (!isValueQuery(command))
        return isPlainNumberReply(body) ? QString() : QStringLiteral("not one number");
    const QStringList parts = body.split(u',');
    // A dual reading is the secondary value, a comma, the primary; a function with one value
    // has no comma (one bit flip of "." on the line gives "1,5126").
    // The frequency display was asked for even when its read-back has not come yet.
    const bool dual = command == u":READ?" && (!sUnitSecond.isEmpty() || !functionKnown_ ||
                                               expectedFunctionCode().startsWith(u"Hz+"));
    if (parts.size() > (dual ? 2 : 1))
        return QStringLiteral("comma where the function has one value");
    QString why;
    if (parts.size() == 2 && !ReadingText::parse(parts[0], sUnitSecond, &why))
        return QStringLiteral("secondary: ") + why;
    if (!ReadingText::parse(parts.constLast(), sUnitPrimary, &why))
        return why;
    return {};
}

bool clsQTV5710::SendRaw(const QString& command, QString* reply, QString* error)
{
    sCommand = command;
    bRaw_ = true;
    ExecuteCommand(sCommand);
    bRaw_ = false;
    if (bLastSkipped) {
        *error =
            Ready ? QStringLiteral("busy: another command is on its way") : QStringLiteral("not connected");
        return false;
    }
    if (!bLastAnswered) {
        *error = sLastError.isEmpty() ? QStringLiteral("no connection") : sLastError;
        return false;
    }
    QString text = command.contains(u'?') ? sReply : QString();
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    *reply = text;
    return true;
}

// ---- notifications ----

void clsQTV5710::CWGPIB1_Notify()
{
    if (!CWGPIB1)
        return;
    const IoResult result = CWGPIB1->read();
    if (result.ok())
        sReply = decodeReply(result.data);
    else if (showSystemError)
        showSystemError(QStringLiteral("SYSTEM ERROR :") + result.error);
}

void clsQTV5710::CWSerial1_Notify()
{
    if (!CWSerial1)
        return;
    const IoResult result = CWSerial1->read();
    if (result.ok())
        sReply = decodeReply(result.data);
    else if (showSystemError)
        showSystemError(QStringLiteral("SYSTEM ERROR :") + result.error);
}

void clsQTV5710::CWSerial1_DataReceived(int count, const QByteArray& data)
{
    Q_UNUSED(count);
    sReply = decodeReply(data);
    bExecuting = false;
}

// ---- measurement configuration ----

namespace {
struct FunctionCode {
    const char16_t* code;
    const char16_t* name;
    const char16_t* primary;
    const char16_t* secondary;
};

constexpr FunctionCode kFunctions[] = {
    {u"DCV", u"DC Voltage", u"Voltage", u""},
    {u"ACV", u"AC Voltage", u"Voltage", u""},
    {u"AC+DCV", u"AC+DC Voltage", u"Voltage", u""},
    {u"ACV + Frequence", u"ACV + Frequence", u"Voltage", u"Frequence"},
    {u"Hz+ACV", u"ACV + Frequence", u"Voltage", u"Frequence"},
    {u"DCA", u"DC Current", u"Current", u""},
    {u"ACA", u"AC Current", u"Current", u""},
    {u"AC+DCA", u"AC+DC Current", u"Current", u""},
    {u"Hz+ACA", u"ACA + Frequence", u"Current", u"Frequence"},
    {u"OHM", u"Resitance", u"Resitance", u""},
    {u"CAPACITANCE", u"Capacitance", u"Capacitance", u""},
    {u"DIODE", u"Diode", u"Diode", u""},
    {u"CONT", u"Continuity", u"Continuity", u""},
    {u"RIPPLE", u"Ripple", u"", u""},
};

QString unitOf(const QString& quantity)
{
    static const struct {
        const char16_t* quantity;
        const char16_t* unit;
    } units[] = {{u"Voltage", u"V"},       {u"Current", u"mA"},     {u"Resitance", u"kohm"},
                 {u"Frequence", u"kHz"},   {u"Capacitance", u"nF"}, {u"Diode", u"V"},
                 {u"Continuity", u"kohm"}, {u"dBm", u"dBm"}};
    for (const auto& entry : units) {
        if (quantity == QStringView(entry.quantity))
            return QString::fromUtf16(entry.unit);
    }
    return {};
}
} // namespace

#define QTV_FUNCTION_COMMAND(member, text)                                                                   \
    void clsQTV5710::member(double range)                                                                    \
    {                                                                                                        \
        sCommand = QStringLiteral(text) + plainNumber(range);                                                \
        ExecuteCommand(sCommand);                                                                            \
        Func();                                                                                              \
        modesAfterFunction();                                                                                \
    }

QTV_FUNCTION_COMMAND(setVoltageDC, ":CONF:VOLT:DC ")
QTV_FUNCTION_COMMAND(setVoltageAC, ":CONF:VOLT:AC ")
QTV_FUNCTION_COMMAND(setVoltageACDC, ":CONF:VOLT:ACDC ")
QTV_FUNCTION_COMMAND(setVoltageDCAC, ":CONF:VOLT:DCAC ")
QTV_FUNCTION_COMMAND(setRipple, ":CONF:VOLT:RIP ")
QTV_FUNCTION_COMMAND(setCurrentDC, ":CONF:CURR:DC ")
QTV_FUNCTION_COMMAND(setCurrentAC, ":CONF:CURR:AC ")
QTV_FUNCTION_COMMAND(setCurrentACDC, ":CONF:CURR:ACDC ")
#undef QTV_FUNCTION_COMMAND

void clsQTV5710::setResitance(double range)
{
    send(QStringLiteral(":CONF:RES ") + plainNumber(range));
    modesAfterFunction();
}

void clsQTV5710::setCapacitance(double range)
{
    send(QStringLiteral(":CONF:CAP ") + plainNumber(range));
    modesAfterFunction();
}

void clsQTV5710::setDiode(double)
{
    send(QStringLiteral(":CONF:DIOD "));
    modesAfterFunction();
}

bool clsQTV5710::Continuity()
{
    send(QStringLiteral(":CONF:CONT"));
    modesAfterFunction();
    return true;
}

void clsQTV5710::setAuto(bool bVal)
{
    send(QStringLiteral(":CONF:AUTO ") + stateArgument(bVal));
}

bool clsQTV5710::Auto()
{
    send(QStringLiteral(":CONF:AUTO?"));
    return stateOf(sReply);
}

double clsQTV5710::Range()
{
    send(QStringLiteral(":CONF:RANG?"));
    dRange = TextRules::numericValue(sReply);
    return dRange;
}

QString clsQTV5710::Mode()
{
    send(QStringLiteral(":CONF:MOD?"));
    std::int16_t value = 0;
    if (!registerFromReply(sMode, 8, value))
        return QStringLiteral("False");
    static const char16_t* const names[] = {u"MIN", u"MAX", u"HOLD", u"AUTOHOLD", u"dBm", u"REL", u"COMP"};
    QString result;
    for (int bit = 0; bit < 7; ++bit) {
        if (hasBit(sMode, 8 - bit))
            result = QString::fromUtf16(names[bit]);
    }
    return result;
}

QString clsQTV5710::Func()
{
    send(QStringLiteral(":CONF:FUNC?"));
    QString trimmed = trimBlanks(sReply);
    // While the meter cannot be reached the reply would be an old one: the panel shows what was
    // chosen, which the meter is given when it answers again.
    if (bLastSkipped && !Ready) {
        const QString expected = expectedFunctionCode();
        if (!expected.isEmpty())
            trimmed = expected + u'\n';
    }
    if (trimmed.isEmpty())
        return {};
    const QString code = trimmed.left(trimmed.size() - 1);
    QString name = code;
    functionKnown_ = false;
    for (const FunctionCode& entry : kFunctions) {
        if (code == QStringView(entry.code)) {
            setUnitPrimary(QString::fromUtf16(entry.primary));
            setUnitSecond(QString::fromUtf16(entry.secondary));
            applyDbmUnit();
            functionKnown_ = true;
            name = QString::fromUtf16(entry.name);
            break;
        }
    }
    if (bLastAnswered)
        Q_EMIT functionRead(name);
    return name;
}

void clsQTV5710::applyDbmUnit()
{
    // dBm readings are levels, not volts: whatever stores or shows them names them so.
    if (dbmOn_ && sUnitPrimary == u"V")
        sUnitPrimary = QStringLiteral("dBm");
    else if (!dbmOn_ && sUnitPrimary == u"dBm")
        sUnitPrimary = QStringLiteral("V");
}

void clsQTV5710::modesAfterFunction()
{
    // A function change may end dBm on the meter: what it says then is what it holds, so the
    // dBm setting is no longer owed to it.
    if (!dbmOn_ || !Ready)
        return;
    if (readModes() && !dbmOn_)
        settings_.removeIf([](const std::pair<QString, QString>& e) { return e.first == u"CALC:SDBM:STAT"; });
}

bool clsQTV5710::readModes()
{
    send(QStringLiteral(":CONF:MOD?"));
    if (!bLastAnswered)
        return false;
    std::int16_t value = 0;
    if (!registerFromReply(sMode, 8, value))
        return false;
    QString capture;
    if (value & (1 << 1))
        capture = QStringLiteral("MAX");
    else if (value & (1 << 0))
        capture = QStringLiteral("MIN");
    else if (value & (1 << 3))
        capture = QStringLiteral("AutoHold");
    else if (value & (1 << 2))
        capture = QStringLiteral("HOLD");
    dbmOn_ = (value & (1 << 4)) != 0;
    applyDbmUnit();
    Q_EMIT modesRead(capture, dbmOn_, (value & (1 << 5)) != 0, (value & (1 << 6)) != 0);
    return true;
}

bool clsQTV5710::changesFunction(const QString& command)
{
    // Each part of a compound message counts.
    for (const QString& part : command.split(u';')) {
        QString header = part.trimmed().section(u' ', 0, 0).toUpper();
        if (header.contains(u'?'))
            continue;
        if (header.startsWith(u':'))
            header.remove(0, 1);
        if (header.startsWith(u"CONF") || header.startsWith(u"PRES") || header == u"*RST")
            return true;
    }
    return false;
}

void clsQTV5710::setUnitPrimary(const QString& sFunction)
{
    sUnitPrimary = unitOf(sFunction);
}

void clsQTV5710::setUnitSecond(const QString& sFunction)
{
    sUnitSecond = unitOf(sFunction);
}

// ---- readings and math ----

QString clsQTV5710::ValueBoth()
{
    send(QStringLiteral(":READ?"));
    return sReply;
}

QString clsQTV5710::ValuePrimary()
{
    send(QStringLiteral(":READ?"));
    bool failed = !bLastAnswered;
    QString result;
    if (bLastAnswered || bLastSkipped) {
        // An answered reply (or, for a skipped query, the previous one) is parsed as it stands.
        const qsizetype comma = sReply.indexOf(u',');
        if (comma >= 0) {
            result = sReply.mid(comma + 1);
            sValueSecond = trimBlanks(sReply.left(comma));
        } else {
            send(QStringLiteral(":VALUE?"));
            failed = failed || !bLastAnswered;
            result = sReply;
            sValueSecond = QStringLiteral("NONE");
        }
    } else {
        // The ":READ?" failed: no second query, no reading.
        sValueSecond = QStringLiteral("NONE");
    }
    if (result.trimmed().isEmpty())
        failed = true;
    // A reading with a unit is handed on in the function's unit ("1.2345 mV" as 0.0012345 V);
    // one without keeps the meter's digits. The transport let through only readings that parse.
    if (!failed) {
        if (auto value = ReadingText::parse(replyBody(result), sUnitPrimary)) {
            if (value->hadUnit)
                result = ReadingText::normalized(replyBody(result), sUnitPrimary).value_or(result);
        } else {
            failed = true;
        }
        if (!sValueSecond.contains(u"NONE")) {
            if (auto second = ReadingText::normalized(sValueSecond, sUnitSecond))
                sValueSecond = *second;
        }
    }
    bLastReadingFailed = failed;
    return result;
}

QString clsQTV5710::ValueSecond()
{
    if (sValueSecond.contains(u"NONE")) {
        sValueSecond.clear();
        return {};
    }
    return sValueSecond;
}

void clsQTV5710::SFR()
{
    send(QStringLiteral("CONF:SFR"));
}

bool clsQTV5710::LimitState()
{
    return stateQuery(QStringLiteral(":CALC:LIMI:STAT?"));
}

void clsQTV5710::setLimitState(bool on)
{
    send(QStringLiteral(":CALC:LIMI:STAT ") + stateArgument(on));
}

double clsQTV5710::LimitLower()
{
    return numberQuery(QStringLiteral(":CALC:LIM:LOW?"));
}

void clsQTV5710::setLimitLower(double value)
{
    send(QStringLiteral(":CALC:LIM:LOW ") + plainNumber(value));
}

double clsQTV5710::LimitUPPER()
{
    return numberQuery(QStringLiteral(":CALC:LIM:UPP?"));
}

void clsQTV5710::setLimitUPPER(double value)
{
    send(QStringLiteral(":CALC:LIM:UPP ") + plainNumber(value));
}

QString clsQTV5710::LimitFAIL()
{
    send(QStringLiteral(":CALC:LIM:FAIL?"));
    const std::optional<double> code = codeOf(sReply);
    if (code == 0.0)
        return QStringLiteral("low");
    if (code == 1.0)
        return QStringLiteral("pass");
    if (code == 2.0)
        return QStringLiteral("high");
    return {};
}

void clsQTV5710::setMaxMode(bool on)
{
    send(QStringLiteral(":CALC:MAX ") + stateArgument(on));
}

bool clsQTV5710::MaxMode()
{
    return stateQuery(QStringLiteral(":CALC:MAX?"));
}

void clsQTV5710::setMinMode(bool on)
{
    send(QStringLiteral(":CALC:MIN ") + stateArgument(on));
}

bool clsQTV5710::MinMode()
{
    return stateQuery(QStringLiteral(":CALC:MIN?"));
}

bool clsQTV5710::RelState()
{
    return stateQuery(QStringLiteral(":CALC:REL:STAT?"));
}

void clsQTV5710::setRelState(bool on)
{
    send(QStringLiteral(":CALC:REL:STAT ") + stateArgument(on));
}

double clsQTV5710::RelData()
{
    return numberQuery(QStringLiteral(":CALC:REL:DAT?"));
}

void clsQTV5710::setRelData(double value)
{
    send(QStringLiteral(":CALC:REL:DAT ") + plainNumber(value));
}

bool clsQTV5710::SDBMState()
{
    return stateQuery(QStringLiteral(":CALC:SDBM:STAT?"));
}

void clsQTV5710::setSDBMState(bool on)
{
    send(QStringLiteral(":CALC:SDBM:STAT ") + stateArgument(on));
    if (!bLastFailed) {
        dbmOn_ = on;
        applyDbmUnit();
    }
}

std::int16_t clsQTV5710::SDBMRef()
{
    send(QStringLiteral(":CALC:SDBM:REF?"));
    // A reference beyond 16 bits is no impedance the meter offers: read it as none.
    return TextRules::roundHalfEven16(TextRules::numericValue(sReply)).value_or(0);
}

void clsQTV5710::setSDBMRef(std::int16_t ohms)
{
    send(QStringLiteral(":CALC:SDBM:REF ") + QString::number(ohms));
}

bool clsQTV5710::Hold()
{
    return stateQuery(QStringLiteral(":CALC:HOLD?"));
}

void clsQTV5710::setHold(bool on)
{
    send(QStringLiteral(":CALC:HOLD ") + stateArgument(on));
}

void clsQTV5710::setAutoHold(bool)
{
    send(QStringLiteral(":CALC:HOLD 2"));
}

void clsQTV5710::PreSet()
{
    send(QStringLiteral("PRES"));
}

// ---- status registers ----

bool clsQTV5710::registerFromReply(QString& field, int width, std::int16_t& value)
{
    const double number = TextRules::numericValue(sReply);
    const auto rounded = TextRules::roundHalfEven16(number);
    QString digits;
    if (rounded) {
        value = *rounded;
        digits = ModQTV5170::ToBinaryString(value);
    } else {
        // A 16-bit register with its top bit set (32768 to 65535) is still a valid pattern: keep
        // its bits, and return it as the signed value of the same bits.
        const auto wide = TextRules::roundHalfEven32(number);
        if (width != 16 || !wide || *wide < 32768 || *wide > 65535)
            return false;
        value = static_cast<std::int16_t>(static_cast<std::uint16_t>(*wide));
        digits = QString::number(*wide, 2);
    }
    field = (QStringLiteral("00000000000000000") + digits).right(width);
    return true;
}

std::int16_t clsQTV5710::QuestionCondition()
{
    send(QStringLiteral("STAT:QUES:COND?"));
    std::int16_t value = 0;
    return registerFromReply(sQuestContent, 16, value) ? value : 0;
}

std::int16_t clsQTV5710::QuestionEvent()
{
    send(QStringLiteral("STAT:QUES:EVEN?"));
    std::int16_t value = 0;
    return registerFromReply(sQuestContent, 16, value) ? value : 0;
}

std::int16_t clsQTV5710::StautsByteReg()
{
    send(QStringLiteral("*STB?"));
    std::int16_t value = 0;
    return registerFromReply(sSBRContent, 8, value) ? value : 0;
}

std::int16_t clsQTV5710::StandardEventStatusReg()
{
    send(QStringLiteral("*SRE?"));
    std::int16_t value = 0;
    return registerFromReply(sSESRContent, 8, value) ? value : 0;
}

void clsQTV5710::setStandardEventStatusReg(std::int16_t mask)
{
    send(QStringLiteral("*ESE ") + QString::number(mask));
}

bool clsQTV5710::QCondLimitTestFailHi() const
{
    return hasBit(sQuestContent, 4);
}
bool clsQTV5710::QCondLimitTestFailLo() const
{
    return hasBit(sQuestContent, 5);
}
bool clsQTV5710::QCondCapacitanceOverload() const
{
    return hasBit(sQuestContent, 6);
}
bool clsQTV5710::QCondOhmOverload() const
{
    return hasBit(sQuestContent, 7);
}
bool clsQTV5710::QCondFrequencyNullSense() const
{
    return hasBit(sQuestContent, 11);
}
bool clsQTV5710::QCondCurrentOverload() const
{
    return hasBit(sQuestContent, 15);
}
bool clsQTV5710::QCondVoltageOverload() const
{
    return hasBit(sQuestContent, 16);
}
bool clsQTV5710::SBR_OPER() const
{
    return hasBit(sSBRContent, 1);
}
bool clsQTV5710::SBR_RQS_MSS() const
{
    return hasBit(sSBRContent, 2);
}
bool clsQTV5710::SBR_ESB() const
{
    return hasBit(sSBRContent, 3);
}
bool clsQTV5710::SBR_MAV() const
{
    return hasBit(sSBRContent, 4);
}
bool clsQTV5710::SBR_QUES() const
{
    return hasBit(sSBRContent, 5);
}
bool clsQTV5710::SBR_E_E() const
{
    return hasBit(sSBRContent, 6);
}
bool clsQTV5710::SESR_URQ() const
{
    return hasBit(sSESRContent, 2);
}
bool clsQTV5710::SESR_CME() const
{
    return hasBit(sSESRContent, 3);
}
bool clsQTV5710::SESR_EXE() const
{
    return hasBit(sSESRContent, 4);
}
bool clsQTV5710::SESR_DDE() const
{
    return hasBit(sSESRContent, 5);
}
bool clsQTV5710::SESR_QYE() const
{
    return hasBit(sSESRContent, 6);
}
bool clsQTV5710::SESR_OPC() const
{
    return hasBit(sSESRContent, 8);
}
bool clsQTV5710::SESR_PON() const
{
    return bPowerOn;
}

bool clsQTV5710::SystemError()
{
    send(QStringLiteral("SYST:ERR?"));
    // '+0,"No error"' and "0" alike: the code, not the text, says whether there is an error.
    return codeOf(sReply) != 0.0;
}

void clsQTV5710::setOperationComplete(bool)
{
    send(QStringLiteral("*OPC"));
}

bool clsQTV5710::OperationComplete()
{
    send(QStringLiteral("*OPC?"));
    const std::optional<double> code = codeOf(sReply);
    return code && *code != 0.0;
}

namespace ModQTV5170 {

QString ToBinaryString(std::int16_t value)
{
    // Parity digits from the lowest bit up; halving rounds toward minus infinity, so a negative
    // value stops after its last digit.
    int v = value;
    QString digits = (v % 2 != 0) ? QStringLiteral("1") : QStringLiteral("0");
    v = v >> 1;
    while (v > 1) {
        digits.prepend((v % 2 != 0) ? u'1' : u'0');
        v = v >> 1;
    }
    if (v > 0)
        digits.prepend(u'1');
    return digits;
}

} // namespace ModQTV5170
