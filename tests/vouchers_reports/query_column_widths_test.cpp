// Every query screen inside the main window at 1024×768 over ten years of large figures: no amount,
// date, number, title or footer is cut off.
#include "masterdata/attendance_report.h"
#include "query_test_support.h"
#include "vouchers_reports/birthday_reminder.h"
#include "vouchers_reports/query_window.h"

#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>

namespace {

// Ten orders a year apart, nine of 9,999,999.99 and one of 10,000,000.08: every sum is 99,999,999.99.
void fillTenYears(Database& db)
{
    // Nine times 9,999,999.99 is 89,999,999.91, and 10,000,000.08 more gives 99,999,999.99. The
    // years run from 2017 to 2026, and the first document number is 2017120100001.
    for (int i = 0; i < 10; ++i) {
        const QByteArray id = QByteArray::number(2017 + i) + "120100001";
        const QByteArray date = QStringLiteral("%1-12-01").arg(2017 + i).toLatin1();
        const char* amount = i == 9 ? "10000000.08" : "9999999.99";
        addOrder(db, {id.constData(), date.constData(), "欧阳长春", "T", "T", amount, amount, amount, "婚纱"});
        addLine(db, id.constData(), "A0000001", "十二寸水晶相框", amount, "1");
        addVoucher(db, id.constData(), "房租", date.constData(), amount, "年租");
        // One attendance of value 1 a year, so the footer of Z_SB adds up to 10.
        db.exec("INSERT INTO yg_qd (YG, RQ, Z_SB, Z_SBSJ) VALUES (?, ?, 1, '09:00:00')",
                {QStringLiteral("管理员"), QDate::fromString(QString::fromLatin1(date), Qt::ISODate)});
    }
    // The birthday is counted back from today, since the reminder test sets no dates before it
    // queries.
    db.exec("INSERT INTO bm_kh (BM, MC, SR, SRBZ, JG) VALUES ('0001', ?, ?, ?, ?)",
            {QStringLiteral("欧阳长春"), QDate::currentDate().addYears(-30), QDate::currentDate().addYears(-3), QStringLiteral("售价二")});
}

// Texts of the grid that do not fit their column: every title and footer, and the cells of
// decimal, number and date columns and of the document number.
QStringList cutOff(DataGrid* grid)
{
    QStringList out;
    QTableView* view = grid->view();
    const QFontMetrics fm = view->fontMetrics();
    RowSet* rs = grid->rowSet();
    // A text needs its own width plus 8 pixels: one of 70 pixels fits a column of 78 but not one
    // of 77. The report line ends with text width and column width.
    auto check = [&](int c, const QString& what, const QString& text, const QFontMetrics& m) {
        if (m.horizontalAdvance(text) + 8 > view->columnWidth(c))
            out << QStringLiteral("%1 %2 “%3” %4/%5").arg(grid->fieldAt(c), what, text).arg(m.horizontalAdvance(text)).arg(view->columnWidth(c));
    };
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        if (view->isColumnHidden(c)) continue;
        const QString field = grid->fieldAt(c);
        // Title and footer are measured with the fonts of their own widgets, which may differ from
        // the font of the cells.
        check(c, QStringLiteral("title"), grid->model()->headerData(c, Qt::Horizontal).toString(), view->horizontalHeader()->fontMetrics());
        check(c, QStringLiteral("footer"), grid->footerText(field), grid->footer()->fontMetrics());
        const Field& f = rs->field(rs->fieldIndex(field));
        // Free text may be cut off, so its cells are skipped once title and footer are checked. ID
        // is a text field too, but a document number must be readable whole.
        if (f.type == FieldType::Text && field.compare("ID", Qt::CaseInsensitive) != 0) continue;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            check(c, QStringLiteral("cell"), grid->model()->data(grid->model()->index(r, c)).toString(), fm);
    }
    return out;
}

