#include "logger/SampleOutputs.h"

#include "common/TextRules.h"
#include "records/data/CsvExport.h"
#include "records/data/SampleClassifier.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

// "3.21 V" -> number "3.21", unit "V".
void split(const QString& reading, QString& number, QString& unit)
{
    const qsizetype space = reading.indexOf(QLatin1Char(' '));
    number = space < 0 ? reading : reading.left(space);
    unit = space < 0 ? QString() : reading.mid(space + 1).trimmed();
}

} // namespace

bool SampleOutput::open(Format format, const QString& path, QString* why)
{
    format_ = format;
    file_ = std::make_unique<QFile>();
    bool opened = false;
    if (path == QLatin1String("-")) {
        opened = file_->open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered);
    } else {
        file_->setFileName(path);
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
        const QByteArray header = CsvExport::header().join(QLatin1Char(',')).toUtf8() + "\r\n";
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
    return file_->write(line) == line.size() && file_->flush();
}

void SampleOutput::close()
{
    if (file_)
        file_->close();
    file_.reset();
}

QByteArray SampleOutput::csvLine(const StoredSample& s)
{
    // The window program's CSV export writes the same row for the same sample.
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
    row.reason = std::string_view(&s.reason, 1);
    row.timeTick = s.timeTick;
    row.diffLastTime = s.diffLastTime;
    std::string out;
    CsvExport::appendRow(out, row);
    return QByteArray::fromStdString(out);
}

QByteArray SampleOutput::jsonLine(const StoredSample& s)
{
    QString number;
    QString unit;
    QJsonObject o;
    o.insert(QStringLiteral("seq"), s.seqNo);
    o.insert(QStringLiteral("time"), s.recTime);
    o.insert(QStringLiteral("elapsed"), s.timeTick);
    split(s.primary, number, unit);
    o.insert(QStringLiteral("value"), TextRules::numericValue(number));
    o.insert(QStringLiteral("unit"), unit);
    split(s.second, number, unit);
    if (unit.isEmpty()) {
        o.insert(QStringLiteral("second"), QJsonValue::Null);
    } else {
        o.insert(QStringLiteral("second"), TextRules::numericValue(number));
        o.insert(QStringLiteral("secondUnit"), unit);
    }
    o.insert(QStringLiteral("reason"), QString(QLatin1Char(s.reason)));
    o.insert(QStringLiteral("condition"), conditionTextNew(s.reason));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}
