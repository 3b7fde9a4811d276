// The order statements on both engines: products, packages, customers, an order saved and read back,
// and rows written with the database's own shell.

#include "db/row_set.h"
#include "orders/order_pricing.h"
#include "orders/package_contents.h"
#include "orders/sales_order_store.h"
#include "support/engine_database.h"
#include "support/sqlcipher_shell.h"

#include <gtest/gtest.h>

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the global
// namespace where QString lives; moved into the anonymous namespace below, it would no longer be
// picked up and failures would not print readable text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace {

// Fixture whose tests can look at one database from two sides: through the program's own
// connection `db`, and through the engine's command shell. The second view is independent of the
// program's code, so a value that is written and read wrongly in the same way still shows up.
class EngineOrders : public EngineDatabaseTest {
protected:
    // Runs SQL in the engine's own shell (sqlcipher or psql) and returns its output, '|' between columns.
    QString shell(const QString& sql) const
    {
        // On the server the SQL goes to psql; otherwise the shell opens the database at `location`
        // itself. Numbers may print differently in the two, so expected texts that hold amounts
        // are chosen per engine.
        if (onServer()) return server->psql(sql);
        return SqlcipherShell::run(location, sql);
    }
};
QINGHE_BOTH_ENGINES(EngineOrders);

// Stored codes and looked-up codes differ in case in both directions: product a6 is asked for as
// A6, customer K1 as k1, and one package row names its group t1 while the group itself is T1.
TEST_P(EngineOrders, ProductsPackagesAndCustomersAreFoundWithoutLetterCase)
{
    // DJ comes back as prices[0] and SJ5 as prices[5], so the index into `prices` is the price
    // level. The cost JJ is not part of that list.
    db.exec("INSERT INTO bm_cc (BM, CC, JJ, DJ, SJ1, SJ5) VALUES ('a6', '六寸', 0.1, 0.5, 0.45, 0.255)");
    db.exec("INSERT INTO bm_txlb (BM, MC) VALUES ('T1', '婚纱套系'), ('T2', '儿童套系')");
    // A6 belongs to both packages. Asking for T1 must give two items, A6 with quantity 20 and B1,
    // and must not pick up the A6 row with quantity 5 that belongs to T2.
    db.exec("INSERT INTO bm_tx (BM, MC, SL, LB) VALUES ('A6', '六寸', 20, 't1'), ('B1', '相框', 1, 'T1'), ('A6', '六寸', 5, 'T2')");
    db.exec("INSERT INTO bm_kh (BM, MC, JG) VALUES ('K1', '王小二', '售价一')");

    const auto product = OrderPricing(db).findProduct("A6");
    ASSERT_TRUE(product);
    EXPECT_EQ(product->code, "a6");
    EXPECT_EQ(product->prices[0].toString(3), "0.500");
    EXPECT_EQ(product->prices[5].toString(3), "0.255");
    EXPECT_FALSE(OrderPricing(db).findProduct("A7"));

    SalesOrderStore store(db);
    EXPECT_EQ(store.packageNames(), QStringList({QStringLiteral("婚纱套系"), QStringLiteral("儿童套系")}));
    const QList<PackageItem> items = store.packageItems(QStringLiteral("婚纱套系"));
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].productCode, "A6");
    EXPECT_EQ(items[0].quantity.toString(2), "20.00");
    EXPECT_EQ(items[1].productCode, "B1");
    EXPECT_EQ(store.findCustomer("k1"), std::make_optional(std::pair{QStringLiteral("王小二"), QStringLiteral("售价一")}));
    // No employee is inserted by this test, so both names have to come with the database that the
    // fixture sets up.
    EXPECT_EQ(store.employeeNames(), QStringList({QStringLiteral("管理员"), QStringLiteral("前台")}));

    RowSet packageRows(db);
    PackageContents contents(db, packageRows);
    ASSERT_TRUE(contents.choose(QStringLiteral("儿童套系")));
    EXPECT_EQ(contents.packageCode(), "T2");
    ASSERT_TRUE(contents.addProduct("B1", QStringLiteral("相框")));
    // The shell reads over its own connection, so the added line becomes visible there once save()
    // has committed it. B1 is then listed after the A6 row that was already stored.
    contents.save();
    EXPECT_EQ(shell("SELECT BM, LB FROM bm_tx WHERE LB = 'T2' ORDER BY rowid;"), "A6|T2\nB1|T2");
}

