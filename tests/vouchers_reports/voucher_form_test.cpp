/*
 * Runs the voucher form inside the started main window and compares its fields, its prompts and
 * the rows in zcd_zb. Each test begins with a VoucherRun, which stores a voucher and three items,
 * starts the window and opens the form. Prompts are scripted: an answer is queued before the
 * action that asks for it, and the recorded texts are read afterwards, so the records are cleared
 * between steps. Amounts are checked and formatted when the focus leaves their field, which is why
 * the tests move the focus so often.
 */
#include "query_test_support.h"
#include "support/refusing_trigger.h"
#include "vouchers_reports/item_chooser.h"
#include "vouchers_reports/voucher_form.h"
#include "widgets/filter_box.h"

#include <QDateEdit>
#include <QPlainTextEdit>
#include <QTimer>

namespace {

// The stored voucher 2026010600001 belongs to this day, so the next new number is 2026010600002.
const QDate kToday(2026, 1, 6);

// The data goes in before start(), and the form is opened through its button as a user would. A
// constructor cannot use the ASSERT macros, so a failure here is only recorded and form may stay
// null; each test therefore asserts it before going on.
struct VoucherRun : MainRun {
    VoucherRun()
    {
        addVoucher(p.db(), "2026010600001", "房租", "2026-01-06", "-500", "一月");
        p.db().exec("INSERT INTO bm_zcdxm (BM, MC) VALUES (?, ?), (?, ?), (?, ?)",
                    {"01", QStringLiteral("房租"), "02", QStringLiteral("水电"), "03", QStringLiteral("废品收入")});
        EXPECT_TRUE(start());
        press(&window, "btnZcd");  // "收支单"
        // The cast gives null when the screen is not open or is of another class.
        form = qobject_cast<TZCD*>(window.openedScreen(QStringLiteral("收支单")));
        EXPECT_NE(form, nullptr);
        if (form) form->today = [] { return kToday; };
    }
    // Belongs to the window's screen, not to this struct; it must not be used once that screen has
    // been closed.
    TZCD* form = nullptr;
};

// Negative amounts are expected in red: -500.00 and -50.00 are, 30.00 is not.
bool isRed(QLineEdit* e) { return e->palette().color(QPalette::Text) == QColor(Qt::red); }

// Moves through a field without typing, for the case where passing through is already a change.
void leave(QWidget* field, QWidget* next)
{
    field->setFocus();
    next->setFocus();
}

TEST(VoucherForm, TypingANumberLoadsABlankVoucherPerKeystrokeAndTheStoredOneWhenComplete)
{
    VoucherRun run;
    ASSERT_NE(run.form, nullptr);
    EXPECT_EQ(run.form->size(), QSize(550, 325));
    EXPECT_EQ(buttonsLeftToRight(run.form, {"btnNew", "btnSave", "btnDelete", "btnDesign", "btnPrint", "btnExit"}),
              QStringList({"新增[&A]", "保存[&S]", "删除[&D]", "设计[&J]", "打印[&P]", "退出[&E]"}));
    EXPECT_EQ(labelled<QLineEdit>(run.form, QStringLiteral("单号：")), run.form->numberField());
    EXPECT_EQ(labelled<QLineEdit>(run.form, QStringLiteral("金额：")), run.form->amountField());
    EXPECT_FALSE(run.form->itemField()->isEnabled());  // empty: nothing to edit

    run.form->numberField()->setFocus();
    // Twelve digits are one short of 2026010600001, so no stored voucher matches. The form then
    // holds a blank voucher dated today, with its fields enabled.
    typeText(run.form->numberField(), QStringLiteral("202601060000"));
    EXPECT_TRUE(run.form->hasVoucher());
    EXPECT_TRUE(run.form->itemField()->isEnabled());
    EXPECT_TRUE(run.form->itemField()->text().isEmpty());
    EXPECT_EQ(run.form->dateField()->date(), kToday);
    // The thirteenth digit completes the stored number. The blank voucher is replaced without a
    // question, as the empty prompt list below confirms.
    typeText(run.form->numberField(), QStringLiteral("1"));
    EXPECT_EQ(run.form->itemField()->text(), QStringLiteral("房租"));
    EXPECT_EQ(run.form->amountField()->text(), QStringLiteral("-500.00"));
    EXPECT_TRUE(isRed(run.form->amountField()));
    EXPECT_EQ(run.form->remarkField()->toPlainText(), QStringLiteral("一月"));
    EXPECT_TRUE(run.p.prompts.texts().isEmpty());
}

TEST(VoucherForm, NewVoucherIsCheckedColouredAndSavedAndTheShellReadsIt)
{
    VoucherRun run;
    ASSERT_NE(run.form, nullptr);
    press(run.form, "btnNew");
    EXPECT_EQ(run.form->numberField()->text(), QStringLiteral("2026010600002"));
    EXPECT_EQ(run.form->dateField()->date(), kToday);
    // The item is still empty, so the save is refused with a message and the same voucher is
    // filled in below.
    press(run.form, "btnSave");
    ASSERT_EQ(run.p.prompts.records.size(), 1);
    EXPECT_EQ(run.p.prompts.last()->text, QStringLiteral("请输入项目名称!"));
    EXPECT_EQ(run.p.prompts.last()->icon, Prompts::Information);

    run.form->itemField()->setFocus();
    typeText(run.form->itemField(), QStringLiteral("快递费"));
    run.form->amountField()->setFocus();
    typeText(run.form->amountField(), "-50");
    // Leaving the field turns -50 into -50.00 and colours it red; the 30 typed next must take the
    // colour away again.
    run.form->remarkField()->setFocus();
    EXPECT_TRUE(isRed(run.form->amountField()));
    EXPECT_EQ(run.form->amountField()->text(), QStringLiteral("-50.00"));
    run.form->amountField()->setFocus();
    run.form->amountField()->selectAll();
    typeText(run.form->amountField(), "30");
    run.form->remarkField()->setFocus();
    EXPECT_FALSE(isRed(run.form->amountField()));

    // Not a number: refused, the last valid value comes back.
    run.p.prompts.clear();
    run.form->amountField()->setFocus();
    run.form->amountField()->selectAll();
    // The second character is the letter O, not a zero, so the text is no number and the accepted
    // 30.00 returns.
    typeText(run.form->amountField(), "3O");
    run.form->remarkField()->setFocus();
    ASSERT_EQ(run.p.prompts.records.size(), 1);
    EXPECT_EQ(run.p.prompts.last()->text, QStringLiteral("“金额”只能输入数字，“3O”不是有效的数值"));
    EXPECT_EQ(run.form->amountField()->text(), QStringLiteral("30.00"));

    run.form->remarkField()->setFocus();
    typeText(run.form->remarkField(), QStringLiteral("顺丰"));
    // Enter moves on and never starts a new line.
    QTest::keyClick(run.form->remarkField(), Qt::Key_Return);
    EXPECT_EQ(run.form->remarkField()->toPlainText(), QStringLiteral("顺丰"));
    EXPECT_FALSE(run.form->remarkField()->hasFocus());
    // Drops the earlier message, so that the save has to account for the single record checked
    // next.
    run.p.prompts.clear();
    press(run.form, "btnSave");
    ASSERT_EQ(run.p.prompts.records.size(), 1);
    EXPECT_EQ(run.p.prompts.last()->text, QStringLiteral("保存成功！"));
    EXPECT_EQ(run.p.prompts.last()->title, QStringLiteral("提示"));
    EXPECT_EQ(run.p.prompts.last()->icon, Prompts::NoIcon);
    EXPECT_FALSE(run.form->unsavedChanges());
    // Reads the database by its path instead of through the form, so the row must really be
    // committed. The amount is stored as 30, without the zeros the field displays.
    EXPECT_EQ(shell(run.p.db().path(), "SELECT ID, XM, RQ, BZ, JE FROM zcd_zb WHERE XM = '快递费';"),
              QStringList{"2026010600002|快递费|2026-01-06|顺丰|30"});
    // The same amount read through the program's own query must equal the exact decimal 30.
    Query q = run.p.db().query("SELECT JE FROM zcd_zb WHERE ID = ?", {"2026010600002"});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.decimal(0), Decimal::of("30"));
}

