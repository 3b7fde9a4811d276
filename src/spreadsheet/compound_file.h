#pragma once
// CompoundFile: writes one stream into an OLE2 compound document (512-byte sectors, version 3).

#include <QByteArray>
#include <QString>

class QIODevice;

namespace CompoundFile {

// Streams below this size live in the mini stream (64-byte sectors).
inline constexpr qsizetype kMiniStreamCutoff = 4096;

// The whole compound document holding `stream` under `name` (at most 31 characters).
QByteArray build(const QString& name, const QByteArray& stream);

// Writes the document to `out`; false when the device refuses a write.
bool write(QIODevice& out, const QString& name, const QByteArray& stream);

}  // namespace CompoundFile
