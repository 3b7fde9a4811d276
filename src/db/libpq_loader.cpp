/*
 * Defines the program's own versions of the libpq functions it uses, so callers write ordinary PQ
 * calls while the real library is opened at run time. The first call of each function goes through
 * LibpqLoader::symbol() to the one shared library object and keeps the address it gets; later
 * calls jump straight to it. A failed load or lookup reaches the caller as a DbError, so any PQ
 * function here can throw on its first use.
 */
#include "db/libpq_loader.h"

#include "db/database.h"
#include "db/shared_library.h"

#include <libpq-fe.h>

namespace {

// The single library object behind load(), isLoaded() and symbol(). As a function-local static it
// is built at first use, so it does not depend on the initialization order of other files.
SharedLibrary& library()
{
    // The first text is for a library that cannot be found, the second for one that lacks a
    // function.
    static SharedLibrary l("libpq.so.5",
                           QStringLiteral("无法连接数据库服务器：找不到 PostgreSQL 客户端库 libpq.so.5（Debian 软件包 libpq5）"),
                           QStringLiteral("PostgreSQL 客户端库 libpq.so.5 缺少函数 %1"));
    return l;
}

// Connections expect the database's own error; a missing library counts as no connection (08001).
template <class F> auto asDbError(F f)
{
    // The result type follows the callable: nothing for load(), an address for symbol(). Only
    // SharedLibrary::Missing is translated; other exceptions pass through unchanged.
    try {
        return f();
    } catch (const SharedLibrary::Missing& e) {
        // The library's state decides the SQLSTATE. If it is not open, the error carries 08001
        // like a failed connection; if it is open and only a function is missing, the state stays
        // empty, so the error does not look like a server that cannot be reached.
        throw DbError(e.text(), 0, e.detail(), library().isLoaded() ? QString() : QStringLiteral("08001"));
    }
}

}  // namespace

// Calling this before connecting brings a missing library to light at a chosen point instead of
// inside the first PQ call.
void LibpqLoader::load() { asDbError([] { library().load(); }); }
// Does not go through asDbError, as it only asks for the state and does not request a load.
bool LibpqLoader::isLoaded() { return library().isLoaded(); }
void* LibpqLoader::symbol(const char* name) { return asDbError([name] { return library().symbol(name); }); }

