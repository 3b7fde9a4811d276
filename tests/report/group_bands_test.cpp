// Group bands, page subtotals and running totals prepared over orders and checked against SQL.
#include "db/row_set.h"
#include "db/schema.h"
#include "report/memory_data_set.h"
#include "report/report_object_kinds.h"
#include "report/report_preparer.h"
#include "report/row_set_data_set.h"
#include "report/template_check.h"
#include "report/template_file.h"
#include "report/text_object.h"
#include "support/sqlcipher_shell.h"

#include "report_test_support.h"

#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// Orders over three months (some days without, some with several), on a page of nine rows.
class GroupBandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ReportObjectKinds::registerStandardKinds();
        db.open(dir.filePath("t.db"), QString(), true);
        Schema::create(db, {});
        quint32 seed = 23;
        // Unsigned arithmetic wraps without undefined behaviour. The upper 16 bits are used, as
        // the low bits of such a generator repeat in short cycles; the result lies in 0..n-1, and
        // the fixed seed gives the same orders on each run.
        const auto next = [&seed](int n) { seed = seed * 1103515245u + 12345u; return int((seed >> 16) % quint32(n)); };
        for (QDate d(2024, 1, 1); d <= QDate(2024, 3, 31); d = d.addDays(1)) {
            const int orders = next(4) == 0 ? 0 : next(3);
            for (int i = 1; i <= orders; ++i) {
                const Decimal due = Decimal::fromUnits(qint64(next(90000) + 1000) * 100);
                // Half is cut to whole cents: a due of 123.45 is 1234500 units, half is 617250,
                // and dividing and multiplying by 100 gives 617200, so 61.72 is paid and 61.73
                // stays open in WF.
                const Decimal paid = next(3) == 0 ? Decimal::fromUnits(due.units() / 2 / 100 * 100) : due;
                // The ID is the date and a five-digit number, such as 2024010100002, so its text
                // order is the order by date and number. The running totals are checked with ID <=
                // the printed one and depend on this. The correction below takes number 9, which
                // the one or two orders of a day never reach.
                db.exec("INSERT INTO xsd_zb (ID, KHBM, KHMC, RQ, ZJE, SS, WF, SH, QX) VALUES (?, '999', '散客', ?, ?, ?, ?, 'T', 'F')",
                        {d.toString("yyyyMMdd") + QStringLiteral("%1").arg(i, 5, 10, QChar('0')), d, due, paid, due - paid});
            }
        }
        // A day with a negative correction keeps the sums honest about signs.
        db.exec("INSERT INTO xsd_zb (ID, KHBM, KHMC, RQ, ZJE, SS, WF, SH, QX) VALUES ('2024021500009', '999', '散客', ?, -12.34, -12.34, 0, 'T', 'F')",
                {QDate(2024, 2, 15)});

        t.page.paper = PageSettings::Paper::Custom;
        t.page.paperWidth = 120;
        // 65 mm less two margins of 5 leaves 55; page header and footer take 5 each, so nine bands
        // of 5 fit. Group headers and footers use up these places too.
        t.page.paperHeight = 65;
        t.page.marginLeft = t.page.marginTop = t.page.marginRight = t.page.marginBottom = 5;
        band(ReportBand::Type::PageHeader, 5, QStringLiteral("承上页 [RUNSUM(rows.ZJE):0.00]"));
        // The key is cut to the month, so 30 and 31 January both give 2024-01 and stay in one
        // group; a new group starts where the expanded key differs from that of the row before.
        band(ReportBand::Type::GroupHeader, 5, QStringLiteral("月份 [rows.RQ:yyyy-MM]"))->groupKey = QStringLiteral("[rows.RQ:yyyy-MM]");
        band(ReportBand::Type::MasterData, 5, QStringLiteral("[rows.ID] [rows.ZJE:0.00] [RUNSUM(rows.ZJE):0.00]"));
        // Without a key of its own, this footer closes the group opened by the header's key. Its
        // aggregates cover that group's rows, while the same functions in the Summary band cover
        // all rows.
        band(ReportBand::Type::GroupFooter, 5,
             QStringLiteral("小计 [rows.RQ:yyyy-MM] [COUNT()] [SUM(rows.ZJE):0.00] [SUM(rows.SS):0.00] [SUM(rows.WF):0.00]"));
        band(ReportBand::Type::Summary, 5, QStringLiteral("合计 [COUNT()] [SUM(rows.ZJE):0.00]"));
        band(ReportBand::Type::PageFooter, 5,
             QStringLiteral("本页小计 [PAGESUM(rows.ZJE):0.00] 累计 [RUNSUM(rows.ZJE):0.00] 第[PAGE#]页/共[TOTALPAGES]页"));
    }

    ReportBand* band(ReportBand::Type type, double height, const QString& text)
    {
        ReportBand* b = t.ensureBand(type);
        b->height = height;
        auto* o = static_cast<TextObject*>(b->add(std::make_unique<TextObject>()));
        o->text = text;
        o->setGeometry(QRectF(0, 0, 110, height));
        o->padding = 0;
        return b;
    }

    // The condition is pasted right after the table name, so it must begin with a space. The order
    // by date is needed because groups break between neighbouring rows: unsorted, one month would
    // open several groups.
    PreparedReport run(const QString& where = {})
    {
        rows.openQuery("SELECT * FROM xsd_zb" + where + " ORDER BY RQ, ID");
        const RowSetDataSet set("rows", rows);
        return prepare(t, {&set});
    }

    // Expected values come from SQL run on the database file, not from the report code. Trimming
    // drops the line end, so a single value compares directly; callers split several rows at the
    // line breaks.
    QString sql(const QString& statement) { return SqlcipherShell::run(db.path(), statement + ";").trimmed(); }

    // The texts of every page starting with `prefix`.
    static QStringList starting(const PreparedReport& r, int page, const QString& prefix)
    {
        QStringList out;
        for (const QString& s : r.texts(page))
            if (s.startsWith(prefix)) out << s;
        return out;
    }

    // The declaration order matters: rows refers to db and the file of db lies in dir, so on
    // destruction rows goes first and the folder last.
    QTemporaryDir dir;
    Database db;
    RowSet rows{db};
    ReportTemplate t;
};

