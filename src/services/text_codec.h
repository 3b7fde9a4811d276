#pragma once
// TextCodec: GBK (the Chinese ANSI code page) to and from Unicode.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace TextCodec {
// Decodes GBK bytes; nullopt when they are not valid GBK.
std::optional<QString> fromGbk(const QByteArray& bytes);
// Encodes as GBK; characters GBK lacks become '?'.
QByteArray toGbk(const QString& text);
// Valid UTF-8 is read as UTF-8, anything else as GBK (files of earlier installations).
QString decodeLocalFile(const QByteArray& bytes);
// The lines of a text file: UTF-16 with its byte-order mark as a whole; otherwise each line on its
// own, UTF-8 when it is valid UTF-8, else GBK (else Latin-1). Lines end at CR LF, LF or a lone CR.
QStringList decodeLines(const QByteArray& bytes);
}
