/*
 * Reads dates and times by character position, without a format parser or a locale. The templates
 * serve both the bytes of stored text and the UTF-16 of typed text. They index without bounds
 * checks, so each public function settles the length before it calls them. A failed step ends the
 * parse with nullopt, never with a partly filled date.
 */
#include "db/date_text.h"

namespace {

unsigned code(char c) { return static_cast<unsigned char>(c); }
unsigned code(QChar c) { return c.unicode(); }

// Reads `n` ASCII digits; false when one is not a digit.
template <typename Char>
bool digits(const Char* p, int n, int* out)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        // Unsigned on purpose: a character below '0' wraps to a huge number, so the one comparison
        // with 9 refuses both sides of the digit range.
        const unsigned c = code(p[i]) - unsigned('0');
        if (c > 9) return false;
        v = v * 10 + int(c);
    }
    *out = v;
    return true;
}

std::optional<QDate> dateOf(int y, int m, int d)
{
    if (y < 1 || !QDate::isValid(y, m, d)) return std::nullopt;
    return QDate(y, m, d);
}

template <typename Char>
std::optional<QTime> timeOf(const Char* p)
{
    // Left unset because digits() writes only on success, and the chain below returns before a
    // missing part could be read.
    int h, mi, s;
    if (!digits(p, 2, &h) || code(p[2]) != ':' || !digits(p + 3, 2, &mi) || code(p[5]) != ':' || !digits(p + 6, 2, &s))
        return std::nullopt;
    if (!QTime::isValid(h, mi, s)) return std::nullopt;
    return QTime(h, mi, s);
}

template <typename Char>
std::optional<QDate> storedDate(const Char* p)
{
    int y, m, d;
    if (!digits(p, 4, &y) || code(p[4]) != '-' || !digits(p + 5, 2, &m) || code(p[7]) != '-' || !digits(p + 8, 2, &d))
        return std::nullopt;
    return dateOf(y, m, d);
}

}  // namespace

namespace DateText {

std::optional<QDate> parseStoredDate(const char* text, qsizetype length)
{
    if (!text || length != 10) return std::nullopt;
    return storedDate(text);
}

std::optional<QDateTime> parseStoredDateTime(const char* text, qsizetype length)
{
    // 19 is ten for the date, one blank and eight for the time; the length test must come first,
    // as it makes text[10] readable.
    if (!text || length != 19 || text[10] != ' ') return std::nullopt;
    const auto date = storedDate(text);
    if (!date) return std::nullopt;
    const auto time = timeOf(text + 11);
    if (!time) return std::nullopt;
    return QDateTime(*date, *time);
}

std::optional<QDate> parseTypedDate(QStringView text)
{
    const QStringView t = text.trimmed();
    const QChar* p = t.data();
    const qsizetype n = t.size();
    int y, m, d;
    // Eight characters is the shortest form ("2024-1-5" or "20240105"), and it also keeps the
    // fixed positions read below inside the text.
    if (n < 8 || n > 10 || !digits(p, 4, &y)) return std::nullopt;
    const QChar sep = p[4];
    if (sep != u'-' && sep != u'.' && sep != u'/') {
        if (n != 8 || !digits(p + 4, 2, &m) || !digits(p + 6, 2, &d)) return std::nullopt;
        return dateOf(y, m, d);
    }
    // Month and day of one or two digits, both separated by the same character.
    const qsizetype second = t.indexOf(sep, 5);
    // "2024-1-15" has its second separator at 6, which gives one month digit and 9 - 6 - 1 = 2 day
    // digits. A mixed "2024-1/15" finds no second '-' and is refused.
    if (second < 0) return std::nullopt;
    const int monthDigits = int(second - 5), dayDigits = int(n - second - 1);
    if (monthDigits < 1 || monthDigits > 2 || dayDigits < 1 || dayDigits > 2) return std::nullopt;
    if (!digits(p + 5, monthDigits, &m) || !digits(p + second + 1, dayDigits, &d)) return std::nullopt;
    return dateOf(y, m, d);
}

std::optional<QDateTime> parseTypedDateTime(QStringView text)
{
    const QStringView t = text.trimmed();
    // A typed date has at most ten characters, so these two lengths cannot be mistaken for one.
    if (t.size() == 19 || t.size() == 16) {
        const QChar* p = t.data();
        if (p[10] != u' ') return std::nullopt;
        const auto date = storedDate(p);
        if (!date) return std::nullopt;
        if (t.size() == 19) {
            const auto time = timeOf(p + 11);
            if (!time) return std::nullopt;
            return QDateTime(*date, *time);
        }
        int h, mi;
        if (!digits(p + 11, 2, &h) || p[13] != u':' || !digits(p + 14, 2, &mi) || !QTime::isValid(h, mi, 0))
            return std::nullopt;
        return QDateTime(*date, QTime(h, mi));
    }
    const auto date = parseTypedDate(t);
    if (!date) return std::nullopt;
    return date->startOfDay();
}

}  // namespace DateText