// An order saved by the program reads the same in the engine's shell, and one written in the shell
// reads the same in the program.
TEST_P(EngineOrders, OrdersRoundTripBetweenTheProgramAndTheShell)
{
    SalesOrderStore store(db);
    // The test sets no pickup date itself. The 2026-12-28 expected below, seven days after the
    // order date of 2026-12-21, is filled in by the store.
    SalesOrderHeader h = store.newOrderDefaults("2026122100001", QDateTime(QDate(2026, 12, 21), QTime(9, 5, 1)));
    h.customerCode = "K1";
    h.customerName = QStringLiteral("王小二");
    // These totals are set by hand and agree with the two lines below: 35 + 85.50 = 120.50 due,
    // 100 received leaves 20.50, and 100 + 1 pieces make 101.
    h.totals.amountDue = Decimal::parse("120.50").value();
    h.totals.received = Decimal(100);
    h.totals.outstanding = Decimal::parse("20.50").value();
    h.totals.quantity = Decimal(101);
    // The flag is stored as given and not worked out from the amounts: SH reads T below although
    // 20.50 is still outstanding.
    h.paid = "T";
    h.pickedUp = "F";
    RowSet lines(db);
    store.openLines(lines, h.id);
    for (const auto& [bm, sl, je] : {std::tuple{"a6", "100", "35"}, {"B1", "1", "85.50"}}) {
        lines.append();
        ASSERT_TRUE(lines.setValue("ID", h.id));
        ASSERT_TRUE(lines.setValue("BM", bm));
        ASSERT_TRUE(lines.setValue("SL", Decimal::parse(sl).value()));
        ASSERT_TRUE(lines.setValue("JE", Decimal::parse(je).value()));
        lines.post();
    }
    // The returned header is kept because remove() at the end takes it, together with the lines,
    // for the order to delete.
    const SalesOrderHeader saved = store.save(h, lines, std::nullopt);
    // Natural units in either shell: SQLite's numbers as stored, the server's with the column's scale.
    EXPECT_EQ(shell("SELECT ID, KHBM, RQ, SJ, QXRQ, ZJE, SS, WF, SH FROM xsd_zb;"),
              onServer() ? "2026122100001|K1|2026-12-21|09:05:01|2026-12-28|120.50|100.00|20.50|T"
                         : "2026122100001|K1|2026-12-21|09:05:01|2026-12-28|120.5|100|20.5|T");
    EXPECT_EQ(shell("SELECT BM, SL, JE FROM xsd_mx WHERE ID = '2026122100001' ORDER BY rowid;"),
              onServer() ? "a6|100.00|35.00\nB1|1.00|85.50" : "a6|100|35\nB1|1|85.5");

    // The insert leaves out the time and the pickup columns, so loadHeader() has to cope with a
    // header that has no values there. The amounts are consistent: 3 × 33.33 = 99.99.
    shell("INSERT INTO xsd_zb (ID, KHBM, KHMC, RQ, ZJE, SS, WF, SH, QX) VALUES "
          "('2026122100002', 'k2', '李四', '2026-12-21', 99.99, 0, 99.99, 'F', 'F');"
          "INSERT INTO xsd_mx (ID, BM, SL, DJ, JE) VALUES ('2026122100002', 'A6', 3, 33.33, 99.99);");
    const auto read = store.loadHeader("2026122100002");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->customerName, QStringLiteral("李四"));
    EXPECT_EQ(read->date, QDate(2026, 12, 21));
    EXPECT_EQ(read->totals.amountDue.toString(2), "99.99");
    EXPECT_FALSE(read->isPaid());
    RowSet stored(db);
    store.openLines(stored, "2026122100002");
    ASSERT_EQ(stored.rowCount(), 1);
    EXPECT_EQ(stored.value(0, "DJ").toDecimal().toString(2), "33.33");
    EXPECT_EQ(stored.value(0, "JE").toDecimal().toString(2), "99.99");

    // Both counts must drop to 0: removing the order takes its xsd_mx lines along with the xsd_zb
    // row.
    store.remove("2026122100001", saved, lines);
    EXPECT_EQ(shell("SELECT count(*) FROM xsd_zb WHERE ID = '2026122100001';"), "0");
    EXPECT_EQ(shell("SELECT count(*) FROM xsd_mx WHERE ID = '2026122100001';"), "0");
}

}  // namespace
