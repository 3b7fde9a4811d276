/*
 * Drives the customer screen through its grid, navigator and buttons and compares what it shows
 * with what bm_kh holds. Edits, inserts and deletes stay in the screen until the save button, or
 * Yes to the question on closing, writes them together; a duplicate code makes that save fail as a
 * whole. Prompt answers are queued before the action that asks, and the recorded prompts are
 * checked afterwards. The walk-in customer 999 is already in a fresh database and comes on top of
 * the customers added here.
 */
#include "masterdata/customers_screen.h"
#include "orders/customer_code_proposal.h"
#include "screen_test_support.h"
#include "spreadsheet/xls_reader.h"
#include "widgets/filter_box.h"

#include <QPushButton>

namespace {

class CustomersScreenTest : public ::testing::Test {
protected:
    void SetUp() override { add({"0001", "0003", "0007"}); }
    void add(const QStringList& codes)
    {
        // The name is built from the code, for example 客户0001, so a filter on 客户000 matches the
        // added customers but not 散客.
        for (const QString& c : codes)
            p.db().exec("INSERT INTO bm_kh (BM, MC, JG) VALUES (?, ?, ?)", {c, QStringLiteral("客户") + c, QStringLiteral("原价")});
    }
    // In SQL, joining text to NULL gives NULL, so coalesce keeps a customer without a name
    // visible, as in 0005: with nothing after the colon.
    QStringList stored() { return tableRows(p.db(), "SELECT BM || ':' || coalesce(MC, '') FROM bm_kh ORDER BY BM"); }
    // Returns the proposal as the row set holds it just after the insert, before anything is
    // typed. The new row stays current, so callers can go on to edit it.
    QString appended(TBM_KH& s)
    {
        press(&s, "navInsert");
        return s.rows().fieldValue("BM").toText();
    }