// Fills the database before the program starts, then gives the main window its fixed size, on
// which the column widths depend.
struct WideRun : MainRun {
    WideRun()
    {
        fillTenYears(p.db());
        EXPECT_TRUE(start());
        window.showNormal();
        window.resize(1024, 768);
        QApplication::processEvents();
    }
    // The menu entry and the name of the opened screen are separate, because 利润查询 opens the screen
    // 销售单查找. The result is null if no query window is open under that name. The range covers the
    // ten orders.
    QueryWindow* query(const char* entry, const char* opened)
    {
        window.trigger(QString::fromUtf8(entry));
        auto* w = qobject_cast<QueryWindow*>(window.openedScreen(QString::fromUtf8(opened)));
        if (!w) return nullptr;
        w->fromDate()->setDate(QDate(2017, 1, 1));
        w->toDate()->setDate(QDate(2026, 12, 31));
        press(w, "queryButton");
        QApplication::processEvents();
        return w;
    }
};

}  // namespace

TEST(QueryColumnWidths, EveryQueryScreenShowsTenYearsOfLargeFiguresWhole)
{
    WideRun run;
    struct Case { const char* entry; const char* opened; const char* sumField; int rows; };
    // The summary has a single row because the ten order lines name the same article; the other
    // screens show one row a year.
    const Case cases[] = {
        {"销售单查找", "销售单查找", "ZJE", 10}, {"利润查询", "销售单查找", "ML", 10}, {"销售汇总表", "销售汇总表", "JE", 1},
        {"销售明细表", "销售明细表", "JE", 10},  {"收支单查找", "收支单查找", "JE", 10}, {"签到报表", "签到报表", "Z_SB", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        QueryWindow* w = run.query(c.entry, c.opened);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->rows().rowCount(), c.rows);
        if (QString::fromLatin1(c.sumField) == "Z_SB") EXPECT_EQ(w->grid()->footerText(c.sumField), QStringLiteral("10"));
        else EXPECT_EQ(w->grid()->footerText(c.sumField), QStringLiteral("99999999.99"));
        EXPECT_EQ(cutOff(w->grid()), QStringList());
        // The filter keeps the widths whole.
        if (QLineEdit* filter = w->findChild<QLineEdit*>("filterEdit")) {
            filter->setText(QStringLiteral("2026"));
            EXPECT_EQ(cutOff(w->grid()), QStringList());
            // 利润查询 shows the same screen as 销售单查找, so a filter left behind could reduce the ten
            // rows expected next.
            filter->clear();
        }
    }
    // The profit panel's three boxes show the figures whole too.
    QueryWindow* w = run.query("利润查询", "销售单查找");
    ASSERT_NE(w, nullptr);
    for (const char* name : {"marginBox", "voucherTotalBox", "grandTotalBox"}) {
        auto* box = w->findChild<QLineEdit*>(name);
        ASSERT_NE(box, nullptr) << name;
        EXPECT_LE(box->fontMetrics().horizontalAdvance(box->text()) + 8, box->width()) << name << " " << box->text().toStdString();
    }
}

TEST(QueryColumnWidths, TheBirthdayReminderShowsItsDatesWhole)
{
    WideRun run;
    // Found before its menu entry is triggered: the reminder already exists as a child of the main
    // window.
    auto* w = run.window.findChild<TSRTX*>();
    ASSERT_NE(w, nullptr);
    run.window.trigger(QStringLiteral("生日提醒"));
    press(w, "queryButton");
    QApplication::processEvents();
    DataGrid* grid = w->findChild<DataGrid*>();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->model()->rowCount(), 1);
    EXPECT_EQ(cutOff(grid), QStringList());
}

TEST(QueryColumnWidths, AnAmountTypedInTheVoucherGridWidensItsColumnAndTheFooter)
{
    WideRun run;
    QueryWindow* w = run.query("收支单查找", "收支单查找");
    ASSERT_NE(w, nullptr);
    // Small amounts first, so the column starts narrow. The query has to run again to read them.
    run.p.db().exec("UPDATE zcd_zb SET JE = 1");
    press(w, "queryButton");
    const int narrow = w->grid()->columnWidth("JE");
    typeInto(w->grid(), 0, "JE", QStringLiteral("-999999999.99"));
    // Posts the typed amount, so that the footer counts it: nine vouchers of 1 and -999,999,999.99
    // give -999,999,990.99.
    w->grid()->commitAndPost();
    QApplication::processEvents();
    EXPECT_GT(w->grid()->columnWidth("JE"), narrow);
    EXPECT_EQ(w->grid()->footerText("JE"), QStringLiteral("-999999990.99"));
    EXPECT_EQ(cutOff(w->grid()), QStringList());
}
