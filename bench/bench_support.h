#pragma once
// Helpers of the benchmarks: the bare engine loop a row set is compared with, heap and peak memory.

#include "db/database.h"
#include "db/pg_connection.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <libpq-fe.h>
#include <malloc.h>
#include <sqlcipher/sqlite3.h>
#include <sys/resource.h>
#include <time.h>
#include <cstdio>
#include <unistd.h>
#include <string>
#include <vector>

namespace bench {

// The bare engine: prepare, step every row and fetch every cell in its stored form (number or
// UTF-8 text), as any reader must. Returns the rows.
inline std::int64_t bareStep(Database& db, const QString& sql)
{
    if (PgConnection* server = db.server()) {
        // On a server: one libpq result, every cell's text touched.
        PGresult* r = PQexec(server->handle(), sql.toUtf8().constData());
        if (PQresultStatus(r) != PGRES_TUPLES_OK && PQresultStatus(r) != PGRES_COMMAND_OK) {
            PQclear(r);
            server->raise(nullptr);
        }
        const int rows = PQntuples(r), n = PQnfields(r);
        std::int64_t sink = 0;
        for (int i = 0; i < rows; ++i)
            for (int c = 0; c < n; ++c) sink += PQgetlength(r, i, c) + *PQgetvalue(r, i, c);
        PQclear(r);
        benchmark::DoNotOptimize(sink);
        return rows;
    }
    sqlite3_stmt* st = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db.handle(), text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK) db.raise();
    const int n = sqlite3_column_count(st);
    std::int64_t rows = 0, sink = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER: sink += sqlite3_column_int64(st, c); break;
            case SQLITE_FLOAT: sink += std::int64_t(sqlite3_column_double(st, c)); break;
            case SQLITE_NULL: break;
            default: sink += sqlite3_column_bytes(st, c) + *reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            }
        }
    }
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(sink);
    return rows;
}

// The statements a piece of the program runs on a file database, each with its values written in
// (sqlite3_expanded_sql), in order; triggers' own statements are left out. Replayed with
// replayBare() they are the bare-SQL twin of that piece.
class SqlTrace {
public:
    explicit SqlTrace(Database& db) : db_(db.handle()) { sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &SqlTrace::onStatement, this); }
    ~SqlTrace() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
    SqlTrace(const SqlTrace&) = delete;
    SqlTrace& operator=(const SqlTrace&) = delete;
    std::vector<std::string> statements;

private:
    static int onStatement(unsigned, void* self, void* stmt, void* text)
    {
        const char* sql = static_cast<const char*>(text);
        if (sql && sql[0] == '-' && sql[1] == '-') return 0;  // a trigger's statement
        if (char* expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(stmt))) {
            static_cast<SqlTrace*>(self)->statements.emplace_back(expanded);
            sqlite3_free(expanded);
        }
        return 0;
    }
    sqlite3* db_;
};

// Runs traced statements through bare sqlite3_exec, every cell of every row touched.
inline std::int64_t replayBare(Database& db, const std::vector<std::string>& statements)
{
    std::int64_t sink = 0;
    auto touch = [](void* out, int n, char** values, char**) {
        auto* s = static_cast<std::int64_t*>(out);
        for (int c = 0; c < n; ++c)
            if (values[c]) *s += *values[c];
        return 0;
    };
    for (const std::string& sql : statements) {
        char* error = nullptr;
        if (sqlite3_exec(db.handle(), sql.c_str(), touch, &sink, &error) != SQLITE_OK) {
            const QString message = QString::fromUtf8(error ? error : "?");
            sqlite3_free(error);
            throw DbError(message);
        }
    }
    benchmark::DoNotOptimize(sink);
    return sink;
}

// Bytes of the heap in use.
inline std::size_t heapInUse() { return mallinfo2().uordblks; }

// Peak resident memory of the process so far, in MiB.
inline double peakResidentMB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// Resident memory of the process now, in MiB.
inline double residentMB()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// CPU seconds of this thread: ratios measured with it do not depend on what else the machine runs.
inline double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Wall and CPU seconds per run of a timed body.
struct Timer {
    using Clock = std::chrono::steady_clock;
    double wall = 0, cpu = 0;
    std::int64_t runs = 0;
    template <typename F> void time(F&& f)
    {
        const auto t0 = Clock::now();
        const double c0 = threadSeconds();
        f();
        cpu += threadSeconds() - c0;
        wall += std::chrono::duration<double>(Clock::now() - t0).count();
        ++runs;
    }
    double wallPerRun() const { return runs ? wall / double(runs) : 0; }
    double cpuPerRun() const { return runs ? cpu / double(runs) : 0; }
};

}  // namespace bench
