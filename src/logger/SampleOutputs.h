#pragma once

#include "records/data/TraceStore.h"

#include <QFile>
#include <QString>

#include <memory>

// The stored samples as they are taken, one line each, flushed at once so that a reader at the
// other end of a pipe (or tail -f) sees every sample when it is stored: CSV with the columns of
// the trace export, or JSON Lines.
class SampleOutput {
public:
    enum class Format { Csv, JsonLines };

    // "-" is standard output. False, with the reason in *why, when the file cannot be written.
    bool open(Format format, const QString& path, QString* why);
    bool isOpen() const { return file_ && file_->isOpen(); }
    // False once a line could not be written.
    bool write(const StoredSample& sample);
    void close();

    // One line without its terminator.
    static QByteArray csvLine(const StoredSample& sample);
    // JSON Lines: "time" in ISO 8601 with the UTC offset, "value" and "second" numbers in the
    // function's unit, or null with "overload" / "secondOverload" "+OL" or "-OL".
    static QByteArray jsonLine(const StoredSample& sample);
    static QByteArray jsonLine(const TraceRowView& row);
    // A stored local time ("2027/01/02 05:23:42") as "2027-01-02T05:23:42+09:00" in this
    // process's zone; a text that is no such time stays as it is.
    static QString isoTime(const QString& recTime);

private:
    Format format_ = Format::Csv;
    std::unique_ptr<QFile> file_;
};