TEST(VoucherForm, AVoucherEnteredWithTheShellLoadsAndAFailedSaveKeepsTheChanges)
{
    VoucherRun run;
    ASSERT_NE(run.form, nullptr);
    // An INSERT returns no rows, hence the empty list.
    EXPECT_EQ(shell(run.p.db().path(), "INSERT INTO zcd_zb (ID, XM, RQ, JE, BZ) VALUES ('2026030100001', '押金', '2026-03-01', "
                                       "-12.5, 'shell');"),
              QStringList{});
    run.form->showVoucher("2026030100001");
    EXPECT_EQ(run.form->itemField()->text(), QStringLiteral("押金"));
    // The date comes from the row, not from the fixed today; likewise -12.5 is shown as -12.50.
    EXPECT_EQ(run.form->dateField()->date(), QDate(2026, 3, 1));
    EXPECT_EQ(run.form->amountField()->text(), QStringLiteral("-12.50"));
    EXPECT_TRUE(isRed(run.form->amountField()));
    EXPECT_EQ(run.form->remarkField()->toPlainText(), QStringLiteral("shell"));

    // From here on the database refuses updates of zcd_zb with the text "refused", which the form
    // appends to its own message.
    RefusingTrigger::create(run.p.db(), "refuse", "BEFORE UPDATE", "zcd_zb", "refused");
    run.form->itemField()->setFocus();
    run.form->itemField()->selectAll();
    typeText(run.form->itemField(), QStringLiteral("押金退回"));
    press(run.form, "btnSave");
    EXPECT_EQ(run.p.prompts.texts(), QStringList{"保存失败！\nrefused"});
    // After the failure the typed item stays in the field and still counts as unsaved, while the
    // table keeps the old one. This is what lets the second save succeed without typing anything
    // again.
    EXPECT_EQ(run.form->itemField()->text(), QStringLiteral("押金退回"));
    EXPECT_TRUE(run.form->unsavedChanges());
    EXPECT_EQ(tableRows(run.p.db(), "SELECT XM FROM zcd_zb WHERE ID = ?", {"2026030100001"}), QStringList{"押金"});
    // The trigger must go before the retry, or the second save would fail like the first.
    RefusingTrigger::drop(run.p.db(), "refuse", "zcd_zb");
    run.p.prompts.clear();
    press(run.form, "btnSave");
    EXPECT_EQ(run.p.prompts.texts(), QStringList{"保存成功！"});
    EXPECT_EQ(tableRows(run.p.db(), "SELECT XM FROM zcd_zb WHERE ID = ?", {"2026030100001"}), QStringList{"押金退回"});
}

