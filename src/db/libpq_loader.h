#pragma once
// LibpqLoader: the PostgreSQL client library, opened at the first connection to a server, so a
// counter on a file never loads it (nor the libraries it brings: Kerberos, LDAP, TLS).

class LibpqLoader {
public:
    // Opens libpq.so.5 once; throws DbError with a Chinese text when it is not installed.
    static void load();
    static bool isLoaded();
    // A function of the library (opened first); throws DbError when missing.
    static void* symbol(const char* name);
};
