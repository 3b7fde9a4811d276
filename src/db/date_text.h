#pragma once
// DateText: dates and times read straight from their stored text, and the whole-date forms a clerk types.

#include <QDate>
#include <QDateTime>
#include <QStringView>
#include <optional>

namespace DateText {

// Exactly "yyyy-MM-dd" (ten ASCII characters) naming a real day; nullopt for anything else.
std::optional<QDate> parseStoredDate(const char* text, qsizetype length);
// Exactly "yyyy-MM-dd HH:mm:ss" naming a real day and time; nullopt for anything else.
std::optional<QDateTime> parseStoredDateTime(const char* text, qsizetype length);

// A date typed as a whole: yyyy-MM-dd, yyyy.MM.dd, yyyy/MM/dd (month and day may have one digit)
// or yyyyMMdd, with blanks around; nullopt for any other text or an impossible day.
std::optional<QDate> parseTypedDate(QStringView text);
// A whole "yyyy-MM-dd HH:mm:ss" (or "yyyy-MM-dd HH:mm"), or a typed date at the start of the day.
std::optional<QDateTime> parseTypedDateTime(QStringView text);

}  // namespace DateText