TEST(VoucherForm, DeleteSaysDeletedOnlyWhenAStoredVoucherWasDeleted)
{
    VoucherRun run;
    ASSERT_NE(run.form, nullptr);
    run.form->showVoucher("2026019900001");  // not stored: a new voucher
    // There is no row to delete, so the form must say so instead of reporting success, and the
    // number stays in its field.
    press(run.form, "btnDelete");
    ASSERT_EQ(run.p.prompts.records.size(), 1);
    EXPECT_NE(run.p.prompts.last()->text, QStringLiteral("删除成功!"));
    EXPECT_TRUE(run.p.prompts.last()->text.contains(QStringLiteral("没有删除")));
    EXPECT_EQ(run.form->numberField()->text(), QStringLiteral("2026019900001"));

    run.p.prompts.clear();
    run.form->showVoucher("2026010600001");
    press(run.form, "btnDelete");
    EXPECT_EQ(run.p.prompts.texts(), QStringList{"删除成功!"});
    EXPECT_EQ(run.p.prompts.last()->title, QStringLiteral("提示"));
    // The fixture stored a single voucher, so none is left. The form returns to its empty state:
    // no number, no voucher and a disabled item field.
    EXPECT_EQ(run.p.db().scalar("SELECT count(*) FROM zcd_zb").toInteger(), 0);
    EXPECT_TRUE(run.form->numberField()->text().isEmpty());
    EXPECT_TRUE(run.form->itemField()->text().isEmpty());
    EXPECT_FALSE(run.form->itemField()->isEnabled());
    EXPECT_FALSE(run.form->hasVoucher());
}

