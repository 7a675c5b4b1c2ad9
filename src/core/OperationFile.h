#pragma once

#include "core/OperationSettings.h"

#include <QByteArray>
#include <QString>

// The operation file's record: one 1704-byte slot, fields packed in their order from byte 0,
// little-endian integers, blank-padded texts; the slot's tail after byte 873 is written as zero
// bytes and ignored when read. The files of File > Save and File > Load use the same record.
namespace OperationFile {

constexpr qsizetype recordSize = 1704;
// Bytes that carry fields; the rest of the slot is reserved.
constexpr qsizetype usedSize = 873;

QByteArray encode(const OperationSettings& settings);
// A shorter buffer reads as if padded with zero bytes (numbers 0, texts empty); bytes past the
// fields are ignored.
OperationSettings decode(const QByteArray& bytes);

// Writes the record over the first 1704 bytes of the file, creating it when missing and keeping
// whatever follows the slot. False with the system's reason in *error when it cannot.
bool write(const QString& path, const OperationSettings& settings, QString* error = nullptr);
// Reads record 1 of the file into settings. False (settings untouched) when the file cannot be
// opened; a short file is not an error.
bool read(const QString& path, OperationSettings& settings, QString* error = nullptr);

} // namespace OperationFile
