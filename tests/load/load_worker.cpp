// load_worker: one counter of the load test — saves orders of five lines as fast as it can
// through the order's own save path, and prints the sequence of each order once it is stored.
// Usage: load_worker LOCATION COUNTER ORDERS [--pause-ms N] [--passwords P1,P2...] [--busy-ms N] [--lose N]
// --busy-ms: how long a save waits for another counter's lock (default two minutes; the program's own
// is five seconds); a save refused as busy is pressed again, as a clerk does.
// With passwords the file opens with the first that fits, also when another counter replaced it
// (a restore or a new password) and the connection opens it again.
// --lose N: every N-th commit's answer is lost after the commit reached the database (the connection
// drops on the way back); the clerk presses 保存 again.
#include "db/concurrent_change.h"
#include "db/database.h"
#include "db/row_set.h"
#include "orders/document_number.h"
#include "orders/sales_order_document.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: load_worker LOCATION COUNTER ORDERS [--pause-ms N] [--passwords P1,P2...] [--busy-ms N] [--lose N]\n");
        return 1;
    }
    const QString counter = args[2];
    const int orders = args[3].toInt();
    int pauseMs = 0;
    int busyMs = 120000;  // four writers on one file wait for each other
    int lose = 0, commits = 0, lost = 0;
    QStringList passwords{QString()};
    for (int a = 4; a + 1 < args.size(); a += 2) {
        if (args[a] == QLatin1String("--pause-ms")) pauseMs = args[a + 1].toInt();
        else if (args[a] == QLatin1String("--passwords")) passwords = args[a + 1].split(',');
        else if (args[a] == QLatin1String("--busy-ms")) busyMs = args[a + 1].toInt();
        else if (args[a] == QLatin1String("--lose")) lose = args[a + 1].toInt();
    }
    const char* const products[] = {"A6", "B8", "C1", "D2", "E3"};
    try {
        Database db;
        auto openWithAny = [&] {
            for (int k = 0;; ++k) {
                try {
                    db.open(args[1], passwords[k], false);
                    break;
                } catch (const DbError&) {
                    if (k + 1 == passwords.size()) throw;
                }
            }
            db.setBusyTimeout(busyMs);
        };
        openWithAny();
        db.setReopen(openWithAny);
        if (lose > 0)
            db.setCommitLoss([&] {
                if (++commits % lose != 0) return Database::CommitLoss::None;
                ++lost;
                return Database::CommitLoss::Answer;
            });
        // One order of five lines through the order's own save path.
        auto saveOrder = [&](int i) {
            SalesOrderDocument doc(db);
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
                    return;
                } catch (const ConcurrentChangeError& e) {
                    if (attempt == 3) throw;
                    std::fprintf(stderr, "load_worker %s: order %d refused once: %s\n", qPrintable(counter), i,
                                 qPrintable(e.message()));
                } catch (const DbError& e) {
                    // Told the database is busy (another counter's restore holds it): nothing was stored.
                    // "保存失败！" after a lost answer: 保存 again.
                    const bool busy = e.reason() == QStringLiteral("数据库被其他收款台占用，请稍后再试");
                    if ((!busy && lose == 0) || attempt == 20) throw;
                    if (busy)
                        std::fprintf(stderr, "load_worker %s: order %d refused as busy: %s\n", qPrintable(counter), i,
                                     qPrintable(e.reason()));
                }
            }
        };
        int reopened = 0;
        for (int i = 0; i < orders; ++i) {
            // Refused because the file was replaced meanwhile: made again on the new file, as a clerk
            // would (the product lookup tells no database error, its line is refused instead).
            for (int attempt = 1;; ++attempt) {
                try {
                    saveOrder(i);
                    break;
                } catch (const DbError& e) {
                    const bool again = e.message() == DbError::fileReplacedText() ||
                                       (e.message() == QLatin1String("product refused") && attempt < 3);
                    if (!again) throw;
                    ++reopened;
                }
            }
            std::printf("%d\n", i);
            std::fflush(stdout);
            if (pauseMs > 0) QThread::msleep(pauseMs);
        }
        if (reopened) std::fprintf(stderr, "load_worker %s: opened the replaced file again %d times\n", qPrintable(counter), reopened);
        if (lose > 0) std::fprintf(stderr, "load_worker %s: %d commit answers lost\n", qPrintable(counter), lost);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "load_worker %s: %s\n", qPrintable(counter), e.what());
        return 2;
    }
    return 0;
}
