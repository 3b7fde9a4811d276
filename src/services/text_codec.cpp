/*
 * Converts text bytes of uncertain encoding to QString and back, using iconv for the Chinese code
 * pages and Qt's decoders for UTF-8 and UTF-16. Both file readers try strict UTF-8 first, then
 * GBK, then Latin-1, which accepts every byte, so bad input still gives text and not an error. One
 * reader settles the encoding once for the whole file; the other settles it line by line, so a
 * single file may mix encodings.
 */
#include "services/text_codec.h"

#include <QStringDecoder>
#include <cerrno>
#include <iconv.h>

namespace {
std::optional<QByteArray> convert(const char* to, const char* from, const QByteArray& in, bool lossy)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) return std::nullopt;
    QByteArray out;
    // Room for the worst case, since the loop never enlarges the buffer: a two-byte GBK character
    // becomes three UTF-8 bytes, while 10 input bytes get 56.
    out.resize(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.constData());
    size_t srcLeft = size_t(in.size());
    char* dst = out.data();
    size_t dstLeft = size_t(out.size());
    bool ok = true;
    while (srcLeft > 0) {
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1)) continue;
        // iconv moves both pointers and counters itself, so after an error src stands at the
        // offending character. A strict call, or a sequence cut off at the end, fails the whole
        // conversion.
        if (errno == EILSEQ && lossy) {
            // skip one UTF-8 encoded character and put '?' in its place
            int n = 1;
            const unsigned char c = static_cast<unsigned char>(*src);
            // The lead byte tells the length, e.g. 0xE9 means 3 bytes. This holds because the
            // lossy caller passes UTF-8.
            if (c >= 0xF0) n = 4; else if (c >= 0xE0) n = 3; else if (c >= 0xC0) n = 2;
            n = std::min<int>(n, int(srcLeft));
            src += n; srcLeft -= size_t(n);
            if (dstLeft > 0) { *dst++ = '?'; --dstLeft; }
            continue;
        }
        ok = false;
        break;
    }
    iconv_close(cd);
    if (!ok) return std::nullopt;
    out.resize(out.size() - int(dstLeft));
    return out;
}
}

namespace TextCodec {

std::optional<QString> fromGbk(const QByteArray& bytes)
{
    // GB18030 extends GBK, so four-byte sequences decode too.
    auto utf8 = convert("UTF-8", "GB18030", bytes, false);
    if (!utf8) return std::nullopt;
    return QString::fromUtf8(*utf8);
}

QByteArray toGbk(const QString& text)
{
    return convert("GBK", "UTF-8", text.toUtf8(), true).value_or(QByteArray());
}

QString decodeLocalFile(const QByteArray& bytes)
{
    QByteArray b = bytes;
    if (b.startsWith("\xEF\xBB\xBF")) b.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString s = utf8(b);
    // UTF-8 must be tried first: many UTF-8 byte runs also pass as GBK pairs and would come out as
    // wrong characters.
    if (!utf8.hasError()) return s;
    if (auto g = fromGbk(b)) return *g;
    return QString::fromLatin1(b);
}

namespace {
QStringList splitLines(const QString& text)
{
    QStringList lines;
    QString current;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == '\r' || c == '\n') {
            lines << current;
            current.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            current += c;
        }
    }
    // A final line break adds no empty line, but blank lines inside stay: "a\n\nb" gives "a", "",
    // "b".
    if (!current.isEmpty()) lines << current;
    return lines;
}

QString decodeLine(const QByteArray& line)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString s = utf8(line);
    if (!utf8.hasError()) return s;
    if (auto g = fromGbk(line)) return *g;
    return QString::fromLatin1(line);
}
}  // namespace

QStringList decodeLines(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return splitLines(utf16(bytes.mid(2)));
    }
    QByteArray b = bytes;
    if (b.startsWith("\xEF\xBB\xBF")) b.remove(0, 3);
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < b.size(); ++i) {
        const char c = b[i];
        if (c != '\r' && c != '\n') continue;
        // Cutting raw bytes is possible because CR and LF never occur inside a multibyte UTF-8 or
        // GBK character.
        lines << decodeLine(b.mid(start, i - start));
        if (c == '\r' && i + 1 < b.size() && b[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < b.size()) lines << decodeLine(b.mid(start));
    return lines;
}

}  // namespace TextCodec
