#pragma once
// NextDocumentNumber: the next 13-character number of a sales order or voucher (date + daily sequence).

#include <QDate>
#include <QString>
#include <stdexcept>

class Database;

// Raised when no number can be proposed: a hand-typed number of today blocks the sequence, or
// the day's sequence is used up. message() is the Chinese text shown to the user.
class DocumentNumberError : public std::runtime_error {
public:
    enum Kind { BadSequence, Exhausted };
    DocumentNumberError(Kind kind, const QString& message)
        : std::runtime_error(message.toStdString()), kind_(kind), message_(message) {}
    Kind kind() const { return kind_; }
    const QString& message() const { return message_; }

private:
    Kind kind_;
    QString message_;
};

namespace DocumentNumber {
inline constexpr const char* kFallback = "19990101";  // no number of today yet
inline constexpr const char* kFloorSuffix = "00000";
inline constexpr const char* kFirstSuffix = "00001";
inline constexpr const char* kPad = "0000";
inline constexpr int kLength = 13;
inline constexpr int kMaxSequence = 99999;

// What the clerk is told when a document was stored under the next free number, its own having
// been taken by another counter meanwhile.
inline QString renumberedMessage(const QString& from, const QString& to)
{
    return QStringLiteral("单号“%1”已被其他收款台使用，本单已改存为“%2”").arg(from, to);
}

// The next number after `last` (today's greatest stored number, or the fallback) on the day `day`
// ("yyyymmdd"). Throws DocumentNumberError.
QString following(const QString& last, const QString& day);
}  // namespace DocumentNumber

// Proposes the next number of `table` ("xsd_zb" or "zcd_zb", any letter case) for the day `today`.
// Only reads; the number is taken only when a document is saved under it. Throws DbError for a
// database error (or an unknown table) and DocumentNumberError when no number can be proposed.
QString NextDocumentNumber(Database& db, const QString& table, const QDate& today = QDate::currentDate());