// Matches order rows only: ID, amount and running total are captures 1 to 3. The other bands'
// texts begin with words and fall through.
const QRegularExpression kOrderLine(QStringLiteral("^(\\d{13}) (-?\\d+\\.\\d\\d) (-?\\d+\\.\\d\\d)$"));

TEST_F(GroupBandsTest, GroupSumsPageSubtotalsAndRunningTotalsEqualSql)
{
    const PreparedReport r = run();
    ASSERT_GT(r.pageCount(), 5);

    // One footer per month, with the month's count and sums.
    QStringList footers;
    // The prefix has to stand at the start, so the page footer's 本页小计 is not taken for a group
    // footer.
    for (int p = 0; p < r.pageCount(); ++p) footers << starting(r, p, QStringLiteral("小计 "));
    // The query builds the very text of the footer, so whole lines are compared. Sorting by it
    // sorts by month, the first part that differs.
    const QString months = sql("SELECT '小计 ' || substr(RQ, 1, 7) || ' ' || count(*) || ' ' || printf('%.2f', sum(ZJE)) || ' ' || "
                               "printf('%.2f', sum(SS)) || ' ' || printf('%.2f', sum(WF)) FROM xsd_zb GROUP BY substr(RQ, 1, 7) ORDER BY 1");
    EXPECT_EQ(footers, months.split('\n'));

    QStringList headers;
    for (int p = 0; p < r.pageCount(); ++p) headers << starting(r, p, QStringLiteral("月份 "));
    EXPECT_EQ(headers, (QStringList{QStringLiteral("月份 2024-01"), QStringLiteral("月份 2024-02"), QStringLiteral("月份 2024-03")}));

    // Each page's subtotal is the sum of the orders printed on it, the running total that of all up
    // to its last order; the page header carries the total of the pages before.
    bool splitGroup = false;
    // Both live outside the loop: a page without orders keeps the last ID of the page before and
    // with it the same running total.
    QString lastId, before = QStringLiteral("0.00");
    int orders = 0;
    for (int p = 0; p < r.pageCount(); ++p) {
        QStringList ids;
        for (const QString& s : r.texts(p)) {
            const QRegularExpressionMatch m = kOrderLine.match(s);
            if (!m.hasMatch()) continue;
            ids << "'" + m.captured(1) + "'";
            // A row's own running total counts it.
            EXPECT_EQ(m.captured(3), sql("SELECT printf('%.2f', sum(ZJE)) FROM xsd_zb WHERE ID <= '" + m.captured(1) + "'")) << s.toStdString();
            lastId = m.captured(1);
        }
        orders += int(ids.size());
        const QString page = ids.isEmpty() ? QStringLiteral("0.00")
                                           : sql("SELECT printf('%.2f', sum(ZJE)) FROM xsd_zb WHERE ID IN (" + ids.join(',') + ")");
        const QString run = sql("SELECT printf('%.2f', coalesce(sum(ZJE), 0)) FROM xsd_zb WHERE ID <= '" + lastId + "'");
        // The first arg call fills %1 and %2 together, the later ones the page number and the page
        // count.
        EXPECT_EQ(starting(r, p, QStringLiteral("本页小计")),
                  QStringList{QStringLiteral("本页小计 %1 累计 %2 第%3页/共%4页").arg(page, run).arg(p + 1).arg(r.pageCount())});
        EXPECT_EQ(starting(r, p, QStringLiteral("承上页")), QStringList{QStringLiteral("承上页 ") + before});
        // Set only after the header was checked, since the header of a page shows the total
        // reached at the end of the page before.
        before = run;
        // A month that goes on over the page: its rows on this page, its footer later.
        if (!ids.isEmpty() && starting(r, p, QStringLiteral("小计")).isEmpty() && p + 1 < r.pageCount()) splitGroup = true;
        // A group header never ends a page: its first row follows it.
        const QStringList texts = r.texts(p);
        ASSERT_FALSE(texts.isEmpty());
        // The page footer is the last text of a page, so the one before it closes the body.
        EXPECT_FALSE(texts[texts.size() - 2].startsWith(QStringLiteral("月份"))) << p;
    }
    // Without a month that crosses a page break, the loop above would pass without having met that
    // case.
    EXPECT_TRUE(splitGroup);
    EXPECT_EQ(QString::number(orders), sql("SELECT count(*) FROM xsd_zb"));
    EXPECT_EQ(starting(r, r.pageCount() - 1, QStringLiteral("合计")),
              QStringList{"合计 " + sql("SELECT count(*) || ' ' || printf('%.2f', sum(ZJE)) FROM xsd_zb")});
}

