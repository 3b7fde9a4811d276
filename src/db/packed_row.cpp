/*
 * Packs a row of values into one heap block and reads single values back from it. A Builder
 * collects kinds, end offsets and payload through start() and the add calls, and finish() copies
 * them into a block of exact size. Readers find a value through cellOf(), which derives its place
 * from two neighbouring end offsets. A finished block is not edited: set() builds a new one. A row
 * without a block counts as having no values.
 */
#include "db/packed_row.h"

#include <cstring>

// Layout: [count: uint16][wide: uint8][kind per value][end offset per value: uint16, or uint32 when
// wide][payload]. Numbers take the fewest bytes that hold them (1, 2, 4 or 8), a date its Julian day,
// a date-time its day and milliseconds, a text its UTF-8 bytes; a null takes none.

namespace {

// The numbers are stored in the kind bytes, and equality compares them.
enum Kind : std::uint8_t { KNull, KInteger, KDecimal, KDate, KDateTime, KText };

// Copied with memcpy because offsets follow the three leading bytes and the kinds, so they may lie
// at odd addresses.
std::uint16_t readU16(const char* p)
{
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

std::uint32_t readU32(const char* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Widens through the signed type of the stored width, so negative values keep their sign: the
// single byte 0xFF gives -1.
std::int64_t readInt(const char* p, std::uint32_t n)
{
    switch (n) {
    case 1: return std::int8_t(*p);
    case 2: { std::int16_t v; std::memcpy(&v, p, 2); return v; }
    case 4: { std::int32_t v; std::memcpy(&v, p, 4); return v; }
    case 8: { std::int64_t v; std::memcpy(&v, p, 8); return v; }
    default: return 0;
    }
}

// Points into the row's block and is valid only while that block lives.
struct Cell {
    std::uint8_t kind;
    const char* p;
    std::uint32_t n;
};

// i must be within the count; callers check it. For the integers 5 and 300 the header takes 3 + 2
// + 4 = 9 bytes and the ends are 1 and 3, so cell 1 starts at payload byte 1 and is 2 bytes long.
Cell cellOf(const char* d, int i)
{
    const int count = readU16(d);
    const bool wide = d[2] != 0;
    const char* kinds = d + 3;
    const char* ends = kinds + count;
    const char* payload = ends + std::size_t(count) * (wide ? 4 : 2);
    auto end = [&](int k) -> std::uint32_t { return wide ? readU32(ends + 4 * k) : readU16(ends + 2 * k); };
    const std::uint32_t b = i == 0 ? 0 : end(i - 1);
    return {std::uint8_t(kinds[i]), payload + b, end(i) - b};
}

}  // namespace

PackedRow::PackedRow(const PackedRow& o)
{
    if (!o.data_) return;
    const std::size_t n = o.byteSize();
    data_.reset(new char[n]);
    std::memcpy(data_.get(), o.data_.get(), n);
}

PackedRow& PackedRow::operator=(const PackedRow& o)
{
    // The copy is complete before this row changes, so a failed allocation leaves it as it was.
    // The temporary must reach the move assignment, or this operator would call itself.
    if (this != &o) *this = PackedRow(o);
    return *this;
}

PackedRow PackedRow::nulls(int count)
{
    Builder b;
    b.start(count);
    for (int i = 0; i < count; ++i) b.addNull();
    return b.finish();
}

int PackedRow::count() const { return data_ ? readU16(data_.get()) : 0; }

// Needs a row that has a block, as it reads the wide byte.
std::size_t PackedRow::headerSize() const
{
    const int n = count();
    return 3 + std::size_t(n) + std::size_t(n) * (data_[2] ? 4 : 2);
}

// The size is not stored: it is where the last value ends, or the three leading bytes for a block
// of no values.
std::size_t PackedRow::byteSize() const
{
    if (!data_) return 0;
    const int n = count();
    if (n == 0) return 3;
    const Cell last = cellOf(data_.get(), n - 1);
    return std::size_t(last.p + last.n - data_.get());
}

// A position outside the row reads as null, in agreement with value().
bool PackedRow::isNull(int i) const
{
    if (i < 0 || i >= count()) return true;
    return std::uint8_t(data_[3 + i]) == KNull;
}

Value PackedRow::value(int i) const
{
    if (i < 0 || i >= count()) return {};
    const Cell c = cellOf(data_.get(), i);
    switch (c.kind) {
    case KInteger: return Value(qint64(readInt(c.p, c.n)));
    case KDecimal: return Value(Decimal::fromUnits(readInt(c.p, c.n)));
    case KDate: return Value(QDate::fromJulianDay(readInt(c.p, c.n)));
    case KDateTime: {
        std::int64_t day;
        std::int32_t ms;
        std::memcpy(&day, c.p, 8);
        std::memcpy(&ms, c.p + 8, 4);
        return Value(QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(ms)));
    }
    case KText: return Value(QString::fromUtf8(c.p, qsizetype(c.n)));
    default: return {};
    }
}

// A new value may take a different number of bytes and shift all later offsets, so the whole row
// is rebuilt. A position outside the row is ignored.
void PackedRow::set(int i, const Value& v)
{
    const int n = count();
    if (i < 0 || i >= n) return;
    Builder b;
    b.start(n);
    for (int k = 0; k < n; ++k) b.add(k == i ? v : value(k));
    *this = b.finish();
}

// Bytes can stand for values because equal inputs are always packed alike. Kinds count too: an
// integer and a decimal differ even with the same stored number. A row without a block differs
// from a finished row of no values, 0 against 3 bytes.
bool PackedRow::operator==(const PackedRow& o) const
{
    const std::size_t n = byteSize();
    return n == o.byteSize() && (n == 0 || std::memcmp(data_.get(), o.data_.get(), n) == 0);
}

// The count only reserves room; finish() takes the number of values from the add calls.
void PackedRow::Builder::start(int count)
{
    kinds_.clear();
    ends_.clear();
    payload_.clear();
    kinds_.reserve(std::size_t(count));
    ends_.reserve(std::size_t(count));
}

void PackedRow::Builder::addNull()
{
    kinds_.push_back(KNull);
    // Repeating the previous end gives the null a length of zero.
    ends_.push_back(std::uint32_t(payload_.size()));
}

// Picks the narrowest signed width: 127 takes one byte, 200 takes two, 40000 takes four.
void PackedRow::Builder::addInt(std::uint8_t kind, std::int64_t v)
{
    char buf[8];
    std::size_t n;
    if (v >= INT8_MIN && v <= INT8_MAX) { buf[0] = char(std::int8_t(v)); n = 1; }
    else if (v >= INT16_MIN && v <= INT16_MAX) { const std::int16_t x = std::int16_t(v); std::memcpy(buf, &x, 2); n = 2; }
    else if (v >= INT32_MIN && v <= INT32_MAX) { const std::int32_t x = std::int32_t(v); std::memcpy(buf, &x, 4); n = 4; }
    else { std::memcpy(buf, &v, 8); n = 8; }
    kinds_.push_back(kind);
    payload_.insert(payload_.end(), buf, buf + n);
    ends_.push_back(std::uint32_t(payload_.size()));
}

void PackedRow::Builder::addInteger(std::int64_t v) { addInt(KInteger, v); }
void PackedRow::Builder::addDecimal(Decimal d) { addInt(KDecimal, d.units()); }

void PackedRow::Builder::addDate(const QDate& d)
{
    if (!d.isValid()) addNull();
    else addInt(KDate, d.toJulianDay());
}

void PackedRow::Builder::addDateTime(const QDateTime& d)
{
    if (!d.isValid()) {
        addNull();
        return;
    }
    // Keeps the date and time of day only; value() reads them back as local time.
    const std::int64_t day = d.date().toJulianDay();
    const std::int32_t ms = d.time().msecsSinceStartOfDay();
    char buf[12];
    std::memcpy(buf, &day, 8);
    std::memcpy(buf + 8, &ms, 4);
    kinds_.push_back(KDateTime);
    payload_.insert(payload_.end(), buf, buf + 12);
    ends_.push_back(std::uint32_t(payload_.size()));
}

// An empty text also takes no payload, but its kind keeps it apart from a null.
void PackedRow::Builder::addText(const char* utf8, std::size_t length)
{
    kinds_.push_back(KText);
    payload_.insert(payload_.end(), utf8, utf8 + length);
    ends_.push_back(std::uint32_t(payload_.size()));
}

void PackedRow::Builder::add(const Value& v)
{
    if (v.isNull()) addNull();
    else if (v.isInteger()) addInteger(v.toInteger());
    else if (v.isDecimal()) addDecimal(v.toDecimal());
    else if (v.isDate()) addDate(v.toDate());
    else if (v.isDateTime()) addDateTime(v.toDateTime());
    else {
        // The array must be held in a variable while addText() copies from its pointer.
        const QByteArray b = v.toText().toUtf8();
        addText(b.constData(), std::size_t(b.size()));
    }
}

// Leaves the collected values in place, so start() must come before the next row is built.
PackedRow PackedRow::Builder::finish()
{
    const std::size_t n = kinds_.size();
    // The last end offset equals the payload size, so up to 65535 bytes every offset fits in 16
    // bits.
    const bool wide = !payload_.empty() && payload_.size() > 0xFFFF;
    const std::size_t header = 3 + n + n * (wide ? 4 : 2);
    PackedRow row;
    row.data_.reset(new char[header + payload_.size()]);
    char* d = row.data_.get();
    const std::uint16_t count = std::uint16_t(n);
    std::memcpy(d, &count, 2);
    d[2] = wide ? 1 : 0;
    std::memcpy(d + 3, kinds_.data(), n);
    char* e = d + 3 + n;
    for (std::size_t i = 0; i < n; ++i) {
        if (wide) std::memcpy(e + 4 * i, &ends_[i], 4);
        else { const std::uint16_t x = std::uint16_t(ends_[i]); std::memcpy(e + 2 * i, &x, 2); }
    }
    if (!payload_.empty()) std::memcpy(d + header, payload_.data(), payload_.size());
    return row;
}
