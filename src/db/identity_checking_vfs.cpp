/*
 * Wraps SQLite's default VFS: each opened file is a File whose storage also holds the real VFS's
 * file object, and its calls are passed on to that object. For a main database, xOpen records the
 * device and inode numbers, and xLock compares them with those of the path whenever the lock rises
 * from none to shared. A mismatch gives the lock back, marks the file and fails the call;
 * mainFileReplaced() reads that mark through a private file control. name() registers the VFS and
 * has to run before a connection is opened with it.
 */
#include "db/identity_checking_vfs.h"

#include <cstring>
#include <mutex>
#include <string>
#include <sqlcipher/sqlite3.h>
#include <sys/stat.h>

// A maintenance command replaces the database by a rename only while it holds the exclusive lock of the
// old file. A connection checks, each time it takes its first (shared) lock, that its path still names the
// file it has open: holding that lock, no rename can come between the check and its reads and writes, and
// another counter's journal of the new file is never played into (or deleted by) the old one.

namespace {

// Has to differ from the file-control codes of SQLite and of the real VFS, since xFileControl
// answers it before passing anything on.
constexpr int kReplacedQuery = 0x51480001;  // file control: was the file found replaced?

// SQLite allocates this and sees only an sqlite3_file, so base must stay the first member for
// cast() to hold. real points just past this struct in the same allocation. path is owned here and
// set only for a main database; dev and ino are those xOpen found under that path.
struct File {
    sqlite3_file base;
    sqlite3_file* real;
    bool mainDb;
    bool replaced;
    int lock;
    dev_t dev;
    ino_t ino;
    std::string* path;
};

// Looks up the default VFS at each call, which works only as long as this VFS is not itself the
// default.
sqlite3_vfs* realVfs() { return sqlite3_vfs_find(nullptr); }
File* cast(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
sqlite3_file* real(sqlite3_file* f) { return cast(f)->real; }

// A file is told by its device and inode numbers together, which a rename onto the path changes.
// Returns false, leaving the outputs untouched, when the path cannot be examined, for example when
// no file is there.
bool identity(const std::string& path, dev_t* dev, ino_t* ino)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    *dev = st.st_dev;
    *ino = st.st_ino;
    return true;
}

int xClose(sqlite3_file* f)
{
    File* p = cast(f);
    // A real file without methods was never opened and has nothing to close.
    const int rc = p->real->pMethods ? p->real->pMethods->xClose(p->real) : SQLITE_OK;
    delete p->path;
    p->path = nullptr;
    return rc;
}
int xRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), b, n, o); }
int xWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) { return real(f)->pMethods->xWrite(real(f), b, n, o); }
int xTruncate(sqlite3_file* f, sqlite3_int64 s) { return real(f)->pMethods->xTruncate(real(f), s); }
int xSync(sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); }
int xFileSize(sqlite3_file* f, sqlite3_int64* s) { return real(f)->pMethods->xFileSize(real(f), s); }

