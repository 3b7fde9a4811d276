/*
 * Converts between GBK and Unicode through iconv, with UTF-8 as the intermediate form. convert()
 * does the work for both directions, strictly for decoding and with '?' as replacement for
 * encoding; decodeLocalFile() tries UTF-8 first and then fromGbk().
 */
#include "core/text_codec.h"

#include <QStringDecoder>
#include <cerrno>
#include <iconv.h>

namespace {
std::optional<QByteArray> convert(const char* to, const char* from, const QByteArray& in, bool lossy)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) return std::nullopt;
    QByteArray out;
    // Neither direction needs more than four output bytes per input byte, so the buffer cannot run
    // out: 10 bytes get 56.
    out.resize(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.constData());
    size_t srcLeft = size_t(in.size());
    char* dst = out.data();
    size_t dstLeft = size_t(out.size());
    bool ok = true;
    while (srcLeft > 0) {
        // iconv advances all four positions, so the loop resumes where it stopped.
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1)) continue;
        if (errno == EILSEQ && lossy) {
            // skip one UTF-8 encoded character and put '?' in its place
            int n = 1;
            const unsigned char c = static_cast<unsigned char>(*src);
            if (c >= 0xF0) n = 4; else if (c >= 0xE0) n = 3; else if (c >= 0xC0) n = 2;
            n = std::min<int>(n, int(srcLeft));
            src += n; srcLeft -= size_t(n);
            if (dstLeft > 0) { *dst++ = '?'; --dstLeft; }
            continue;
        }
        // Any other error, such as a character cut off at the end, discards the whole result.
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
    if (!utf8.hasError()) return s;
    if (auto g = fromGbk(b)) return *g;
    // Latin-1 maps every byte, so this last resort cannot fail.
    return QString::fromLatin1(b);
}

}  // namespace TextCodec
