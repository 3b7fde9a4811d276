#pragma once
// ChineseAmount: an amount in Chinese capitals as invoices print it ("壹佰贰拾叁元肆角伍分").

#include "db/decimal.h"

#include <QString>

namespace ChineseAmount {

// Rounded to the fen; "零元整" for zero, "负" before negatives, "整" when no fen follows.
QString capitals(Decimal amount);

}  // namespace ChineseAmount
