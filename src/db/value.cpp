/*
 * Reads one stored alternative as another type, leniently or strictly. The member conversions give
 * empty text, zero or an invalid date when nothing fits, while convert returns nullopt for text it
 * cannot read and a null Value for null. convert uses the lenient methods once it knows the
 * alternative, but parses typed text itself, so a typing error is not stored as zero.
 */
#include "db/value.h"

#include "db/date_text.h"
#include "db/stored_decimal.h"

QString Value::toText() const
{
    if (auto s = std::get_if<QString>(&v_)) return *s;
    if (auto i = std::get_if<qint64>(&v_)) return QString::number(*i);
    if (auto d = std::get_if<Decimal>(&v_)) return d->toShortString();
    if (auto d = std::get_if<QDate>(&v_)) return d->toString(kDateStorageFormat);
    if (auto d = std::get_if<QDateTime>(&v_)) return d->toString(kDateTimeStorageFormat);
    return {};
}

// Text must be a whole number once trimmed: " 42 " gives 42, while "4.5" gives 0, as do dates and
// null. A decimal is rounded instead.
qint64 Value::toInteger() const
{
    if (auto i = std::get_if<qint64>(&v_)) return *i;
    if (auto d = std::get_if<Decimal>(&v_)) return d->roundedWhole();
    if (auto s = std::get_if<QString>(&v_)) {
        bool ok = false;
        qint64 i = s->trimmed().toLongLong(&ok);
        return ok ? i : 0;
    }
    return 0;
}

Decimal Value::toDecimal() const
{
    if (auto d = std::get_if<Decimal>(&v_)) return *d;
    if (auto i = std::get_if<qint64>(&v_)) return StoredDecimal::fromInteger(*i).value_or(Decimal());
    if (auto s = std::get_if<QString>(&v_)) return Decimal::parse(*s).value_or(Decimal());
    return {};
}

QDate Value::toDate() const
{
    if (auto d = std::get_if<QDate>(&v_)) return *d;
    if (auto d = std::get_if<QDateTime>(&v_)) return d->date();
    if (auto s = std::get_if<QString>(&v_)) {
        const QString t = s->trimmed();
        // Only the first ten characters are read here, so "1990-05-03 08:30:00" still gives its
        // date. The later formats take the whole text and allow single digits, as in "1990/5/3".
        QDate d = QDate::fromString(t.left(10), kDateStorageFormat);
        if (!d.isValid()) d = QDate::fromString(t, "yyyy/M/d");
        if (!d.isValid()) d = QDate::fromString(t, "yyyy-M-d");
        if (!d.isValid()) d = QDate::fromString(t, "yyyy.M.d");
        return d;
    }
    return {};
}

QDateTime Value::toDateTime() const
{
    if (auto d = std::get_if<QDateTime>(&v_)) return *d;
    if (auto d = std::get_if<QDate>(&v_)) return d->startOfDay();
    if (auto s = std::get_if<QString>(&v_)) {
        QDateTime dt = QDateTime::fromString(s->trimmed(), kDateTimeStorageFormat);
        if (dt.isValid()) return dt;
        // Text without a full time falls back to its date: "1990-05-03 08:30" lacks seconds, so
        // the result is the start of that day and 08:30 is dropped.
        QDate d = toDate();
        return d.isValid() ? d.startOfDay() : QDateTime();
    }
    return {};
}

std::optional<Value> Value::convert(const Value& v, FieldType type)
{
    if (v.isNull()) return Value();
    // Blank text empties a field of another type: "  " becomes null for a Date, but a Text field
    // keeps its spaces.
    if (v.isText() && std::get<QString>(v.v_).trimmed().isEmpty() && type != FieldType::Text) return Value();
    switch (type) {
    case FieldType::Text:
        return Value(v.toText());
    case FieldType::Integer: {
        if (v.isInteger()) return v;
        // A decimal is rounded, not refused, whereas the text "2.5" fails toLongLong below and
        // gives nullopt.
        if (v.isDecimal()) return Value(v.toInteger());
        bool ok = false;
        qint64 i = v.toText().trimmed().toLongLong(&ok);
        if (!ok) return std::nullopt;
        return Value(i);
    }
    case FieldType::Decimal: {
        if (v.isDecimal()) return v;
        if (v.isInteger()) return Value(v.toDecimal());
        auto d = Decimal::parse(v.toText());
        if (!d) return std::nullopt;
        return Value(*d);
    }
    case FieldType::Date: {
        // A typed text is a whole date or nothing: "1990-05-031" is not cut to 1990-05-03.
        if (v.isText()) {
            const auto d = DateText::parseTypedDate(std::get<QString>(v.v_));
            if (!d) return std::nullopt;
            return Value(*d);
        }
        // Non-text values arrive here: a date-time loses its time, and an integer or decimal gives
        // an invalid date and so nullopt.
        QDate d = v.toDate();
        if (!d.isValid()) return std::nullopt;
        return Value(d);
    }
    case FieldType::DateTime: {
        if (v.isText()) {
            const auto d = DateText::parseTypedDateTime(std::get<QString>(v.v_));
            if (!d) return std::nullopt;
            return Value(*d);
        }
        QDateTime d = v.toDateTime();
        if (!d.isValid()) return std::nullopt;
        return Value(d);
    }
    }
    return std::nullopt;
}
