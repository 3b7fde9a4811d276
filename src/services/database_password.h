#pragma once
// DatabasePassword: sets, changes or removes the password of the database in use.

#include <QString>
#include <functional>

class TDataModule2;

namespace DatabasePassword {

// Re-keys the database into a new file (SQLCipher's export), checks it and renames it into place, the
// file taken for this counter alone meanwhile (DatabaseCopy::ExclusiveUse); reopens the connection; the
// credential-store entry follows (removed for an empty password). Throws DbError with the reason; the
// database and the entry then stay as they were.
// A kill at any step leaves a file that opens with the stored password, or a complete "<file>.rekey"
// that does and that completeInterrupted puts in place.
void change(TDataModule2& dm, const QString& newPassword);

// At the start, before the database is opened: an interrupted change's "<file>.rekey" is put in place
// when the database does not open with the stored password and it does; otherwise it is removed
// (unless another counter's change is still writing it). The leftovers of interrupted changes
// ("<file>.rekey.XXXXXX.part") go too.
void completeInterrupted(TDataModule2& dm);

// Tests: called with the name of each step of change() before it is taken ("export", "staged",
// "stored", "renamed").
void setStepHook(std::function<void(const char* step)> hook);

}  // namespace DatabasePassword
