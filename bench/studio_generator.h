#pragma once
// StudioGenerator: a large, realistic studio database on the real schema, reproducible from a seed.

#include <QDate>
#include <QString>
#include <cstdint>

struct StudioOptions {
    std::uint64_t seed = 1;
    double scale = 1.0;                 // multiplies every row count (products at least 50)
    QDate lastDay = QDate(2024, 12, 31);  // ten years of business end on this day
    int years = 10;
    QString password;                   // empty: a plain SQLite file
};

struct StudioSummary {
    std::int64_t orders = 0, lines = 0, customers = 0, products = 0, packages = 0, packageItems = 0;
    std::int64_t vouchers = 0, attendance = 0, employees = 0;
    QDate firstDay, lastDay;
    double seconds = 0;
};

// Creates `path` (which must not exist) with Schema::create and fills it in one transaction.
// At scale 1: 500,000 orders with 2,500,000 lines, 50,000 customers with birthdays, 1,000
// products, 100,000 vouchers, 200,000 attendance events. Throws DbError.
StudioSummary makeStudioDatabase(const QString& path, const StudioOptions& options);

// The number of the n-th order (1-based) stored on `day`, as the generator writes it.
QString studioDocumentNumber(const QDate& day, int n);
