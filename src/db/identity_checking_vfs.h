#pragma once
// IdentityCheckingVfs: SQLite's file layer with one check more — a database file that another program
// replaced (another file now at its path) is never read or written again through the old one.

struct sqlite3;

namespace IdentityCheckingVfs {

// The name to open connections with; registered on the first call.
const char* name();

// True when the connection's main file was found replaced: its lock was refused, the statement failed
// with SQLITE_IOERR_LOCK and the connection should be opened again by its path.
bool mainFileReplaced(sqlite3* db);

}  // namespace IdentityCheckingVfs
