/*
 * Writes samples one line at a time, as CSV or JSON Lines, to a file or standard output. open()
 * chooses format and target and has to succeed first; until then, and after close(), write() just
 * returns false. Both formats are made from a TraceRowView, so a sample of the current run and a
 * row read from a saved record go through the same formatting code. The line makers and isoTime()
 * are static and need no open output.
 */
#include "logger/SampleOutputs.h"

#include "common/Overload.h"
#include "common/TextRules.h"
#include "records/data/CsvExport.h"
#include "records/data/SampleClassifier.h"

#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <cstdlib>

namespace {

// "3.21 V" -> number "3.21", unit "V".
void split(const QString& reading, QString& number, QString& unit)
{
    // Only the first space divides. A text without one is all number and has an empty unit, which
    // jsonLine() uses to recognise a missing second reading.
    const qsizetype space = reading.indexOf(QLatin1Char(' '));
    number = space < 0 ? reading : reading.left(space);
    unit = space < 0 ? QString() : reading.mid(space + 1).trimmed();
}

// A reading's number, or null with the overload named: a tool that computes never meets
// 9.9E+37, and a text that is no number (or none a double holds) is no value either.
void insertReading(QJsonObject& o, const QString& key, const QString& overloadKey, const QString& number)
{
    // Asked first, because an overload such as 9.9E+37 is also a finite number and would pass the
    // check further down.
    if (Overload::isOverload(number)) {
        o.insert(key, QJsonValue::Null);
        o.insert(overloadKey,
                 Overload::readingValue(number) < 0 ? QStringLiteral("-OL") : QStringLiteral("+OL"));
        return;
    }
    // A default QJsonValue is null, so the key is there even when the text is no number. The
    // overload key is written in each case too, so a reader can count on both.
    o.insert(key,
             TextRules::isFiniteNumber(number) ? QJsonValue(TextRules::numericValue(number)) : QJsonValue());
    o.insert(overloadKey, QJsonValue::Null);
}

} // namespace

// On failure file_ is reset, so isOpen() is false and the object can be opened again. why may be
// null.
bool SampleOutput::open(Format format, const QString& path, QString* why)
{
    format_ = format;
    file_ = std::make_unique<QFile>();
    bool opened = false;
    if (path == QLatin1String("-")) {
        opened = file_->open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered);
    } else {
        file_->setFileName(path);
        // Truncate empties an existing file right here, before the first sample arrives.
        opened = file_->open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
    if (!opened) {
        if (why)
            *why = QStringLiteral("%1 cannot be written: %2")
                       .arg(path == QLatin1String("-") ? QStringLiteral("standard output")
                                                       : QDir::toNativeSeparators(path),
                            file_->errorString());
        file_.reset();
        return false;
    }
    if (format_ == Format::Csv) {
        // A file is for a spreadsheet (see CsvExport); a pipe's reader wants the bare text.
        const QByteArray mark =
            path == QLatin1String("-") ? QByteArray() : QByteArray(CsvExport::byteOrderMark);
        const QByteArray header = mark + CsvExport::header().join(QLatin1Char(',')).toUtf8() + "\r\n";
        // Writing and flushing the header now makes a target that takes no data fail at the start
        // instead of at the first sample.
        if (file_->write(header) != header.size() || !file_->flush()) {
            if (why)
                *why = QStringLiteral("%1 cannot be written: %2").arg(path, file_->errorString());
            file_.reset();
            return false;
        }
    }
    return true;
}

bool SampleOutput::write(const StoredSample& sample)
{
    if (!isOpen())
        return false;
    const QByteArray line = format_ == Format::Csv ? csvLine(sample) + "\r\n" : jsonLine(sample) + '\n';
    // A partly written line counts as a failure too. The file stays open after one, so the caller
    // decides whether to go on.
    return file_->write(line) == line.size() && file_->flush();
}

void SampleOutput::close()
{
    // Does nothing on an output that was never opened or is closed already.
    if (file_)
        file_->close();
    file_.reset();
}

