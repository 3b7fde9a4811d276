#pragma once
// DisplayFormat: the text a grid shows for a stored value under a display format ("##0.00", "yyyy.MM.dd").

#include "db/value.h"

namespace DisplayFormat {

// Number pattern: '0' a digit always shown, '#' a digit shown when needed, '.' the point,
// ',' thousands separators; other characters are copied. Rounded half away from zero; places beyond
// the four a decimal holds are zeros. "positive;negative;zero" sections: the negative one shows the
// figure without its sign ("#,##0.00;(#,##0.00)"), the zero one a figure that shows as zero.
QString number(Decimal d, const QString& pattern);
// Text of a value of the given type: numbers by the pattern (plain when it is empty), dates and
// date-times by a Qt date pattern (storage form when it is empty), null as an empty text.
QString text(const Value& v, FieldType type, const QString& pattern);

}  // namespace DisplayFormat
