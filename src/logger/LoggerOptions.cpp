/*
 * Turns the logger's command line into a Parsed value: an action, the checked options, and a text
 * that is either the output to show or the one-line reason for a refusal. Qt's parser first splits
 * the arguments into options and values; the code then tests them in a fixed order and returns at
 * the first problem, so a user sees one message at a time. Nothing here prints, exits, opens a
 * file or contacts a meter. The options are complete only when the action is Run, since values are
 * stored as the checks proceed and a refusal can leave them half filled.
 */
#include "logger/LoggerOptions.h"

#include "logger/MeterFunctions.h"
#include "telemetry/MqttConfig.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cmath>

namespace LoggerCommandLine {

namespace {

// Appended to Qt's generated help. The raw string starts with a line break, which sets it off from
// the option list, and it holds a non-ASCII character (Ω), so it has to be read as UTF-8. The
// ranges and exit codes are plain text that no code here checks, so a change to either must be
// repeated by hand.
const char* const kMore = R"(
Functions (--function), by key caption or name: DCV, ACV, ACDCV, "ACV Feq", Ripple, Diode,
  DCA, ACA, ACDCA, "ACA Feq", Ohm (Ω), Capacity, Continue; or cmdDCV, cmdACV ...
Ranges (--range), by value or caption: volts 0.5 5 50 500 1200, mA 0.5 5 50 500 2000 20000,
  kOhm 0.5 5 50 500 5000 20000, nF 5 50 500 5000 50000; 0 or Auto for auto.

Without --duration or --samples the run goes on until SIGTERM or SIGINT (Ctrl+C). Either
signal ends it cleanly: every sample taken is stored, --save-record is honoured and the meter is
returned to local; so does a reader that closes standard output (a pipe into head). An
unsaved working trace found at start is kept as a trace record first.

Saved records, without a run and without the window: --list-records prints the records of the
store QTV-5170.ini chooses (the local file or the records server) as CSV; --export-record N
writes record N with --csv FILE or --jsonl FILE (- for standard output). The working trace is
left as it is.

Exit codes:
  0  done
  1  the application folder cannot be used (or another program holds it), or a
     --csv/--jsonl file stopped taking writes during the run
  2  the meter did not answer at start
  3  the database could not be opened or written
  4  bad arguments (the message names the argument)

Examples:
  qtv5170-log --demo --duration 10 --csv -
  qtv5170-log --rs232 1 --function DCV --range 50 --duration 120 --csv run.csv
  qtv5170-log --gpib 4 --function Ohm --samples 100 --interval 5 --jsonl - --quiet
  qtv5170-log --duration 3600 --save-record "overnight drift" --app-folder /srv/qtv5170
  qtv5170-log --demo --mqtt broker.lab:1883    (watch: mosquitto_sub -h broker.lab -t 'qtv5170/#' -v)
  qtv5170-log --list-records
  qtv5170-log --export-record 12 --jsonl record12.jsonl
)";

// Builds the refusal for an option whose value is unusable: "--interval 0.5: a whole number of
// seconds, 1 to 86400".
QString bad(const QString& option, const QString& value, const QString& why)
{
    // The three texts go into one arg() call, which replaces all the markers in a single pass.
    // With chained calls, a "%3" typed by the user as part of the value would itself be replaced.
    return QStringLiteral("--%1 %2: %3").arg(option, value, why);
}

} // namespace