TEST_F(GroupBandsTest, AnEmptyDataSetPrintsNoGroupAndZeroTotals)
{
    const PreparedReport r = run(" WHERE RQ > '2030-01-01'");
    ASSERT_EQ(r.pageCount(), 1);
    // Page header, summary and page footer print without any row, while group header, group footer
    // and order lines do not.
    EXPECT_EQ(r.texts(0), (QStringList{QStringLiteral("承上页 0.00"), QStringLiteral("合计 0 0.00"),
                                       QStringLiteral("本页小计 0.00 累计 0.00 第1页/共1页")}));
}

TEST_F(GroupBandsTest, InnerGroupsBreakWithTheOuterOneAndSumTheirOwnRows)
{
    // Per day inside per month; a day's footer only, the month's header and footer.
    t.removeBand(ReportBand::Type::PageHeader);
    // There is no second group header here, so the inner key sits on the footer itself.
    band(ReportBand::Type::GroupFooter2, 5, QStringLiteral("[rows.RQ:MM-dd] [COUNT()] [SUM(rows.ZJE):0.00] [PAGESUM(rows.ZJE):0.00]"))
        ->groupKey = QStringLiteral("[rows.RQ]");
    // Rows without height take no room on the page but still count in the sums of the footers.
    t.band(ReportBand::Type::MasterData)->height = 0;
    t.band(ReportBand::Type::MasterData)->objects().front()->setGeometry(QRectF(0, 0, 110, 0));
    const PreparedReport r = run();
    QStringList days, all;
    for (int p = 0; p < r.pageCount(); ++p) {
        for (const QString& s : r.texts(p)) {
            all << s;
            // Only day, count and sum are kept; the fourth value, PAGESUM, depends on where the
            // pages break. Order IDs do not match, as their third character is a digit.
            if (QRegularExpression("^\\d\\d-\\d\\d ").match(s).hasMatch()) days << s.section(' ', 0, 2);
        }
    }
    EXPECT_EQ(days, sql("SELECT substr(RQ, 6, 5) || ' ' || count(*) || ' ' || printf('%.2f', sum(ZJE)) FROM xsd_zb "
                        "GROUP BY RQ ORDER BY RQ").split('\n'));
    // Every day's footer comes before its month's.
    EXPECT_LT(all.indexOf(QRegularExpression("^01-31 .*")), all.indexOf(QRegularExpression("^小计 2024-01 .*")));
    // The first day with orders is asked from SQL, as 1 February itself may have none.
    const QString firstOfFebruary = sql("SELECT substr(min(RQ), 6, 5) FROM xsd_zb WHERE RQ >= '2024-02-01'");
    // Searching a string list with a regular expression needs a match of the whole text, hence the
    // trailing " .*" where more follows.
    EXPECT_GT(all.indexOf(QRegularExpression("^" + firstOfFebruary + " .*")), all.indexOf(QRegularExpression("^月份 2024-02")));
    EXPECT_GT(all.indexOf(QRegularExpression("^月份 2024-02")), all.indexOf(QRegularExpression("^小计 2024-01 .*")));
}

