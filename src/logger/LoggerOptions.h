#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The logger's command line, checked: what to connect to, what to measure, how long, where the
// samples go.
struct LoggerOptions {
    enum class Link { Stored, Rs232, Gpib, Demo };

    QString appFolder; // empty: the program's own application folder
    Link link = Link::Stored;
    int comPort = 0;                   // --rs232: serial port number 1 to 4 of QTV-5170.ini's port table
    int gpibAddress = 0;               // --gpib: primary address 0 to 30
    QString function;                  // --function as given; empty: the stored function
    QString range;                     // --range as given; empty: the stored range of the function
    std::optional<int> interval;       // --interval: store every Nth one-second reading
    std::optional<double> duration;    // --duration, seconds
    std::optional<qint64> samples;     // --samples
    std::optional<QString> saveRecord; // --save-record MEMO
    QString csv;                       // "-" standard output
    QString jsonl;                     // "-" standard output
    QString mqtt;                      // --mqtt HOST[:PORT]; empty: [MQTT] of QTV-5170.ini
    bool quiet = false;
    // Instead of a run: the saved records of the chosen store (local file or records server).
    bool listRecords = false;           // --list-records, as CSV on standard output
    std::optional<qint64> exportRecord; // --export-record N, to the --csv or --jsonl file

    bool recordsTask() const { return listRecords || exportRecord.has_value(); }
};

namespace LoggerCommandLine {

// Exit codes of the program.
enum Exit : int {
    Done = 0,
    FolderUnusable = 1, // the application folder cannot be made, written or is in use
    MeterSilent = 2,
    DatabaseFailed = 3,
    BadArguments = 4,
};

struct Parsed {
    enum class Action { Run, Help, Version, Error } action = Action::Error;
    LoggerOptions options;
    QString text; // the help or version text, or the message naming the bad argument
};

// Parses the arguments (the program name first). Never prints and never ends the process.
Parsed parse(const QStringList& arguments);

} // namespace LoggerCommandLine
