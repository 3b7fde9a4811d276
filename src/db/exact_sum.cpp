#include "db/exact_sum.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sqlcipher/sqlite3.h>
#include <cstdint>
#include <string>

namespace {

__extension__ typedef __int128 Wide;
constexpr int kScale = 10;  // fraction digits kept of each value
constexpr Wide kUnit = 10'000'000'000;
constexpr Wide kLimit = Wide(1) << 120;

Wide pow10(int n)
{
    Wide p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

struct Sum {
    Wide units;     // exact sum in 1e-10
    double approx;  // fallback once the exact sum cannot hold a value
    long long count;
    bool real;      // a non-integer input was seen
    bool inexact;   // a value beyond the exact range was seen
    bool overflow;  // integer overflow of an all-integer sum
};

// A REAL as its 15 significant digits, in 1e-10 units; false when out of range.
bool realUnits(double v, Wide& out)
{
    if (!std::isfinite(v)) return false;
    // Values with at most four fraction digits, the usual case, without formatting.
    if (std::fabs(v) < 1e11) {
        const long double scaled = static_cast<long double>(v) * 10000.0L;
        const long long n = std::llroundl(scaled);
        if (std::fabs(static_cast<long double>(v) - static_cast<long double>(n) / 10000.0L)
            <= std::fabs(static_cast<long double>(v)) * 2.5e-16L) {
            out = Wide(n) * 1'000'000;
            return true;
        }
    }
    char text[40];
    std::snprintf(text, sizeof text, "%.14e", v);  // d.dddddddddddddde±XX
    const bool neg = text[0] == '-';
    const char* p = text + (neg ? 1 : 0);
    Wide mantissa = 0;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') mantissa = mantissa * 10 + (*p - '0');
    const int exponent = std::atoi(p + 1) - 14 + kScale;  // value = mantissa * 10^(exponent - kScale)
    if (exponent > 20) return false;
    if (exponent >= 0) mantissa *= pow10(exponent);
    else if (exponent < -30) mantissa = 0;
    else {
        const Wide d = pow10(-exponent);
        mantissa = (mantissa + d / 2) / d;
    }
    out = neg ? -mantissa : mantissa;
    return true;
}

// The sum of a group, in SQLite's zeroed per-group memory; that memory is only 8-byte aligned,
// a Sum (128-bit members) needs 16, so it sits at the first aligned place inside.
Sum* groupSum(sqlite3_context* ctx, bool create)
{
    void* raw = sqlite3_aggregate_context(ctx, create ? int(sizeof(Sum) + alignof(Sum)) : 0);
    if (!raw) return nullptr;
    const auto at = (reinterpret_cast<std::uintptr_t>(raw) + alignof(Sum) - 1) & ~std::uintptr_t(alignof(Sum) - 1);
    return reinterpret_cast<Sum*>(at);
}

void step(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    Sum* s = groupSum(ctx, true);
    if (!s) return;
    const int type = sqlite3_value_numeric_type(argv[0]);
    if (type == SQLITE_NULL) return;
    ++s->count;
    if (type == SQLITE_INTEGER) {
        const sqlite3_int64 v = sqlite3_value_int64(argv[0]);
        s->approx += double(v);
        if (!s->inexact) s->units += Wide(v) * kUnit;
    } else {
        const double v = type == SQLITE_FLOAT ? sqlite3_value_double(argv[0]) : 0.0;
        s->real = true;
        s->approx += v;
        Wide u = 0;
        if (!s->inexact && realUnits(v, u)) s->units += u;
        else s->inexact = true;
    }
    if (!s->inexact && (s->units > kLimit || s->units < -kLimit)) s->inexact = true;
}

// The exact sum as the nearest double.
double toDouble(const Sum& s)
{
    if (s.inexact) return s.approx;
    Wide u = s.units;
    const bool neg = u < 0;
    if (neg) u = -u;
    std::string digits;
    do { digits.insert(digits.begin(), char('0' + int(u % 10))); u /= 10; } while (u > 0);
    if (digits.size() <= size_t(kScale)) digits.insert(0, size_t(kScale) + 1 - digits.size(), '0');
    digits.insert(digits.size() - size_t(kScale), 1, '.');
    if (neg) digits.insert(digits.begin(), '-');
    return std::strtod(digits.c_str(), nullptr);
}

void sumFinal(sqlite3_context* ctx)
{
    Sum* s = groupSum(ctx, false);
    if (!s || s->count == 0) { sqlite3_result_null(ctx); return; }
    if (!s->real) {
        const Wide whole = s->units / kUnit;
        if (s->inexact || whole > INT64_MAX || whole < INT64_MIN) { sqlite3_result_error(ctx, "integer overflow", -1); return; }
        sqlite3_result_int64(ctx, sqlite3_int64(whole));
        return;
    }
    sqlite3_result_double(ctx, toDouble(*s));
}

void totalFinal(sqlite3_context* ctx)
{
    Sum* s = groupSum(ctx, false);
    sqlite3_result_double(ctx, s ? toDouble(*s) : 0.0);
}

}  // namespace

namespace ExactSum {

void install(sqlite3* db)
{
    sqlite3_create_function_v2(db, "sum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr, step, sumFinal, nullptr);
    sqlite3_create_function_v2(db, "total", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr, step, totalFinal, nullptr);
}

}  // namespace ExactSum