TEST(VoucherForm, UnsavedChangesAreAskedAboutBeforeAnotherNumberAndOnClosing)
{
    VoucherRun run;
    ASSERT_NE(run.form, nullptr);
    run.form->showVoucher("2026010600001");
    // Only tabbing through the item field counts as a change.
    leave(run.form->itemField(), run.form->amountField());
    // Nothing was typed, yet the flag must be set, because the questions below depend on it.
    ASSERT_TRUE(run.form->unsavedChanges());

    run.p.prompts.answer(Prompts::Cancel);
    run.form->numberField()->setFocus();
    run.form->numberField()->selectAll();
    // The 2 replaces the selected number and so triggers the question. Cancel has to put the old
    // number back and keep the voucher that belongs to it.
    typeText(run.form->numberField(), "2");
    EXPECT_EQ(run.p.prompts.texts(), QStringList{"当前还没有保存，是否现在保存？"});
    EXPECT_EQ(run.p.prompts.last()->icon, Prompts::Information);
    EXPECT_EQ(run.p.prompts.last()->buttons, Prompts::Yes | Prompts::No | Prompts::Cancel);
    EXPECT_EQ(run.form->numberField()->text(), QStringLiteral("2026010600001"));
    EXPECT_EQ(run.form->itemField()->text(), QStringLiteral("房租"));

    // The main window closing asks the form first; 取消 keeps everything open.
    run.p.prompts.clear();
    run.p.prompts.answer(Prompts::Cancel);
    // close() returns false when the close was refused, here because the form's question was
    // cancelled.
    EXPECT_FALSE(run.window.close());
    EXPECT_EQ(run.p.prompts.texts(), QStringList{"当前还没有保存，是否现在保存？"});

    // 是 with an empty item: the form stays open.
    run.form->itemField()->clear();
    run.p.prompts.clear();
    run.p.prompts.answer(Prompts::Yes);
    // Closes the widget that holds the form. Yes starts a save, the save is refused for the empty
    // item, and so the close is refused too: two prompts, in that order.
    EXPECT_FALSE(run.form->parentWidget()->close());
    EXPECT_EQ(run.p.prompts.texts(), QStringList({"当前还没有保存，是否现在保存？", "请输入项目名称!"}));
    EXPECT_EQ(run.window.openedScreen(QStringLiteral("收支单")), run.form);

    // 否 closes without saving.
    run.p.prompts.answer(Prompts::No);
    press(run.form, "btnExit");
    // Runs deferred deletions now, as no event loop does it here; after that the window no longer
    // finds the screen.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(run.window.openedScreen(QStringLiteral("收支单")), nullptr);
    // The cleared item was not written, so the table still has the stored one.
    EXPECT_EQ(tableRows(run.p.db(), "SELECT XM FROM zcd_zb"), QStringList{"房租"});
}

TEST(VoucherForm, PrintOffersTheVoucherAsShownAndTheCompanyDesignIsModal)
{
    VoucherRun run;
    ASSERT_NE(run.form, nullptr);
    PrintRecorder rec;
    // Print calls are recorded from here on; XM names the column whose values appear in
    // firstColumn.
    rec.install(run.p.dm(), QStringLiteral("XM"));
    run.form->showVoucher("2026010600001");
    run.form->itemField()->setFocus();
    run.form->itemField()->selectAll();
    typeText(run.form->itemField(), QStringLiteral("房租二月"));
    // The item was changed but not saved: the printout must carry 房租二月 while the table keeps 房租.
    press(run.form, "btnPrint");
    ASSERT_EQ(rec.calls.size(), 1);
    EXPECT_EQ(rec.calls[0].code, "zcd");
    EXPECT_TRUE(rec.calls[0].modal);  // preview
    EXPECT_EQ(rec.calls[0].sources, QStringList({"header:1", "company:1"}));
    EXPECT_EQ(rec.calls[0].firstColumn, QStringList{"房租二月"});
    EXPECT_EQ(tableRows(run.p.db(), "SELECT XM FROM zcd_zb"), QStringList{"房租"});  // printing does not save
    press(run.form, "btnDesign");
    ASSERT_EQ(rec.calls.size(), 2);
    EXPECT_EQ(rec.calls[1].kind, "setup");
    EXPECT_EQ(rec.calls[1].code, "zcd");
    EXPECT_TRUE(rec.calls[1].modal);
    // Design has to offer the same code and sources as printing, or a layout could use data that
    // is not there when it prints.
    EXPECT_EQ(rec.calls[1].sources, QStringList({"header:1", "company:1"}));
}

TEST(VoucherForm, TheItemChooserFillsTheItemAndKeepsItsFilterBetweenShowings)
{
    VoucherRun run;
    ASSERT_NE(run.form, nullptr);
    // Only 00001 is stored, so this is a blank voucher whose item the chooser can fill.
    run.form->showVoucher("2026010600002");
    auto* chooser = run.window.findChild<Txz_xm*>();
    ASSERT_NE(chooser, nullptr);  // created with the long-lived windows
    EXPECT_EQ(chooser->windowTitle(), QStringLiteral("项目选择"));
    EXPECT_EQ(chooser->size(), QSize(613, 387));

    // The press on btnItem returns only after the chooser has closed, so the user's steps are
    // scheduled beforehand and run while it is open.
    QTimer::singleShot(0, chooser, [&] {
        EXPECT_EQ(titles(chooser->grid()), QStringList({"编码", "项目名称"}));
        // Of the three items only 水电 contains this character, so one row is left for the double
        // click.
        typeText(chooser->filterBox()->edit(), QStringLiteral("水"));
        EXPECT_EQ(chooser->rows().rowCount(), 1);
        doubleClickRow(chooser->grid(), 0);
    });
    press(run.form, "btnItem");
    EXPECT_EQ(run.form->itemField()->text(), QStringLiteral("水电"));
    EXPECT_TRUE(run.form->unsavedChanges());

    // Added after the first showing and matching the kept filter. The second showing must list it
    // beside 水电, which needs both the rows read anew and the filter still applied.
    run.p.db().exec("INSERT INTO bm_zcdxm (BM, MC) VALUES ('04', '水费')");
    // Filled while the chooser is open and compared after it has closed.
    QStringList seen;
    QTimer::singleShot(0, chooser, [&] {
        seen = shown(chooser->rows(), "MC");
        // Leaving by the exit button chooses nothing, so the item stays as it was.
        press(chooser, "exitButton");
    });
    press(run.form, "btnItem");
    EXPECT_EQ(chooser->filterBox()->edit()->text(), QStringLiteral("水"));
    EXPECT_EQ(seen, QStringList({"水电", "水费"}));
    EXPECT_EQ(run.form->itemField()->text(), QStringLiteral("水电"));
}