// Tracks the lock level beside the real file so that the check runs once per locking period. Going
// none, shared, reserved, exclusive and back to shared checks once; after a drop to none, the next
// shared lock checks again.
int xLock(sqlite3_file* f, int level)
{
    File* p = cast(f);
    const bool first = p->mainDb && p->lock == SQLITE_LOCK_NONE && level == SQLITE_LOCK_SHARED;
    // The real lock comes first: a check made before it could be outdated by a rename in between.
    const int rc = p->real->pMethods->xLock(p->real, level);
    if (rc != SQLITE_OK) return rc;
    if (first) {
        dev_t dev;
        ino_t ino;
        // A path that can no longer be examined counts as replaced too.
        if (!identity(*p->path, &dev, &ino) || dev != p->dev || ino != p->ino) {
            // The refused lock must be released here, because SQLite takes the failed call as no
            // lock gained. p->lock is still none, so a later attempt is checked again.
            p->real->pMethods->xUnlock(p->real, SQLITE_LOCK_NONE);
            p->replaced = true;
            return SQLITE_IOERR_LOCK;
        }
    }
    if (level > p->lock) p->lock = level;
    return SQLITE_OK;
}
int xUnlock(sqlite3_file* f, int level)
{
    File* p = cast(f);
    const int rc = p->real->pMethods->xUnlock(p->real, level);
    // Lowered only after the real unlock succeeded, so the recorded level never falls below the
    // lock really held.
    if (rc == SQLITE_OK && level < p->lock) p->lock = level;
    return rc;
}
int xCheckReservedLock(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
int xFileControl(sqlite3_file* f, int op, void* arg)
{
    // Answered here and not passed on; arg must point to an int.
    if (op == kReplacedQuery) {
        *static_cast<int*>(arg) = cast(f)->replaced ? 1 : 0;
        return SQLITE_OK;
    }
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int xSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int xDeviceCharacteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
int xShmMap(sqlite3_file* f, int pg, int sz, int extend, void volatile** out)
{
    return real(f)->pMethods->xShmMap(real(f), pg, sz, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) { return real(f)->pMethods->xShmLock(real(f), offset, n, flags); }
void xShmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
int xShmUnmap(sqlite3_file* f, int del) { return real(f)->pMethods->xShmUnmap(real(f), del); }
int xFetch(sqlite3_file* f, sqlite3_int64 o, int n, void** out) { return real(f)->pMethods->xFetch(real(f), o, n, out); }
int xUnfetch(sqlite3_file* f, sqlite3_int64 o, void* p) { return real(f)->pMethods->xUnfetch(real(f), o, p); }

// The initializer is positional, so the order must follow sqlite3_io_methods. Version 3 tells
// SQLite that the shared-memory and fetch entries are present.
const sqlite3_io_methods kMethods = {3, xClose, xRead, xWrite, xTruncate, xSync, xFileSize, xLock, xUnlock,
                                     xCheckReservedLock, xFileControl, xSectorSize, xDeviceCharacteristics,
                                     xShmMap, xShmLock, xShmBarrier, xShmUnmap, xFetch, xUnfetch};

int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    File* p = cast(f);
    // SQLite calls xClose after a failed open only if pMethods is set, so it stays null until the
    // real file is open and path is filled.
    p->base.pMethods = nullptr;
    p->real = reinterpret_cast<sqlite3_file*>(p + 1);
    // SQLite passes a null name for temporary files, which have no path to compare.
    p->mainDb = (flags & SQLITE_OPEN_MAIN_DB) && name;
    p->replaced = false;
    p->lock = SQLITE_LOCK_NONE;
    p->path = nullptr;
    // The file's identity is its path's before and after the open: equal, the descriptor is that file.
    for (int attempt = 0;; ++attempt) {
        dev_t dev = 0, dev2 = 0;
        ino_t ino = 0, ino2 = 0;
        const bool before = p->mainDb && identity(name, &dev, &ino);
        const int rc = realVfs()->xOpen(realVfs(), name, p->real, flags, outFlags);
        if (rc != SQLITE_OK) return rc;
        // A file that did not exist before the open has just been created, so the second look
        // alone is enough. When both looks exist and differ, the path was renamed over meanwhile
        // and the open is repeated, up to six opens in all.
        if (!p->mainDb || (identity(name, &dev2, &ino2) && (!before || (dev == dev2 && ino == ino2))) || attempt == 5) {
            p->dev = dev2;
            p->ino = ino2;
            break;
        }
        // The next attempt opens into the same storage, so the descriptor has to be closed first.
        p->real->pMethods->xClose(p->real);
    }
    if (p->mainDb) p->path = new std::string(name);
    p->base.pMethods = &kMethods;
    return SQLITE_OK;
}

// Calls on the VFS itself hand over realVfs() as the first argument, because the real VFS expects
// its own object there.
int xDelete(sqlite3_vfs*, const char* name, int syncDir) { return realVfs()->xDelete(realVfs(), name, syncDir); }
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return realVfs()->xAccess(realVfs(), name, flags, out); }
int xFullPathname(sqlite3_vfs*, const char* name, int n, char* out) { return realVfs()->xFullPathname(realVfs(), name, n, out); }
void* xDlOpen(sqlite3_vfs*, const char* name) { return realVfs()->xDlOpen(realVfs(), name); }
void xDlError(sqlite3_vfs*, int n, char* out) { realVfs()->xDlError(realVfs(), n, out); }
void (*xDlSym(sqlite3_vfs*, void* h, const char* sym))(void) { return realVfs()->xDlSym(realVfs(), h, sym); }
void xDlClose(sqlite3_vfs*, void* h) { realVfs()->xDlClose(realVfs(), h); }
int xRandomness(sqlite3_vfs*, int n, char* out) { return realVfs()->xRandomness(realVfs(), n, out); }
int xSleep(sqlite3_vfs*, int us) { return realVfs()->xSleep(realVfs(), us); }
int xCurrentTime(sqlite3_vfs*, double* t) { return realVfs()->xCurrentTime(realVfs(), t); }
int xGetLastError(sqlite3_vfs*, int n, char* out) { return realVfs()->xGetLastError(realVfs(), n, out); }
int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* t) { return realVfs()->xCurrentTimeInt64(realVfs(), t); }
int xSetSystemCall(sqlite3_vfs*, const char* n, sqlite3_syscall_ptr p) { return realVfs()->xSetSystemCall(realVfs(), n, p); }
sqlite3_syscall_ptr xGetSystemCall(sqlite3_vfs*, const char* n) { return realVfs()->xGetSystemCall(realVfs(), n); }
const char* xNextSystemCall(sqlite3_vfs*, const char* n) { return realVfs()->xNextSystemCall(realVfs(), n); }

}  // namespace

