#pragma once
// NumberInput: what a clerk types into number and date fields — the full-width forms of a Chinese
// input method read as their ASCII forms, and one message for a number that cannot be taken.

#include "db/decimal.h"

#include <QString>
#include <optional>

namespace NumberInput {

// Full-width digits, point, comma, plus, minus, slash, colon and blank as ASCII ("２５．５" → "25.5",
// "－３" → "-3"); the ideographic full stop "。" typed for a point, too. Other characters stay.
QString normalized(const QString& text);

// The message for a number field named `label` that cannot take `text` (as typed): empty, too
// large for a decimal, or not a number. Every number field says it the same way.
QString message(const QString& label, const QString& text);

// The decimal the typed text holds, normalized first; nullopt and the message when it holds none.
// Empty text is refused unless `emptyAllowed` (then it gives nullopt with no message).
std::optional<Decimal> parse(const QString& text, const QString& label, QString* error, bool emptyAllowed = false);

// The whole number the typed text holds, normalized first and blanks around it ignored; nullopt
// when it holds none (empty, a fraction, letters, past the range of int).
std::optional<int> wholeNumber(const QString& text);

}  // namespace NumberInput