// Expects the program name as the first element, as QCoreApplication::arguments() gives it,
// because Qt's parser skips that element. Each early return before the help check or after the
// version check leaves the action as Parsed initialises it and puts the message in text.
Parsed parse(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Records the QTV-5170 multimeter's readings without a window: one reading a second "
                       "into the working trace of the application folder's database, as the window "
                       "program's run does, optionally also as CSV or JSON Lines."));
    // Help and version are ordinary options here, so the code below answers them through Parsed
    // and the caller decides where the text goes.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays this help, with examples and exit codes."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Displays version information."));
    // A third argument names the value the option takes, and parsing fails when that value is
    // missing. Options without one, such as demo and quiet, are plain switches.
    const QCommandLineOption folder(QStringLiteral("app-folder"),
                                    QStringLiteral("The application folder: operation file, QTV-5170.ini and "
                                                   "database (default: the window program's)."),
                                    QStringLiteral("dir"));
    const QCommandLineOption rs232(QStringLiteral("rs232"),
                                   QStringLiteral("Connect over serial port <n> (1 to 4) of QTV-5170.ini."),
                                   QStringLiteral("n"));
    const QCommandLineOption gpib(QStringLiteral("gpib"),
                                  QStringLiteral("Connect over GPIB to primary address <addr> (0 to 30)."),
                                  QStringLiteral("addr"));
    const QCommandLineOption demo(QStringLiteral("demo"),
                                  QStringLiteral("Use the built-in virtual meter. Default connection: the "
                                                 "stored settings."));
    const QCommandLineOption function(QStringLiteral("function"),
                                      QStringLiteral("The measuring function (default: the stored one)."),
                                      QStringLiteral("key"));
    const QCommandLineOption range(QStringLiteral("range"),
                                   QStringLiteral("The function's range (default: the stored one)."),
                                   QStringLiteral("range"));
    const QCommandLineOption interval(
        QStringLiteral("interval"),
        QStringLiteral("Store one reading every <seconds> (whole, 1 or more; default: the stored interval)."),
        QStringLiteral("seconds"));
    const QCommandLineOption duration(QStringLiteral("duration"),
                                      QStringLiteral("End the run after <seconds>."),
                                      QStringLiteral("seconds"));
    const QCommandLineOption samples(QStringLiteral("samples"),
                                     QStringLiteral("End the run after <n> stored samples."),
                                     QStringLiteral("n"));
    const QCommandLineOption saveRecord(
        QStringLiteral("save-record"),
        QStringLiteral("At the end, save the trace as a trace record with this memo."),
        QStringLiteral("memo"));
    const QCommandLineOption csv(QStringLiteral("csv"),
                                 QStringLiteral("Also write each stored sample as a CSV row to <file> (- for "
                                                "standard output), flushed at once."),
                                 QStringLiteral("file"));
    const QCommandLineOption jsonl(QStringLiteral("jsonl"),
                                   QStringLiteral("Also write each stored sample as a JSON line to <file> (- "
                                                  "for standard output), flushed at once."),
                                   QStringLiteral("file"));
    const QCommandLineOption mqtt(
        QStringLiteral("mqtt"),
        QStringLiteral("Also publish each stored sample, the status and the meter to the "
                       "MQTT broker at <host[:port]> (default port 1883; the other "
                       "[MQTT] settings of QTV-5170.ini apply)."),
        QStringLiteral("host[:port]"));
    const QCommandLineOption quiet(
        QStringLiteral("quiet"),
        QStringLiteral("No progress line and no notes on standard error; errors only."));
    const QCommandLineOption listRecords(
        QStringLiteral("list-records"),
        QStringLiteral(
            "Print the saved trace records (number, start, end, station, memo) as CSV, then end."));
    const QCommandLineOption exportRecord(
        QStringLiteral("export-record"),
        QStringLiteral("Write saved trace record <n> with --csv or --jsonl, then end."), QStringLiteral("n"));
    // An option missing from this list is unknown to the parser, even though it is declared above.
    // The help shows the options in this order.
    parser.addOptions({help, version, folder, rs232, gpib, demo, function, range, interval, duration, samples,
                       saveRecord, csv, jsonl, mqtt, quiet, listRecords, exportRecord});

    Parsed out;
    // parse() only reports failure, whereas process() would print the message and end the program
    // itself. An unknown option fails here, so it is reported even beside --help.
    if (!parser.parse(arguments)) {
        out.text = parser.errorText();
        return out;
    }
    // Help, then version, come before the value checks: "--help --gpib 99" shows the help and does
    // not complain about the address.
    if (parser.isSet(help)) {
        out.action = Parsed::Action::Help;
        out.text = parser.helpText() + QString::fromUtf8(kMore);
        return out;
    }
    if (parser.isSet(version)) {
        out.action = Parsed::Action::Version;
        out.text = QStringLiteral("qtv5170-log %1\n").arg(QCoreApplication::applicationVersion());
        return out;
    }
    if (!parser.positionalArguments().isEmpty()) {
        out.text = QStringLiteral("%1: unexpected argument").arg(parser.positionalArguments().constFirst());
        return out;
    }
    // An option given twice would leave which one counts to chance.
    for (const QString& name : parser.optionNames()) {
        // optionNames() holds one entry for each time an option was given, so "--csv a --csv b"
        // counts csv twice. The short and long forms of help and version would count as different
        // names, but both have returned by now.
        if (parser.optionNames().count(name) > 1) {
            out.text = QStringLiteral("--%1: given more than once").arg(name);
            return out;
        }
    }

    LoggerOptions& o = out.options;
    // value() is empty for an option that was not given, so an absent --app-folder arrives as an
    // empty string.
    o.appFolder = parser.value(folder);
    o.quiet = parser.isSet(quiet);
    // Each switch counts as 0 or 1: "--demo --gpib 4" gives 2 and is refused. With a sum of 0 the
    // link keeps its initial value.
    const int links = int(parser.isSet(rs232)) + int(parser.isSet(gpib)) + int(parser.isSet(demo));
    if (links > 1) {
        out.text = QStringLiteral("--rs232, --gpib and --demo: choose one connection");
        return out;
    }
    bool ok = false;
    if (parser.isSet(rs232)) {
        o.link = LoggerOptions::Link::Rs232;
        // toInt() sets ok afresh on each call, so the one flag serves all the numeric options.
        // Text such as "2x" clears it.
        o.comPort = parser.value(rs232).toInt(&ok);
        if (!ok || o.comPort < 1 || o.comPort > 4) {
            out.text =
                bad(rs232.names().constFirst(), parser.value(rs232), QStringLiteral("a port number 1 to 4"));
            return out;
        }
    } else if (parser.isSet(gpib)) {
        o.link = LoggerOptions::Link::Gpib;
        o.gpibAddress = parser.value(gpib).toInt(&ok);
        if (!ok || o.gpibAddress < 0 || o.gpibAddress > 30) {
            out.text =
                bad(gpib.names().constFirst(), parser.value(gpib), QStringLiteral("an address 0 to 30"));
            return out;
        }
    } else if (parser.isSet(demo)) {
        o.link = LoggerOptions::Link::Demo;
    }

    if (parser.isSet(function)) {
        // Kept as typed, not as the function that find() returned, so later users have to look it
        // up again.
        o.function = parser.value(function);
        if (!MeterFunctions::find(o.function)) {
            out.text = bad(function.names().constFirst(), o.function,
                           QStringLiteral("not a function of the front panel (see --help)"));
            return out;
        }
    }
    if (parser.isSet(range)) {
        // Only a blank range is refused here. Whether it suits the function is not checked, and
        // without --function this code does not know which function that is.
        o.range = parser.value(range);
        if (o.range.trimmed().isEmpty()) {
            out.text = bad(range.names().constFirst(), o.range, QStringLiteral("empty"));
            return out;
        }
    }
    if (parser.isSet(interval)) {
        // Read as a double, so "5.0" and "1e3" are accepted as 5 and 1000, while 2.5 differs from
        // its floor and is refused. NaN passes both range comparisons but is unequal to itself, so
        // the last test catches it.
        const double v = parser.value(interval).toDouble(&ok);
        if (!ok || v < 1 || v > 86400 || v != std::floor(v)) {
            out.text = bad(interval.names().constFirst(), parser.value(interval),
                           QStringLiteral("a whole number of seconds, 1 to 86400"));
            return out;
        }
        o.interval = int(v);
    }
    if (parser.isSet(duration) && parser.isSet(samples)) {
        out.text = QStringLiteral("--duration and --samples: choose one");
        return out;
    }
    if (parser.isSet(duration)) {
        // Fractions are allowed. Writing the test as !(v > 0) also refuses NaN, for which every
        // comparison is false. The limit of 2000000 s is 2000000000 ms, which still fits a 32-bit
        // signed millisecond count (2147483647).
        const double v = parser.value(duration).toDouble(&ok);
        // The end is one timer; longer runs go on until a signal.
        if (!ok || !(v > 0) || !std::isfinite(v) || v > 2e6) {
            out.text = bad(duration.names().constFirst(), parser.value(duration),
                           QStringLiteral("a number of seconds above 0, up to 2000000"));
            return out;
        }
        o.duration = v;
    }
    if (parser.isSet(samples)) {
        // Read as a 64-bit integer, so the count may exceed 2147483647, but "1e3" is refused here
        // although --interval takes it.
        const qint64 v = parser.value(samples).toLongLong(&ok);
        if (!ok || v < 1) {
            out.text = bad(samples.names().constFirst(), parser.value(samples),
                           QStringLiteral("a count of 1 or more"));
            return out;
        }
        o.samples = v;
    }
    if (parser.isSet(saveRecord))
        o.saveRecord = parser.value(saveRecord);
    o.csv = parser.value(csv);
    o.jsonl = parser.value(jsonl);
    for (const QCommandLineOption* file : {&csv, &jsonl}) {
        // An empty file name would later look the same as an option not given, and the output
        // would silently be missing. The message shows a pair of quotes in place of the empty
        // value.
        if (parser.isSet(*file) && parser.value(*file).isEmpty()) {
            out.text = bad(file->names().constFirst(), QStringLiteral("\"\""),
                           QStringLiteral("a file name, or - for standard output"));
            return out;
        }
    }
    o.listRecords = parser.isSet(listRecords);
    if (parser.isSet(exportRecord)) {
        const qint64 n = parser.value(exportRecord).toLongLong(&ok);
        if (!ok || n < 1) {
            out.text = bad(exportRecord.names().constFirst(), parser.value(exportRecord),
                           QStringLiteral("a record number, 1 or more"));
            return out;
        }
        o.exportRecord = n;
    }
    // Asked only after both records options are stored. The loop reports the first conflict in its
    // own order, not that of the command line. --app-folder and --quiet are left out of it and
    // stay allowed; --csv and --jsonl have their own rules below.
    if (o.recordsTask()) {
        // A records task runs nothing: a run's option beside it would be silently ignored.
        for (const QCommandLineOption* runOption :
             {&rs232, &gpib, &demo, &function, &range, &interval, &duration, &samples, &saveRecord, &mqtt}) {
            if (parser.isSet(*runOption)) {
                // Names --export-record whenever listRecords is false, so it relies on
                // recordsTask() being true for these two options alone.
                out.text = QStringLiteral("--%1: not with --%2")
                               .arg(runOption->names().constFirst(), o.listRecords
                                                                         ? listRecords.names().constFirst()
                                                                         : exportRecord.names().constFirst());
                return out;
            }
        }
        if (o.listRecords && (o.exportRecord || parser.isSet(csv) || parser.isSet(jsonl))) {
            out.text = QStringLiteral("--list-records: alone (it prints CSV on standard output)");
            return out;
        }
        // The two flags are equal when neither or both are given, so this one test demands exactly
        // one output.
        if (o.exportRecord && parser.isSet(csv) == parser.isSet(jsonl)) {
            out.text = QStringLiteral("--export-record: give one of --csv FILE and --jsonl FILE");
            return out;
        }
    }
    // Rows of both formats would mix in one stream. One of them on standard output and the other
    // in a file is fine.
    if (o.csv == QLatin1String("-") && o.jsonl == QLatin1String("-")) {
        out.text = QStringLiteral("--csv - and --jsonl -: only one of them can go to standard output");
        return out;
    }
    if (parser.isSet(mqtt)) {
        o.mqtt = parser.value(mqtt);
        // A throwaway config that only tests the text. The host and port it finds are dropped, and
        // o.mqtt carries the text as typed.
        MqttConfig check;
        if (!check.setBroker(o.mqtt)) {
            out.text = bad(mqtt.names().constFirst(), o.mqtt,
                           QStringLiteral("a host, or host:port with a port 1 to 65535"));
            return out;
        }
    }
    // Reached only when every check has passed. It covers the records tasks too, so the caller has
    // to ask recordsTask() before it starts a measuring run.
    out.action = Parsed::Action::Run;
    return out;
}

} // namespace LoggerCommandLine
