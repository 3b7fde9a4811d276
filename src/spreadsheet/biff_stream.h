#pragma once
// BiffStream: a growing byte stream of BIFF8 records (little-endian fields, 8224-byte record bodies).

#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <cstring>
#include <utility>

class BiffStream {
public:
    static constexpr int kMaxBody = 8224;

    BiffStream() = default;
    // A stream whose first byte lies at `base` of the whole stream, so positions and patches are absolute.
    explicit BiffStream(qsizetype base) : base_(base) {}

    qsizetype pos() const { return base_ + size_; }
    qsizetype size() const { return size_; }
    const char* data() const { return data_.constData(); }
    void reserve(qsizetype bytes) { if (bytes > data_.size()) data_.resize(bytes); }
    // The bytes written; the stream is empty afterwards.
    QByteArray take()
    {
        data_.resize(size_);
        size_ = 0;
        QByteArray bytes = std::move(data_);
        data_ = QByteArray();
        return bytes;
    }

    // Starts a record; its length is filled in by end().
    void begin(quint16 id)
    {
        Q_ASSERT(start_ < 0);
        u16(id);
        start_ = pos();
        u16(0);
    }
    void end()
    {
        const qsizetype body = pos() - start_ - 2;
        Q_ASSERT(body <= kMaxBody);
        qToLittleEndian<quint16>(quint16(body), data_.data() + (start_ - base_));
        start_ = -1;
    }
    // First and last record of a substream: 0x0005 workbook globals, 0x0010 worksheet.
    void bof(quint16 substream)
    {
        begin(0x0809);
        u16(0x0600);  // BIFF8
        u16(substream);
        u16(0x0DBB);  // build
        u16(0x07CC);  // year
        u32(0x00000009);
        u32(0x00000006);
        end();
    }
    void eof()
    {
        begin(0x000A);
        end();
    }

    // Bytes already in the open record's body.
    int bodySize() const { return int(pos() - start_ - 2); }

    void u8(quint8 v) { *grow(1) = char(v); }
    void u16(quint16 v) { append(v); }
    void u32(quint32 v) { append(v); }
    void f64(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        append(bits);
    }
    void zeros(int n) { std::memset(grow(n), 0, size_t(n)); }
    void patch32(qsizetype at, quint32 v) { qToLittleEndian<quint32>(v, data_.data() + (at - base_)); }
    void patch16(qsizetype at, quint16 v) { qToLittleEndian<quint16>(v, data_.data() + (at - base_)); }

    // True when every character fits in one byte (Latin-1), so it can be stored compressed.
    static bool fitsLatin1(QStringView s)
    {
        for (QChar c : s)
            if (c.unicode() > 0xFF) return false;
        return true;
    }
    // Characters of a string, one byte each (compressed) or UTF-16LE.
    void chars(QStringView s, qsizetype from, qsizetype count, bool wide)
    {
        const QChar* p = s.constData() + from;
        if (wide) {
            for (qsizetype i = 0; i < count; ++i) u16(p[i].unicode());
        } else {
            for (qsizetype i = 0; i < count; ++i) u8(quint8(p[i].unicode()));
        }
    }
    // ShortXLUnicodeString: 1-byte length, flags, characters.
    void shortString(const QString& s)
    {
        const bool wide = !fitsLatin1(s);
        u8(quint8(s.size()));
        u8(wide ? 1 : 0);
        chars(s, 0, s.size(), wide);
    }
    // XLUnicodeString: 2-byte length, flags, characters.
    void string(const QString& s)
    {
        const bool wide = !fitsLatin1(s);
        u16(quint16(s.size()));
        u8(wide ? 1 : 0);
        chars(s, 0, s.size(), wide);
    }

private:
    template <typename T> void append(T v)
    {
        qToLittleEndian<T>(v, grow(sizeof(T)));
    }
    // Room for n more bytes at the end.
    char* grow(qsizetype n)
    {
        if (size_ + n > data_.size()) data_.resize(qMax<qsizetype>(2 * data_.size(), size_ + n + 4096));
        char* p = data_.data() + size_;
        size_ += n;
        return p;
    }

    QByteArray data_;  // allocated bytes; the first size_ are written
    qsizetype base_ = 0;
    qsizetype size_ = 0;
    qsizetype start_ = -1;
};
