#pragma once
// TextCodec: GBK (the Chinese ANSI code page) to and from Unicode.

#include <QByteArray>
#include <QString>
#include <optional>

namespace TextCodec {
// Decodes GBK bytes; nullopt when they are not valid GBK.
std::optional<QString> fromGbk(const QByteArray& bytes);
// Encodes as GBK; characters GBK lacks become '?'.
QByteArray toGbk(const QString& text);
// Valid UTF-8 is read as UTF-8, anything else as GBK (files of earlier installations).
QString decodeLocalFile(const QByteArray& bytes);
}
