#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <utility>

class Clock;
class MeterIo;

// The instrument driver: the only code that talks to the meter. Every command passes through
// ExecuteCommand, which sends it, reads the reply of a query and logs a start and a stop line.
// Read properties are member functions of their name; write properties are setName(value).
class clsQTV5710 : public QObject {
    Q_OBJECT

public:
    explicit clsQTV5710(QObject* parent = nullptr);
    ~clsQTV5710() override;

    // ---- public fields ----
    QString sUnitPrimary;
    QString sUnitSecond;
    double dRange = 0.0;
    QString sMode;
    QString sQuestContent;
    QString sSESRContent;
    QString sSBRContent;
    bool Ready = false;
    bool bExecuting = false;
    QString ExecLog;

    // The two I/O objects, handed over by the front panel's load step; not owned.
    MeterIo* CWGPIB1 = nullptr;
    MeterIo* CWSerial1 = nullptr;

    // Sets both I/O objects and connects their notifications to the handlers below. Either may be
    // nullptr; a connection step through a missing object fails.
    void setIoObjects(MeterIo* gpib, MeterIo* serial);
    // Closes both I/O objects (a GPIB meter goes back to local) and leaves the driver not ready.
    void closeConnection();

    // The wall clock of the log lines; tests may set their own.
    void setClock(const Clock* clock);

    // ---- connection and identification ----
    void setConnectMethod(const QString& sVar); // "GPIB", "RS232" or "SAME"
    QString connectMethod() const { return sConnectMethod; }
    // The system's reason when the last connection step failed (empty after a good one), for the
    // callers' messages.
    QString connectError() const { return sConnectError; }
    QString IDN();
    // Sends again the function, range and math settings asked of the meter so far, in the order
    // they were last asked: a meter switched off and on comes back in its power-on state. A
    // preset forgets them.
    void resendSettings();

    // What restoreIfLost found and did.
    enum class Restore {
        None,     // nothing was owed to the meter
        Pending,  // the settings asked while it did not answer were sent, in order
        PowerOn,  // it reported power-on: every setting went again
        ReadBack, // its function or math read back unlike the panel's: every setting went again
    };
    // Puts the panel's settings back only when the meter lost them: on its own power-on evidence
    // (the PON bit of its event status register) or, with readBack, a function or math mode that
    // reads back unlike what was set. A mere glitch resends nothing, so the meter's MAX/MIN/HOLD
    // capture goes on. Settings asked while the link was down are sent in order in any case. The
    // connection step runs it with readBack; a run's tick without it (one "*ESR?").
    Restore restoreIfLost(bool readBack);
    // What the last connection step's restoreIfLost did.
    Restore lastRestore() const { return lastRestore_; }
    // The settings asked while the meter could not be reached, still owed to it, in order.
    QStringList pendingSettings() const { return pending_; }
    // Lets the meter go back to its front panel (GPIB: local), keeping the connection.
    void goToLocal();
    // The settings commands resendSettings would send.
    QStringList settingsToResend() const;
    // The last identity the meter gave (empty until IDN() was answered), kept with saved records.
    QString lastIdentity() const { return sIdentity; }
    // What a saved record names as its meter: the identity, asked once ("*IDN?") when it is not
    // known yet and the meter is ready; else the connection kind.
    QString identityForRecord();

    // Whether the last command sent failed (time-out, transport error, a reply that cannot answer
    // its query). A skipped command leaves it unchanged. The sampling run refuses to store a
    // reading when it is set.
    bool lastCommandFailed() const { return bLastFailed; }
    // Whether the last ValuePrimary failed (its ":READ?" or its ":VALUE?", or it gave a blank
    // text). A skipped ":READ?" counts as failed too: the reading would only repeat an old reply.
    bool lastReadingFailed() const { return bLastReadingFailed; }
    // Whether the last command was sent and, for a query, answered by the meter: false after a
    // skipped one too, whose reply would be an earlier query's.
    bool lastAnswered() const { return bLastAnswered; }
    // Whether the last command sent had no reply within the time-out (a silent meter, as opposed
    // to a garbled reply, which still tells that it is there).
    bool lastTimedOut() const { return bLastTimedOut; }
    // The I/O object's reason for the last failed command (empty when it succeeded).
    QString lastError() const { return sLastError; }

    // ---- measurement configuration ----
    void setVoltageDC(double range = 0);
    void setVoltageAC(double range = 0);
    void setVoltageACDC(double range = 0);
    void setVoltageDCAC(double range = 0);
    void setRipple(double range = 0);
    void setCurrentDC(double range = 0);
    void setCurrentAC(double range = 0);
    void setCurrentACDC(double range = 0);
    void setResitance(double range = 0);
    void setCapacitance(double range = 0);
    void setDiode(double ignored = 0);
    bool Continuity();
    void setAuto(bool bVal);
    bool Auto();
    double Range();
    QString Mode();
    QString Func();
    void setUnitPrimary(const QString& sFunction);
    void setUnitSecond(const QString& sFunction);

