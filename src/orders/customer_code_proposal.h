#pragma once
// CustomerCodeProposal: the code proposed for a new customer, one more than the previous code in its width.

#include <QString>

class Database;

namespace CustomerCodeProposal {

// One more than `previous`, written with the previous code's number of characters: leading zeros
// kept, a carry beyond the width cut off ("0041" → "0042", "9999" → "0000"). A previous code that
// is not a number (empty, letters) gives the empty text.
QString after(const QString& previous);

// The greatest stored customer code in text order, the walk-in customer "999" excepted; empty
// when there is none. Throws DbError.
QString greatestStoredCode(Database& db);

}  // namespace CustomerCodeProposal