namespace {

// Hands use a stored row's view of the sample s, as the exports read the database's rows.
template <typename Use> QByteArray withRowView(const StoredSample& s, Use&& use)
{
    // The row only points into these arrays, so they must live until use() returns, and use() must
    // return data of its own, not a view. The row's comment is not set here, so jsonLine() leaves
    // that key out for such samples.
    const QByteArray recTime = s.recTime.toUtf8();
    const QByteArray primary = s.primary.toUtf8();
    const QByteArray second = s.second.toUtf8();
    auto view = [](const QByteArray& text) {
        return std::string_view(text.constData(), std::size_t(text.size()));
    };
    TraceRowView row;
    row.seqNo = s.seqNo;
    row.recTime = view(recTime);
    row.primary = view(primary);
    row.second = view(second);
    // A view of the single character inside s itself; the length of 1 is needed because no
    // terminator follows it.
    row.reason = std::string_view(&s.reason, 1);
    row.timeTick = s.timeTick;
    row.diffLastTime = s.diffLastTime;
    return use(row);
}

} // namespace

QByteArray SampleOutput::csvLine(const StoredSample& s)
{
    // The window program's CSV export writes the same row for the same sample.
    return withRowView(s, [](const TraceRowView& row) {
        std::string out;
        CsvExport::appendRow(out, row);
        return QByteArray::fromStdString(out);
    });
}

QByteArray SampleOutput::jsonLine(const StoredSample& s)
{
    return withRowView(s, [](const TraceRowView& row) { return jsonLine(row); });
}

QByteArray SampleOutput::jsonLine(const TraceRowView& row)
{
    auto text = [](std::string_view t) { return QString::fromUtf8(t.data(), qsizetype(t.size())); };
    QString number;
    QString unit;
    // QJsonObject sorts its keys, so the order of the inserts does not show in the line.
    QJsonObject o;
    o.insert(QStringLiteral("seq"), row.seqNo);
    o.insert(QStringLiteral("time"), isoTime(text(row.recTime)));
    o.insert(QStringLiteral("elapsed"), row.timeTick);
    split(text(row.primary), number, unit);
    insertReading(o, QStringLiteral("value"), QStringLiteral("overload"), number);
    o.insert(QStringLiteral("unit"), unit);
    split(text(row.second), number, unit);
    // Without a unit there is taken to be no second reading: "second" is null, and
    // "secondOverload" and "secondUnit" are left out. A text like "50.01 Hz" gives 50.01 and "Hz".
    if (unit.isEmpty()) {
        o.insert(QStringLiteral("second"), QJsonValue::Null);
    } else {
        insertReading(o, QStringLiteral("second"), QStringLiteral("secondOverload"), number);
        o.insert(QStringLiteral("secondUnit"), unit);
    }
    const QString reason = text(row.reason);
    o.insert(QStringLiteral("reason"), reason);
    o.insert(QStringLiteral("condition"),
             reason.size() == 1 ? conditionTextNew(reason.front().toLatin1()) : QString());
    if (!row.comment.empty())
        o.insert(QStringLiteral("comment"), text(row.comment));
    // Compact output has no line breaks, and breaks inside texts are escaped, so one object stays
    // one line, as JSON Lines requires.
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QString SampleOutput::isoTime(const QString& recTime)
{
    // "YYYY/MM/DD HH:MM:SS", the bench's local time.
    const QDateTime local = QDateTime::fromString(recTime, QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    if (!local.isValid())
        return recTime;
    // In seconds, and for the sample's own date, so summer time is right for old records as well.
    // The sign is written apart from the digits: -12600 gives "-", 12600 / 3600 = 3 and 210 % 60 =
    // 30, so "-03:30".
    const int offset = local.offsetFromUtc();
    // The offset always as +HH:MM, UTC too: one form for every reader.
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           QStringLiteral("%1%2:%3")
               .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
               .arg(std::abs(offset) / 3600, 2, 10, QLatin1Char('0'))
               .arg(std::abs(offset) / 60 % 60, 2, 10, QLatin1Char('0'));
}
