#pragma once
// DatabasePassword: sets, changes or removes the password of the database in use.

#include <QString>

class TDataModule2;

namespace DatabasePassword {

// Re-keys the database into a new file (SQLCipher's export), checks it, renames it into place and
// reopens the connection; the credential-store entry follows (removed for an empty password).
// Throws DbError with the reason; the database and the entry then stay as they were.
void change(TDataModule2& dm, const QString& newPassword);

}  // namespace DatabasePassword