    TempProgramDir p;
};

TEST_F(CustomersScreenTest, OpensWithoutTheWalkInCustomerAndCountsHim)
{
    // This customer is listed but not counted, while 999 is counted but not listed. Both figures
    // are therefore four, though for different rows.
    p.db().exec("INSERT INTO bm_kh (BM, MC) VALUES ('', ?)", {QStringLiteral("无编码")});
    auto s = shown<TBM_KH>(p);
    EXPECT_EQ(s->windowTitle(), QStringLiteral("客户信息"));
    EXPECT_EQ(s->initialSize(), QSize(758, 465));
    EXPECT_EQ(values(s->rows(), "BM"), QStringList({"", "0001", "0003", "0007"}));
    EXPECT_EQ(titles(s->grid()),
              QStringList({QStringLiteral("编码"), QStringLiteral("名称"), QStringLiteral("年龄"), QStringLiteral("姓别"),
                           QStringLiteral("电话"), QStringLiteral("单位名称"), QStringLiteral("地址"), QStringLiteral("生日"),
                           QStringLiteral("生日备注"), QStringLiteral("适用价格"), QStringLiteral("备注")}));
    EXPECT_EQ(s->grid()->pickList("JG"), QStringList({QStringLiteral("原价"), QStringLiteral("售价一"), QStringLiteral("售价二"),
                                                     QStringLiteral("售价三"), QStringLiteral("售价四"), QStringLiteral("售价五")}));
    // Looking the box up by its label as well as by its accessor proves that the label stands
    // beside the right field.
    auto* count = labelled<QLineEdit>(s.get(), QStringLiteral("客户数量："));
    ASSERT_EQ(count, s->countBox());
    EXPECT_TRUE(count->isReadOnly());
    EXPECT_EQ(count->text(), "4");  // 0001, 0003, 0007 and the walk-in customer 999; not the one without a code
    for (auto [name, text] : {std::pair{"saveButton", "保存[&S]"}, {"exportButton", "导出[&O]"}, {"exitButton", "退出[&E]"}})
        EXPECT_EQ(buttonText(s.get(), name), QString::fromUtf8(text)) << name;
    EXPECT_EQ(buttonsLeftToRight(s.get(), {"exitButton", "exportButton", "saveButton"}),
              QStringList({QStringLiteral("保存[&S]"), QStringLiteral("导出[&O]"), QStringLiteral("退出[&E]")}));
    EXPECT_EQ(s->findChild<QPushButton*>("printButton"), nullptr);
    EXPECT_NE(labelled<QLineEdit>(s.get(), QStringLiteral("过滤：")), nullptr);
    EXPECT_FALSE(s->isChanged());
}

TEST_F(CustomersScreenTest, EveryAppendProposesTheNextCodeOfTheLastRowShown)
{
    struct Case { QStringList stored; QStringList proposals; };
    const Case cases[] = {
        {{"0007"}, {"0008", "0009"}},
        {{"0099"}, {"0100"}},
        {{"9999"}, {"0000"}},
        {{"0001", "A017"}, {""}},
        {{}, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.join(",").toStdString());
        // Removes the customers of the previous case but keeps 999, which the list leaves out, so
        // the empty case really opens without rows.
        p.db().exec("DELETE FROM bm_kh WHERE BM <> '999'");
        add(c.stored);
        auto s = shown<TBM_KH>(p);
        for (const QString& expected : c.proposals) {
            EXPECT_EQ(appended(*s), expected);
            // The new row is appended at the end and becomes current, which is why the next append
            // counts on from it: 0007 gives 0008, then 0009.
            EXPECT_EQ(s->rows().currentRow(), s->rows().rowCount() - 1);
            EXPECT_TRUE(s->isChanged());
        }
        // The grid's own Insert key proposes the same way.
        if (!c.proposals.last().isEmpty()) {
            typeInto(s->grid(), s->rows().currentRow(), "MC", QStringLiteral("新客户"));
            QTest::keyClick(s->grid()->view(), Qt::Key_Insert);
            EXPECT_EQ(s->rows().fieldValue("BM").toText(), CustomerCodeProposal::after(c.proposals.last()));
        }
        // The appended rows are still held, so closing asks. No discards them and keeps them out
        // of the next case.
        p.prompts.answer(Prompts::No);
        EXPECT_TRUE(s->exit());
    }
}

TEST_F(CustomersScreenTest, ProposalOf999IsSavedButNotListedAgain)
{
    // Deletes 999 too, because the code proposed after 998 would otherwise collide with the stored
    // walk-in customer.
    p.db().exec("DELETE FROM bm_kh");
    add({"998"});
    auto s = shown<TBM_KH>(p);
    EXPECT_EQ(appended(*s), "999");
    press(s.get(), "saveButton");
    EXPECT_EQ(p.prompts.texts(), QStringList{QStringLiteral("保存成功！")});
    // The new 999 is counted like the walk-in customer it replaces: 998 and 999 make two.
    EXPECT_EQ(s->countBox()->text(), "2");
    EXPECT_TRUE(s->exit());
    // Only a fresh screen applies the selection again; the one that saved the row had it in its
    // list.
    auto again = shown<TBM_KH>(p);
    EXPECT_EQ(values(again->rows(), "BM"), QStringList({"998"}));
}

TEST_F(CustomersScreenTest, FilteredProposalMayDuplicateAndTheFailedSaveKeepsEverything)
{
    add({"0004"});
    auto s = shown<TBM_KH>(p);
    typeInto(s->grid(), 0, "MC", QStringLiteral("改名"));
    // The rows are 0001, 0003, 0004, 0007, so index 3 is 0007.
    s->rows().setCurrentRow(3);
    press(s.get(), "navDelete");  // 0007
    // With only 0003 shown, it is the last row and the proposal becomes 0004, whatever the filter
    // hides.
    s->filterBox()->edit()->setText("0003");
    EXPECT_EQ(appended(*s), "0004");  // although 0004 exists
    // Under the filter the new row stands at index 1, directly after 0003.
    typeInto(s->grid(), 1, "MC", QStringLiteral("新客户"));
    s->filterBox()->edit()->clear();
    // With the filter gone the appended 0004 is still the last row, so the next code is 0005.
    EXPECT_EQ(appended(*s), "0005");
    const QStringList before = stored();

    press(s.get(), "saveButton");
    ASSERT_EQ(p.prompts.records.size(), 1);
    const PromptRecord& box = p.prompts.records.first();
    EXPECT_EQ(box.text, QStringLiteral("编码存在重复无法保存，请删除重复后重试"));
    EXPECT_EQ(box.title, QStringLiteral("提示"));
    EXPECT_EQ(box.icon, Prompts::Warning);
    EXPECT_EQ(stored(), before);  // nothing written
    // Still the stored count: 0001, 0003, 0004, 0007 and 999. The held delete and the two held
    // inserts do not show in it.
    EXPECT_EQ(s->countBox()->text(), "5");
    EXPECT_TRUE(s->isChanged());
    EXPECT_EQ(values(s->rows(), "BM"), QStringList({"0001", "0003", "0004", "0004", "0005"}));
    EXPECT_EQ(s->rows().value(0, "MC").toText(), QStringLiteral("改名"));

    // Corrected, every held change is written in one save.
    p.prompts.clear();
    // Index 3 is the appended 0004; the loaded one at index 2 keeps its code.
    typeInto(s->grid(), 3, "BM", "0006");
    press(s.get(), "saveButton");
    EXPECT_EQ(p.prompts.texts(), QStringList{QStringLiteral("保存成功！")});
    EXPECT_EQ(p.prompts.records.first().title, Prompts::applicationTitle());
    EXPECT_EQ(p.prompts.records.first().icon, Prompts::NoIcon);
    EXPECT_EQ(stored(), QStringList({QStringLiteral("0001:改名"), QStringLiteral("0003:客户0003"), QStringLiteral("0004:客户0004"),
                                     "0005:", QStringLiteral("0006:新客户"), QStringLiteral("999:散客")}));
    // 5 stored, less the deleted 0007, plus the new 0005 and 0006.
    EXPECT_EQ(s->countBox()->text(), "6");
    EXPECT_FALSE(s->isChanged());
}

TEST_F(CustomersScreenTest, CountChangesOnlyAfterASuccessfulSaveFromTheButton)
{
    auto s = shown<TBM_KH>(p);
    appended(*s);
    appended(*s);
    s->rows().first();
    press(s.get(), "navDelete");
    EXPECT_EQ(s->countBox()->text(), "4");
    // Written past the screen, so the box can only learn of it when it counts the table again
    // after the save.
    p.db().exec("INSERT INTO bm_kh (BM, MC) VALUES ('X1', 'behind the screen')");
    EXPECT_EQ(s->countBox()->text(), "4");
    press(s.get(), "saveButton");
    EXPECT_EQ(s->countBox()->text(), "6");  // 4 - 1 + 2, and the one stored meanwhile
}

TEST_F(CustomersScreenTest, CloseQuestionAnswers)
{
    // closes is what exit() must return; deleted tells whether 0001 must be gone from the table
    // afterwards.
    struct Case { int answer; bool closes; bool deleted; };
    for (const Case c : {Case{Prompts::Yes, true, true}, Case{Prompts::No, true, false}, Case{Prompts::Cancel, false, false}}) {
        SCOPED_TRACE(c.answer);
        p.prompts.clear();
        auto s = shown<TBM_KH>(p);
        ASSERT_EQ(s->rows().value(0, "BM").toText(), "0001");
        // The delete acts on the current row, so the cursor is put on 0001 first.
        s->rows().first();
        press(s.get(), "navDelete");
        p.prompts.answer(c.answer);
        EXPECT_EQ(s->exit(), c.closes);
        ASSERT_EQ(p.prompts.records.size(), 1);  // 是 saves without a message
        const PromptRecord& q = p.prompts.records.first();
        EXPECT_EQ(q.text, QStringLiteral("当前还没有保存，是否现在保存？"));
        EXPECT_EQ(q.title, QStringLiteral("提示"));
        EXPECT_EQ(q.icon, Prompts::Information);
        EXPECT_EQ(q.buttons, Prompts::Yes | Prompts::No | Prompts::Cancel);
        EXPECT_EQ(tableRows(p.db(), "SELECT BM FROM bm_kh WHERE BM = '0001'").isEmpty(), c.deleted);
        if (!c.closes) {
            // Cancel leaves the screen as it was, with the delete still held and 0001 still
            // stored.
            EXPECT_EQ(values(s->rows(), "BM"), QStringList({"0003", "0007"}));
            EXPECT_TRUE(s->isChanged());
        }
        // After Yes the row is really gone, so it is put back for the next case, which again
        // expects 0001 in row 0.
        if (c.deleted) add({"0001"});
    }
}

TEST_F(CustomersScreenTest, YesWithADuplicatePendingWritesNothing)
{
    auto s = shown<TBM_KH>(p);
    appended(*s);
    // The appended row, proposed as 0008, is given the code of a stored customer so that the save
    // must fail.
    typeInto(s->grid(), 3, "BM", "0003");
    const QStringList before = stored();
    p.prompts.answer(Prompts::Yes);
    // Nothing is written; the window stays open with every change and says why.
    EXPECT_FALSE(s->exit());
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(p.prompts.texts(), QStringList({QStringLiteral("当前还没有保存，是否现在保存？"),
                                              QStringLiteral("编码存在重复无法保存，请删除重复后重试")}));
    EXPECT_TRUE(s->isVisible());
    EXPECT_EQ(values(s->rows(), "BM"), QStringList({"0001", "0003", "0007", "0003"}));
}

TEST_F(CustomersScreenTest, ExportWritesTheRowsShownWithTheCaption)
{
    auto s = shown<TBM_KH>(p);
    // All three customers match by name, so the row at index 1 that is deleted next is 0003.
    s->filterBox()->edit()->setText(QStringLiteral("客户000"));
    s->rows().setCurrentRow(1);
    press(s.get(), "navDelete");  // held: the export shows the rows as the screen holds them
    const QString path = p.file("customers.xls");
    // The file name is queued before the button is pressed, since the export asks for it while the
    // click is handled.
    p.prompts.answerFile(path);
    press(s.get(), "exportButton");
    EXPECT_TRUE(p.prompts.texts().isEmpty()) << p.prompts.texts().join('\n').toStdString();
    EXPECT_TRUE(p.prompts.lastProposed.endsWith(QStringLiteral("客户信息.xls")));
    const QJsonObject sheet = XlsReader::read(path).value("sheets").toArray().at(0).toObject();
    EXPECT_EQ(XlsReader::cell(sheet, 0, 0).value("value").toString(), QStringLiteral("客户信息"));
    EXPECT_EQ(XlsReader::cell(sheet, 0, 0).value("font").toString(), QStringLiteral("黑体"));
    EXPECT_EQ(XlsReader::cell(sheet, 0, 0).value("points").toDouble(), 18);
    EXPECT_EQ(XlsReader::cell(sheet, 1, 9).value("value").toString(), QStringLiteral("适用价格"));
    // One caption row, one title row and the two remaining customers, so the data begins at row 2.
    EXPECT_EQ(sheet.value("nrows").toInt(), 4);
    EXPECT_EQ(XlsReader::cell(sheet, 2, 0).value("value").toString(), "0001");
    EXPECT_EQ(XlsReader::cell(sheet, 3, 0).value("value").toString(), "0007");
}

}  // namespace