TEST(VoucherForm, EveryFifthCommitAnswerLostStoresEachVoucherOnceAndAStoredOnesChangeIsNoConflict)
{
    // The connection drops after the commit reached the database: the clerk sees the failure,
    // presses 保存 again, and the voucher is there once, under its number.
    VoucherRun run;
    ASSERT_NE(run.form, nullptr);
    // Captured by reference below, so the last part of the test can set which commit fails.
    int commits = 0;
    // Commits 5, 10, 15 and so on are stored while the caller is told that they failed.
    run.p.db().setCommitLoss([&commits] {
        return ++commits % 5 == 0 ? Database::CommitLoss::Answer : Database::CommitLoss::None;
    });
    const QString failed = QStringLiteral("保存失败！\n与数据库服务器的连接已断开，请检查网络和服务器后再试");
    // Presses save until success is reported and returns the failures before it. The limit of five
    // tries ends the loop if no save ever succeeds.
    auto saveAsAClerk = [&] {
        int failures = 0;
        for (int attempt = 0; attempt < 5; ++attempt) {
            run.p.prompts.clear();
            press(run.form, "btnSave");
            if (run.p.prompts.texts() == QStringList{"保存成功！"}) return failures;
            EXPECT_EQ(run.p.prompts.texts(), QStringList{failed});
            ++failures;
        }
        return failures;
    };
    int failures = 0;
    // Starts with the voucher from VoucherRun; amounts are listed as stored, not as the form
    // formats them.
    QStringList expected{"2026010600001|房租|-500"};
    for (int i = 0; i < 20; ++i) {
        press(run.form, "btnNew");
        const QString number = run.form->numberField()->text();
        run.form->itemField()->setFocus();
        // The counter is padded to two digits: i = 3 gives item 杂费03 and amount -4, so each
        // voucher can be recognised in the table.
        typeText(run.form->itemField(), QStringLiteral("杂费%1").arg(i, 2, 10, QChar('0')));
        run.form->amountField()->setFocus();
        typeText(run.form->amountField(), QString::number(-i - 1));
        run.form->remarkField()->setFocus();
        failures += saveAsAClerk();
        // The retry must keep the number. A new one would mean that the voucher already stored was
        // saved a second time.
        EXPECT_EQ(run.form->numberField()->text(), number);
        expected << QStringLiteral("%1|杂费%2|%3").arg(number).arg(i, 2, 10, QChar('0')).arg(-i - 1);
    }
    // Twenty vouchers take at least twenty commits, so at least the 5th, 10th, 15th and 20th lose
    // their answer.
    EXPECT_GE(failures, 4);
    // A stored voucher changed, the answer lost, 保存 again: stored, not "changed by another counter".
    run.form->amountField()->setFocus();
    run.form->amountField()->selectAll();
    typeText(run.form->amountField(), "-99");
    run.form->remarkField()->setFocus();
    // Makes the next commit the fifth, so this one save fails exactly once. The retry meets its
    // own change in the table and must not take it for another counter's.
    commits = 4;
    EXPECT_EQ(saveAsAClerk(), 1);
    // Keeps number and item and replaces the amount: 杂费19 goes from -20 to -99.
    expected.last() = expected.last().section('|', 0, 1) + QStringLiteral("|-99");
    // Compares the whole table, so a voucher stored twice would show up as an extra line.
    EXPECT_EQ(shell(run.p.db().path(), "SELECT ID, XM, JE FROM zcd_zb ORDER BY ID;").join('\n'), expected.join('\n'));
}

}  // namespace