TEST_F(GroupBandsTest, GroupBandsSurviveSavingAndLoadingAndOldTemplatesAreWrittenAsBefore)
{
    band(ReportBand::Type::GroupHeader2, 4, QStringLiteral("[rows.RQ]"))->groupKey = QStringLiteral("[rows.RQ]");
    const QByteArray xml = TemplateFile::write(t);
    EXPECT_TRUE(xml.contains("<band type=\"groupHeader\" height=\"5\" dataSet=\"\" groupKey=\"[rows.RQ:yyyy-MM]\">")) << xml.constData();
    EXPECT_TRUE(xml.contains("<band type=\"groupHeader2\""));
    EXPECT_TRUE(xml.contains("<band type=\"groupFooter\" height=\"5\" dataSet=\"\" groupKey=\"\">"));
    QString error;
    const auto loaded = TemplateFile::read(xml, &error);
    ASSERT_TRUE(loaded) << error.toStdString();
    EXPECT_EQ(loaded->band(ReportBand::Type::GroupHeader)->groupKey, QStringLiteral("[rows.RQ:yyyy-MM]"));
    EXPECT_EQ(loaded->band(ReportBand::Type::GroupHeader2)->groupKey, QStringLiteral("[rows.RQ]"));
    EXPECT_EQ(TemplateFile::write(*loaded), xml);
    // b is initialised after a and reads the rows that run() has just loaded, so both reports
    // cover the same query.
    const PreparedReport a = run(), b = [&] {
        const RowSetDataSet set("rows", rows);
        return prepare(*loaded, {&set});
    }();
    ASSERT_EQ(a.pageCount(), b.pageCount());
    for (int p = 0; p < a.pageCount(); ++p) EXPECT_EQ(a.texts(p), b.texts(p)) << p;

    // The other bands carry no key, so a template without groups is written as it always was.
    const QByteArray pageHeader = xml.mid(xml.indexOf("<band type=\"pageHeader\""));
    EXPECT_FALSE(pageHeader.left(pageHeader.indexOf('>')).contains("groupKey"));
    ReportTemplate plain;
    plain.ensureBand(ReportBand::Type::MasterData)->dataSet = QStringLiteral("rows");
    EXPECT_FALSE(TemplateFile::write(plain).contains("groupKey"));
    // The height of 10 was not set here, so it is the default; a band without objects is written
    // as a self-closing tag.
    EXPECT_TRUE(TemplateFile::write(plain).contains("<band type=\"masterData\" height=\"10\" dataSet=\"rows\"/>"));
}

TEST_F(GroupBandsTest, UnknownNamesInKeysAreListedAndPageSumsOfAnotherSetPrintEmpty)
{
    t.band(ReportBand::Type::GroupHeader)->groupKey = QStringLiteral("[rows.RQQ]");
    rows.openQuery("SELECT * FROM xsd_zb ORDER BY RQ, ID");
    const RowSetDataSet set("rows", rows);
    MemoryDataSet other("other", {{"JE", "金额", FieldType::Decimal}});
    other.addRow({Decimal(5)});
    EXPECT_EQ(TemplateCheck::unknownNames(t, {&set, &other}), QStringList{QStringLiteral("rows.RQQ")});

    // An unknown key is one group of all rows.
    band(ReportBand::Type::Summary, 5, QStringLiteral("[PAGESUM(other.JE)]|[RUNSUM(other.JE)]|[SUM(other.JE)]"));
    const PreparedReport r = prepare(t, {&set, &other});
    QStringList heads, summary;
    for (int p = 0; p < r.pageCount(); ++p) {
        heads << starting(r, p, QStringLiteral("月份"));
        summary << starting(r, p, QStringLiteral("|"));
    }
    // The unknown key gives the same result for each row, so it never changes and the header
    // prints once.
    EXPECT_EQ(heads.size(), 1);
    EXPECT_EQ(summary, QStringList{QStringLiteral("||5")});
}

}  // namespace
