#pragma once
// CompoundFile: writes one stream into an OLE2 compound document (512-byte sectors, version 3).

#include <QByteArray>
#include <QString>
#include <functional>

class QIODevice;

namespace CompoundFile {

// Streams below this size live in the mini stream (64-byte sectors).
inline constexpr qsizetype kMiniStreamCutoff = 4096;

// The whole compound document holding `stream` under `name` (at most 31 characters).
QByteArray build(const QString& name, const QByteArray& stream);

// Writes the document to `out`; false when the device refuses a write.
bool write(QIODevice& out, const QString& name, const QByteArray& stream);
// The same for a stream of `size` bytes that `writeStream` writes to the device in order; false when
// it or the device fails, or it writes another number of bytes.
bool write(QIODevice& out, const QString& name, qint64 size, const std::function<bool(QIODevice&)>& writeStream);

}  // namespace CompoundFile