    // ---- readings and math ----
    QString ValueBoth();
    QString ValuePrimary();
    QString ValueSecond();
    void SFR();
    bool LimitState();
    void setLimitState(bool on);
    double LimitLower();
    void setLimitLower(double value);
    double LimitUPPER();
    void setLimitUPPER(double value);
    QString LimitFAIL();
    void setMaxMode(bool on);
    bool MaxMode();
    void setMinMode(bool on);
    bool MinMode();
    bool RelState();
    void setRelState(bool on);
    double RelData();
    void setRelData(double value);
    bool SDBMState();
    void setSDBMState(bool on);
    std::int16_t SDBMRef();
    void setSDBMRef(std::int16_t ohms);
    bool Hold();
    void setHold(bool on);
    void setAutoHold(bool ignored = true);
    void PreSet();

    // ---- status registers ----
    std::int16_t QuestionCondition();
    std::int16_t QuestionEvent();
    std::int16_t StautsByteReg();
    std::int16_t StandardEventStatusReg();
    // Sends "*ESE" with the given enable mask.
    void setStandardEventStatusReg(std::int16_t mask);
    bool QCondLimitTestFailHi() const;
    bool QCondLimitTestFailLo() const;
    bool QCondCapacitanceOverload() const;
    bool QCondOhmOverload() const;
    bool QCondFrequencyNullSense() const;
    bool QCondCurrentOverload() const;
    bool QCondVoltageOverload() const;
    bool SBR_OPER() const;
    bool SBR_RQS_MSS() const;
    bool SBR_ESB() const;
    bool SBR_MAV() const;
    bool SBR_QUES() const;
    bool SBR_E_E() const;
    bool SESR_URQ() const;
    bool SESR_CME() const;
    bool SESR_EXE() const;
    bool SESR_DDE() const;
    bool SESR_QYE() const;
    bool SESR_OPC() const;
    // A command typed by the user, sent as it stands through ExecuteCommand, so it is logged like
    // every other. A query's reply comes back in reply whatever its form; false when the command
    // was not sent or not answered (error says why).
    bool SendRaw(const QString& command, QString* reply, QString* error);
    // True only when the last connection step configured its I/O object and the meter answered
    // its register query.
    bool SESR_PON() const;
    bool SystemError();
    void setOperationComplete(bool ignored = true);
    bool OperationComplete();

Q_SIGNALS:
    // What the meter reported, read back outside the caller's own request (after a restore, a
    // command from the console) as well as after it: the panel shows the meter's state, not a
    // guess. name is what Func returns; capture is "", "HOLD", "AutoHold", "MAX" or "MIN".
    void functionRead(const QString& name);
    void modesRead(const QString& capture, bool dbm, bool rel, bool comp);

public:
    // Reads the math-mode register and reports it through modesRead; false when it was not
    // answered. The dBm unit follows it.
    bool readModes();
    // Whether a command changes what the meter measures (function, range, preset): the console
    // refuses these during a run and reads the meter back after one.
    static bool changesFunction(const QString& command);

    // ---- notifications of the I/O objects ----
    // The message box of a failed notification read goes through this (tests capture it).
    std::function<void(const QString&)> showSystemError;
public Q_SLOTS:
    void CWGPIB1_Notify();
    void CWSerial1_Notify();
    void CWSerial1_DataReceived(int count, const QByteArray& data);

private:
    QString ExecuteCommand(QString& command);
    // The command through sCommand and ExecuteCommand; the queries then read the reply as a
    // state ("1" only) or as its numeric value.
    void send(const QString& command);
    bool stateQuery(const QString& command);
    double numberQuery(const QString& command);
    MeterIo* activeIo() const;
    // Register text of width bits from sReply; false (field untouched) when the value cannot be
    // represented.
    bool registerFromReply(QString& field, int width, std::int16_t& value);

    // Why a reply cannot answer its query; empty when it can.
    QString misfit(const QString& command, const QByteArray& reply) const;
    void logLine(const QString& kind, const QString& command, const QString& text);
    // The function code the panel's settings ask for ("DCV", "Hz+ACV"); empty when none was set.
    QString expectedFunctionCode() const;
    // The math-mode register bits the panel's settings ask for, and which of them were set at all.
    std::pair<int, int> expectedModes() const;
    void applyDbmUnit();
    void modesAfterFunction();

    QString sCommand;
    QString sConnectMethod;
    QString sReply;
    QString sIdentity;
    QString sValueSecond;
    bool bLastFailed = false;
    bool bLastReadingFailed = false;
    bool bPowerOn = false;
    bool bLastAnswered = false; // the last command was sent and, for a query, answered
    bool bLastTimedOut = false; // the last command sent timed out
    bool bLastSkipped = false;  // the last command was not sent (not ready or busy)
    bool bRaw_ = false;         // SendRaw: any reply is the reply
    QString sLastError;
    QString sConnectError;
    const Clock* clock_ = nullptr;
    // One entry per setting (the command's header), the last command that set it.
    QList<std::pair<QString, QString>> settings_;
    bool resending_ = false;
    void rememberSetting(const QString& command);
    QStringList pending_;        // settings asked while not ready, in order
    bool functionKnown_ = false; // the last function read back was one of the table's
    bool dbmOn_ = false;         // the meter's dBm mode as last set or read
    bool powerOnSeen_ = false;   // the connection step's register showed power-on
    Restore lastRestore_ = Restore::None;
};

namespace ModQTV5170 {
// A 16-bit integer as base-2 digits without leading zeros.
QString ToBinaryString(std::int16_t value);
} // namespace ModQTV5170
