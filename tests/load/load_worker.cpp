// load_worker: one counter of the load test — saves orders of five lines as fast as it can
// through the order's own save path, and prints the sequence of each order once it is stored.
// With LOSE every LOSE-th commit's answer is lost after the commit reached the database (the
// connection drops on the way back); the clerk presses 保存 again.
// Usage: load_worker LOCATION COUNTER ORDERS [LOSE]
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
        std::fprintf(stderr, "usage: load_worker LOCATION COUNTER ORDERS [LOSE]\n");
        return 1;
    }
    const QString counter = args[2];
    const int orders = args[3].toInt();
    const int lose = args.size() == 5 ? args[4].toInt() : 0;
    int commits = 0, lost = 0;
    const char* const products[] = {"A6", "B8", "C1", "D2", "E3"};
    try {
        Database db;
        db.open(args[1], QString(), false);
        db.setBusyTimeout(120000);  // four writers on one file wait for each other
        if (lose > 0)
            db.setCommitLoss([&] {
                if (++commits % lose != 0) return Database::CommitLoss::None;
                ++lost;
                return Database::CommitLoss::Answer;
            });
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
                    // "保存失败！" after a lost answer: 保存 again.
                    if (lose == 0 || attempt == 10) throw;
                }
            }
            std::printf("%d\n", i);
            std::fflush(stdout);
        }
        if (lose > 0) std::fprintf(stderr, "load_worker %s: %d commit answers lost\n", qPrintable(counter), lost);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "load_worker %s: %s\n", qPrintable(counter), e.what());
        return 2;
    }
    return 0;
}
