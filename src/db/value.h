#pragma once
// Value: one typed database value (null, text, integer, exact decimal, date, date-time).

#include "db/decimal.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <variant>

enum class FieldType { Text, Integer, Decimal, Date, DateTime };

class Value {
public:
    Value() = default;
    Value(const QString& s) : v_(s) {}
    Value(const char* s) : v_(QString::fromUtf8(s)) {}
    Value(int i) : v_(qint64(i)) {}
    Value(qint64 i) : v_(i) {}
    Value(Decimal d) : v_(d) {}
    Value(QDate d) { if (d.isValid()) v_ = d; }
    Value(const QDateTime& d) { if (d.isValid()) v_ = d; }

    bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
    bool isText() const { return std::holds_alternative<QString>(v_); }
    bool isInteger() const { return std::holds_alternative<qint64>(v_); }
    bool isDecimal() const { return std::holds_alternative<Decimal>(v_); }
    bool isDate() const { return std::holds_alternative<QDate>(v_); }
    bool isDateTime() const { return std::holds_alternative<QDateTime>(v_); }

    // Conversions; null and unconvertible values give the empty/zero/invalid result.
    QString toText() const;
    qint64 toInteger() const;
    Decimal toDecimal() const;
    QDate toDate() const;
    QDateTime toDateTime() const;

    bool operator==(const Value& o) const { return v_ == o.v_; }

    // Converts to the storage type of a field; text that cannot be converted gives nullopt.
    static std::optional<Value> convert(const Value& v, FieldType type);

private:
    std::variant<std::monostate, QString, qint64, Decimal, QDate, QDateTime> v_;
};

// Storage text of dates: 'yyyy-MM-dd' and 'yyyy-MM-dd HH:mm:ss'.
inline constexpr const char* kDateStorageFormat = "yyyy-MM-dd";
inline constexpr const char* kDateTimeStorageFormat = "yyyy-MM-dd HH:mm:ss";
