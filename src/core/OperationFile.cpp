/*
 * Turns OperationSettings into a fixed-size byte record and back, and moves that record to and
 * from disk. encode and decode walk the same fields in the same order through Writer and Reader;
 * nothing in the bytes marks a field, so a change to one must be matched in the other and in
 * usedSize. write first tries to replace the whole file through a temporary one and falls back to
 * overwriting the slot in place. read takes only the first slot.
 */
#include "core/OperationFile.h"

#include "core/SafeWrite.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

namespace OperationFile {

namespace {

class Writer {
public:
    explicit Writer(QByteArray& out)
        : out_(out)
    {
    }
    // The argument's type sets the width, so the field types in OperationSettings fix the layout:
    // a std::int16_t adds 2 bytes, a std::int32_t adds 4.
    template <typename Int> void number(Int value)
    {
        char raw[sizeof(Int)];
        qToLittleEndian(value, raw);
        out_.append(raw, qsizetype(sizeof(Int)));
    }
    template <std::size_t N> void text(const FixedText<N>& field) { out_.append(field.bytes()); }

private:
    QByteArray& out_;
};

class Reader {
public:
    explicit Reader(const QByteArray& in)
        : in_(in)
    {
    }
    template <typename Int> Int number()
    {
        return qFromLittleEndian<Int>(take(qsizetype(sizeof(Int))).constData());
    }
    template <std::size_t N> void text(FixedText<N>& field) { field.setBytes(take(qsizetype(N))); }

private:
    // Returns exactly count bytes and moves on by count even past the end of the input. With 3
    // bytes left, a request for 4 gives those 3 and one zero. number() depends on this, since it
    // reads sizeof(Int) bytes without checking the length.
    QByteArray take(qsizetype count)
    {
        QByteArray part = in_.mid(pos_, count);
        pos_ += count;
        if (part.size() < count)
            part.append(QByteArray(count - part.size(), '\0'));
        return part;
    }

    const QByteArray& in_;
    qsizetype pos_ = 0;
};

} // namespace

QByteArray encode(const OperationSettings& s)
{
    QByteArray out;
    out.reserve(recordSize);
    Writer w(out);
    w.number(s.iComPort);
    w.number(s.iBaudRate);
    w.number(s.iGPIBAddr);
    w.text(s.sInterval);
    w.text(s.sRunTime);
    w.text(s.sReportHeader);
    w.text(s.sLogoFile);
    w.number(s.lTraceColor);
    w.number(s.lPlayColor);
    w.number(s.lMarkerColor);
    w.number(s.lBackgroundColor);
    w.number(s.lGridColor);
    w.number(s.lTextColor);
    w.number(s.lBaseColor);
    w.text(s.sShutterDir);
    w.text(s.sUseSerial);
    w.text(s.sUseGPIB);
    w.text(s.sLastFunction);
    w.number(s.iRangeVolt);
    w.number(s.iRangeCurr);
    w.number(s.iRangeOhm);
    w.number(s.iRangeCap);
    w.text(s.sSpare1);
    w.text(s.sSpare2);
    w.number(s.iSpare);
    // Eight 16-bit numbers (16 bytes), seven 32-bit ones (28) and the texts (829) make 873. This
    // holds only while each text's bytes() gives its full width.
    Q_ASSERT(out.size() == usedSize);
    out.append(QByteArray(recordSize - out.size(), '\0'));
    return out;
}

OperationSettings decode(const QByteArray& bytes)
{
    OperationSettings s;
    Reader r(bytes);
    s.iComPort = r.number<std::int16_t>();
    s.iBaudRate = r.number<std::int16_t>();
    s.iGPIBAddr = r.number<std::int16_t>();
    r.text(s.sInterval);
    r.text(s.sRunTime);
    r.text(s.sReportHeader);
    r.text(s.sLogoFile);
    s.lTraceColor = r.number<std::int32_t>();
    s.lPlayColor = r.number<std::int32_t>();
    s.lMarkerColor = r.number<std::int32_t>();
    s.lBackgroundColor = r.number<std::int32_t>();
    s.lGridColor = r.number<std::int32_t>();
    s.lTextColor = r.number<std::int32_t>();
    s.lBaseColor = r.number<std::int32_t>();
    r.text(s.sShutterDir);
    r.text(s.sUseSerial);
    r.text(s.sUseGPIB);
    r.text(s.sLastFunction);
    s.iRangeVolt = r.number<std::int16_t>();
    s.iRangeCurr = r.number<std::int16_t>();
    s.iRangeOhm = r.number<std::int16_t>();
    s.iRangeCap = r.number<std::int16_t>();
    r.text(s.sSpare1);
    r.text(s.sSpare2);
    s.iSpare = r.number<std::int16_t>();
    return s;
}

bool write(const QString& path, const OperationSettings& settings, QString* error)
{
    const QByteArray record = encode(settings);
    // Whole or not at all, through a temporary file beside it; a full disk leaves the old record.
    // Bytes after the slot stay as they were.
    QByteArray content = record;
    {
        // Only a file longer than one slot has a tail to keep: one of 1804 bytes gives its last
        // 100.
        QFile old(path);
        if (old.open(QIODevice::ReadOnly) && old.size() > recordSize && old.seek(recordSize))
            content += old.readAll();
    }
    {
        QSaveFile whole(path);
        // Only a failed open goes on to the in-place write below. Once the temporary file is open,
        // a failure returns false, so the old record is not overwritten.
        if (whole.open(QIODevice::WriteOnly)) {
            if (whole.write(content) != content.size()) {
                // The reason is taken before cancelWriting, which sets an error of its own.
                if (error)
                    *error = whole.errorString();
                whole.cancelWriting();
                return false;
            }
            QString reason;
            if (SafeWrite::commit(whole, &reason))
                return true;
            if (error)
                *error = reason;
            return false;
        }
    }
    // A folder where no temporary file can be made (the file alone is writable): in place.
    QFile file(path);
    // ReadWrite creates a missing file and, unlike WriteOnly, does not cut an existing one.
    if (!file.open(QIODevice::ReadWrite)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // Writes record, not content: the file is not cut here, so the bytes after the slot are
    // already in place.
    if (!file.seek(0) || file.write(record) != record.size() || !file.flush()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    file.close();
    // close() returns nothing, so a failure while closing shows only in error().
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool read(const QString& path, OperationSettings& settings, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray bytes = file.read(recordSize);
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // Assigned only after the checks above, so a failed read also leaves the caller's settings as
    // they were.
    settings = decode(bytes);
    return true;
}

} // namespace OperationFile