// The functions of libpq the program calls, each looked up at its first call.
#define QINGHE_LIBPQ(result, name, parameters, arguments)                                     \
    extern "C" result name parameters                                                          \
    {                                                                                          \
        static const auto f = reinterpret_cast<result(*) parameters>(LibpqLoader::symbol(#name)); \
        return f arguments;                                                                    \
    }

// Each line gives result type, name, parameter list and the same arguments in call form. For
// PQclear the macro looks up "PQclear", casts the address to void(*)(PGresult *res) and calls
// f(res). The signature must agree with libpq-fe.h, because the cast itself checks nothing; the
// header's declarations make the compiler reject a mismatch. Initialization of the static f is
// thread-safe, and if the lookup throws, f stays uninitialized and the next call tries again. A
// libpq function not listed here has no definition in this file, so a new use needs its own line.
QINGHE_LIBPQ(void, PQclear, (PGresult *res), (res))
QINGHE_LIBPQ(char *, PQcmdStatus, (PGresult *res), (res))
QINGHE_LIBPQ(char *, PQcmdTuples, (PGresult *res), (res))
QINGHE_LIBPQ(PGconn *, PQconnectdbParams, (const char *const *keywords, const char *const *values, int expand_dbname), (keywords, values, expand_dbname))
QINGHE_LIBPQ(int, PQconnectionNeedsPassword, (const PGconn *conn), (conn))
QINGHE_LIBPQ(char *, PQdb, (const PGconn *conn), (conn))
QINGHE_LIBPQ(char *, PQerrorMessage, (const PGconn *conn), (conn))
QINGHE_LIBPQ(PGresult *, PQexec, (PGconn *conn, const char *query), (conn, query))
QINGHE_LIBPQ(PGresult *, PQexecParams, (PGconn *conn, const char *command, int nParams, const Oid *paramTypes, const char *const *paramValues, const int *paramLengths, const int *paramFormats, int resultFormat), (conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat))
QINGHE_LIBPQ(PGresult *, PQexecPrepared, (PGconn *conn, const char *stmtName, int nParams, const char *const *paramValues, const int *paramLengths, const int *paramFormats, int resultFormat), (conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat))
QINGHE_LIBPQ(void, PQfinish, (PGconn *conn), (conn))
QINGHE_LIBPQ(int, PQfmod, (const PGresult *res, int field_num), (res, field_num))
QINGHE_LIBPQ(char *, PQfname, (const PGresult *res, int field_num), (res, field_num))
QINGHE_LIBPQ(Oid, PQftable, (const PGresult *res, int field_num), (res, field_num))
QINGHE_LIBPQ(int, PQftablecol, (const PGresult *res, int field_num), (res, field_num))
QINGHE_LIBPQ(Oid, PQftype, (const PGresult *res, int field_num), (res, field_num))
QINGHE_LIBPQ(PGresult *, PQgetResult, (PGconn *conn), (conn))
QINGHE_LIBPQ(int, PQgetisnull, (const PGresult *res, int tup_num, int field_num), (res, tup_num, field_num))
QINGHE_LIBPQ(int, PQgetlength, (const PGresult *res, int tup_num, int field_num), (res, tup_num, field_num))
QINGHE_LIBPQ(char *, PQgetvalue, (const PGresult *res, int tup_num, int field_num), (res, tup_num, field_num))
QINGHE_LIBPQ(char *, PQhost, (const PGconn *conn), (conn))
QINGHE_LIBPQ(int, PQnfields, (const PGresult *res), (res))
QINGHE_LIBPQ(int, PQntuples, (const PGresult *res), (res))
QINGHE_LIBPQ(char *, PQport, (const PGconn *conn), (conn))
QINGHE_LIBPQ(PGresult *, PQprepare, (PGconn *conn, const char *stmtName, const char *query, int nParams, const Oid *paramTypes), (conn, stmtName, query, nParams, paramTypes))
QINGHE_LIBPQ(int, PQputCopyData, (PGconn *conn, const char *buffer, int nbytes), (conn, buffer, nbytes))
QINGHE_LIBPQ(int, PQputCopyEnd, (PGconn *conn, const char *errormsg), (conn, errormsg))
QINGHE_LIBPQ(void, PQreset, (PGconn *conn), (conn))
QINGHE_LIBPQ(char *, PQresultErrorField, (const PGresult *res, int fieldcode), (res, fieldcode))
QINGHE_LIBPQ(ExecStatusType, PQresultStatus, (const PGresult *res), (res))
QINGHE_LIBPQ(int, PQsendQueryParams, (PGconn *conn, const char *command, int nParams, const Oid *paramTypes, const char *const *paramValues, const int *paramLengths, const int *paramFormats, int resultFormat), (conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat))
QINGHE_LIBPQ(int, PQsendQueryPrepared, (PGconn *conn, const char *stmtName, int nParams, const char *const *paramValues, const int *paramLengths, const int *paramFormats, int resultFormat), (conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat))
QINGHE_LIBPQ(PQnoticeProcessor, PQsetNoticeProcessor, (PGconn *conn, PQnoticeProcessor proc, void *arg), (conn, proc, arg))
QINGHE_LIBPQ(int, PQsetSingleRowMode, (PGconn *conn), (conn))
QINGHE_LIBPQ(ConnStatusType, PQstatus, (const PGconn *conn), (conn))
QINGHE_LIBPQ(PGTransactionStatusType, PQtransactionStatus, (const PGconn *conn), (conn))
