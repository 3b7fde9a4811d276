#pragma once
// PriceGeneration: fills one sale-price column of every product from the base price and a factor.

#include <QString>
#include <optional>

class Database;

namespace PriceGeneration {

// "售价一" … "售价五" → "SJ1" … "SJ5"; any other text → nullopt.
std::optional<QString> targetColumn(const QString& levelText);

// Sets the target column of every bm_cc row to DJ × factor, the factor taken exactly as typed (up to
// 18 digits), the product rounded once, half away from zero, to the column's three fraction digits;
// a product without DJ gets no sale price. All rows change or none. Returns an empty text on success,
// else the Chinese error text (a factor that is not a plain decimal number, too many digits, a price too large).
QString generate(Database& db, const QString& targetColumn, const QString& factorText);

}  // namespace PriceGeneration