const char* IdentityCheckingVfs::name()
{
    static std::once_flag once;
    // SQLite keeps the pointer after registration, so the object must live as long as the program.
    static sqlite3_vfs vfs;
    std::call_once(once, [] {
        // Ensures that the default VFS is registered before realVfs() looks for it.
        sqlite3_initialize();
        sqlite3_vfs* base = realVfs();
        std::memset(&vfs, 0, sizeof vfs);
        vfs.iVersion = 3;
        // Room for both objects in one allocation; xOpen places the real one at p + 1.
        vfs.szOsFile = int(sizeof(File)) + base->szOsFile;
        vfs.mxPathname = base->mxPathname;
        vfs.zName = "qinghe-identity";
        vfs.xOpen = xOpen;
        vfs.xDelete = xDelete;
        vfs.xAccess = xAccess;
        vfs.xFullPathname = xFullPathname;
        vfs.xDlOpen = xDlOpen;
        vfs.xDlError = xDlError;
        vfs.xDlSym = xDlSym;
        vfs.xDlClose = xDlClose;
        vfs.xRandomness = xRandomness;
        vfs.xSleep = xSleep;
        vfs.xCurrentTime = xCurrentTime;
        vfs.xGetLastError = xGetLastError;
        vfs.xCurrentTimeInt64 = xCurrentTimeInt64;
        vfs.xSetSystemCall = xSetSystemCall;
        vfs.xGetSystemCall = xGetSystemCall;
        vfs.xNextSystemCall = xNextSystemCall;
        // The 0 keeps this VFS from becoming the default; otherwise realVfs() would find this one
        // and every forwarded call would end in itself.
        sqlite3_vfs_register(&vfs, 0);
    });
    return vfs.zName;
}

// Gives false for a null connection and when the query is not answered, as with a connection
// opened through a VFS that does not know the code. The mark is never cleared on an open file, so
// the answer stays true until the connection is closed.
bool IdentityCheckingVfs::mainFileReplaced(sqlite3* db)
{
    if (!db) return false;
    int replaced = 0;
    if (sqlite3_file_control(db, "main", kReplacedQuery, &replaced) != SQLITE_OK) return false;
    return replaced != 0;
}
