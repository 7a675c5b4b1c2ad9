#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QProcessEnvironment>
#include <QString>

#include <optional>
#include <vector>

// [Alarms] of QTV-5170.ini: when a bench needs a person, and how the person is told.
struct AlarmConfig {
    int limitReadings = 0;            // LimitReadings: over the upper or under the lower limit this many
                                      // readings in a row; 0: off
    std::optional<double> upperLimit; // UpperLimit, LowerLimit: the limits when the program has
    std::optional<double> lowerLimit; // none accepted (the logger); the panel's accepted ones win
    int deadSeconds = 0;              // DeadSeconds: the meter DEAD for longer than this; 0: off
    bool notStored = true;            // NotStored: a reading could not be stored
    QString command;                  // Command: a program and its arguments, run without a shell
    int commandTimeoutSec = 30;       // CommandTimeout
    bool desktop = true;              // Desktop: a desktop notification (window program only)

    bool anyRule() const { return limitReadings > 0 || deadSeconds > 0 || notStored; }
    static AlarmConfig load(const QString& iniPath);
    bool save(const QString& iniPath) const;
};

// One alarm raised, or its clearing.
struct AlarmEvent {
    enum class Kind { OverLimit, UnderLimit, Dead, NotStored };
    Kind kind = Kind::OverLimit;
    bool raised = true;
    QDateTime time;
    QString value; // the reading ("5.2", "OL"), empty for the others
    QString unit;
    QString limit; // the limit crossed
    qint64 seqNo = -1;
    QString detail; // why storing failed; how long DEAD

    // "OVER_LIMIT", "UNDER_LIMIT", "DEAD", "NOT_STORED"
    QString name() const;
    // One line a person reads: "Over the upper limit: 5.2 V > 5 V for 3 readings".
    QString text() const;
    // QTV5170_ALARM, QTV5170_STATE, QTV5170_VALUE, ... for the alarm command.
    QProcessEnvironment environment(const QString& station) const;
    QByteArray json(const QString& station) const;
};

Q_DECLARE_METATYPE(AlarmEvent)

// The rules, without a clock or an output of their own: the owner feeds it what happened and
// passes on what it returns. Each alarm is raised once per episode and cleared when it ends.
class AlarmMonitor {
public:
    explicit AlarmMonitor(AlarmConfig config = {});

    // A stored reading (overload as +/-9.9E+37) with the limits in force (the accepted ones, or
    // the config's when none is given).
    std::vector<AlarmEvent> reading(double value, const QString& valueText, const QString& unit, qint64 seqNo,
                                    const QDateTime& when, std::optional<double> upper = {},
                                    std::optional<double> lower = {});
    // The link's state at monotonic second `now`; call it at least once a second while DEAD.
    std::vector<AlarmEvent> link(bool live, double now, const QDateTime& when);
    // Whether the last reading could not be stored.
    std::vector<AlarmEvent> storing(bool failed, const QString& why, const QDateTime& when);

    const AlarmConfig& config() const { return config_; }

private:
    AlarmConfig config_;
    int overRun_ = 0;
    int underRun_ = 0;
    bool overRaised_ = false;
    bool underRaised_ = false;
    std::optional<double> downSince_;
    bool deadRaised_ = false;
    bool storeRaised_ = false;
};
