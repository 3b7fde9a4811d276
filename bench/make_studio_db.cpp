// make_studio_db: writes a large studio database for the benchmarks.
//   make_studio_db <path> [--seed N] [--scale F] [--last yyyy-mm-dd] [--password P]
#include "studio_generator.h"

#include "db/database.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

// Reads the arguments into a StudioOptions and a path, leaves the whole job to makeStudioDatabase
// and prints the summary it returns. The exit code is 0 on success, 1 when a DbError arrives and 2
// for arguments that cannot be used.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    StudioOptions o;
    QString path;
    auto usage = [] {
        std::fprintf(stderr, "usage: make_studio_db <path> [--seed N] [--scale F] [--last yyyy-mm-dd] [--password P]\n");
        return 2;
    };
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // An option in last place has no value to take. It then matches no option branch, is no
        // path because of its dashes, and ends in the usage text, as a second path does.
        const bool hasValue = i + 1 < args.size();
        bool ok = true;
        if (a == "--seed" && hasValue) o.seed = args[++i].toULongLong(&ok);
        else if (a == "--scale" && hasValue) { o.scale = args[++i].toDouble(&ok); ok = ok && o.scale > 0; }
        else if (a == "--last" && hasValue) { o.lastDay = QDate::fromString(args[++i], "yyyy-MM-dd"); ok = o.lastDay.isValid(); }
        else if (a == "--password" && hasValue) o.password = args[++i];
        else if (!a.startsWith("--") && path.isEmpty()) path = a;
        else ok = false;
        if (!ok) return usage();
    }
    if (path.isEmpty()) return usage();
    try {
        const StudioSummary s = makeStudioDatabase(path, o);
        std::printf("%s: %s .. %s\n", qPrintable(path), qPrintable(s.firstDay.toString("yyyy-MM-dd")),
                    qPrintable(s.lastDay.toString("yyyy-MM-dd")));
        // std::int64_t is not long long on every platform, so the counts are cast to match %lld.
        std::printf("orders %lld, lines %lld, customers %lld, products %lld, packages %lld (%lld items), vouchers %lld, "
                    "attendance %lld, employees %lld\n",
                    (long long)s.orders, (long long)s.lines, (long long)s.customers, (long long)s.products, (long long)s.packages,
                    (long long)s.packageItems, (long long)s.vouchers, (long long)s.attendance, (long long)s.employees);
        std::printf("written in %.1f s\n", s.seconds);
    } catch (const DbError& e) {
        std::fprintf(stderr, "make_studio_db: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
