// load_worker: one counter of the load test — saves orders of five lines as fast as it can
// through the order's own save path, and prints the sequence of each order once it is stored.
// Usage: load_worker LOCATION COUNTER ORDERS [BUSY_MS]
// BUSY_MS: how long a save waits for another counter's lock (default two minutes; the program's own
// is five seconds); a save refused as busy is pressed again, as a clerk does.
#include "db/concurrent_change.h"
#include "db/database.h"
#include "db/row_set.h"
#include "orders/document_number.h"
#include "orders/sales_order_document.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 && args.size() != 5) {
        std::fprintf(stderr, "usage: load_worker LOCATION COUNTER ORDERS [BUSY_MS]\n");
        return 1;
    }
    const QString counter = args[2];
    const int orders = args[3].toInt();
    const char* const products[] = {"A6", "B8", "C1", "D2", "E3"};
    try {
        Database db;
        db.open(args[1], QString(), false);
        db.setBusyTimeout(args.size() == 5 ? args[4].toInt() : 120000);  // four writers on one file wait for each other
        SalesOrderDocument doc(db);
        for (int i = 0; i < orders; ++i) {
            // New, as the order form does it: proposed again while another counter's order is
            // already stored under the number.
            doc.load(NextDocumentNumber(db, QStringLiteral("xsd_zb")));
            while (doc.numberInUse()) {
                const QString next = NextDocumentNumber(db, QStringLiteral("xsd_zb"));
                if (next == doc.number()) break;
                doc.load(next);
            }
            doc.setNumberProposed(true);
            doc.setCustomer(QStringLiteral("999"), QStringLiteral("收款台") + counter, {});
            const SalesOrderHeader& h = doc.header();
            doc.takeEdits({h.date, h.time, h.customerCode, h.customerName, h.photographer, QString::number(i), h.pickupDate,
                           h.pickupTime});
            for (int k = 0; k < 5; ++k) {
                doc.appendLine();
                if (!doc.setProduct(QString::fromLatin1(products[k]))) throw DbError(QStringLiteral("product refused"));
                doc.lines().setValue(QStringLiteral("SL"), Decimal(1 + (i + k) % 3));
                doc.postLine();
            }
            // A clerk told of another counter's change on a new order presses 保存 again; such
            // refusals are counted on standard error (they write nothing, so no order is lost).
            for (int attempt = 1;; ++attempt) {
                try {
                    doc.save(true);
                    break;
                } catch (const ConcurrentChangeError& e) {
                    if (attempt == 3) throw;
                    std::fprintf(stderr, "load_worker %s: order %d refused once: %s\n", qPrintable(counter), i,
                                 qPrintable(e.message()));
                } catch (const DbError& e) {
                    // Told the database is busy (another counter's restore holds it): nothing was stored.
                    if (e.reason() != QStringLiteral("数据库被其他收款台占用，请稍后再试") || attempt == 20) throw;
                    std::fprintf(stderr, "load_worker %s: order %d refused as busy: %s\n", qPrintable(counter), i,
                                 qPrintable(e.reason()));
                }
            }
            std::printf("%d\n", i);
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "load_worker %s: %s\n", qPrintable(counter), e.what());
        return 2;
    }
    return 0;
}
