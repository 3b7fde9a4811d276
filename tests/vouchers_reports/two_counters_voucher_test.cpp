// The voucher form on two counters that share one database: numbers, and one voucher saved on both.
#include "support/key_input.h"
#include "support/temp_program_dir.h"
#include "vouchers_reports/voucher_form.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

// Drives two voucher forms, each on its own data module, against the database of one temporary
// program directory. The fixture gives each counter its own scripted prompts, so messages can be
// told apart, and the test alternates typing and button presses between the two. The order of
// these steps is the scenario: who stores first decides who is refused later. Results are read
// back from zcd_zb as text, and the print helpers let gtest show Qt strings readably when a
// comparison fails.
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << l.join(" / ").toStdString(); }

namespace {

const QDate kToday(2026, 1, 6);

struct VoucherCounter {
    VoucherCounter(TDataModule2& dm, ScriptedPrompts& prompts) : said(prompts), form(std::make_unique<TZCD>(dm))
    {
        // Replaces the clock of the form, so a new number starts with 20260106 on whatever day the
        // test runs.
        form->today = [] { return kToday; };
        form->show();
    }
    // Takes the object name of the button; findChild returns null for an unknown name, so the
    // button must exist.
    void press(const char* name) const { form->findChild<QPushButton*>(QString::fromLatin1(name))->click(); }
    static void type(QLineEdit* e, const QString& text)
    {
        // Taking the focus ends the edit in the field used before; selecting all makes the typed
        // text replace the old content.
        e->setFocus();
        e->selectAll();
        typeText(e, text);
    }
    ScriptedPrompts& said;
    std::unique_ptr<TZCD> form;
};

class TwoCountersVoucherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        other.openDatabase();
        a = std::make_unique<VoucherCounter>(p.dm(), p.prompts);
        b = std::make_unique<VoucherCounter>(other, otherPrompts);
    }
    void TearDown() override
    {
        // The forms go first, while the data modules and prompts they were built on still exist.
        a.reset();
        b.reset();
    }
    // Gives one string per row as number:item:amount:remark, so -500 without a remark ends in
    // ":-500.00:".
    QStringList vouchers()
    {
        QStringList out;
        Query q = p.db().query("SELECT ID, XM, JE, BZ FROM zcd_zb ORDER BY ID");
        while (q.next()) out << q.text(0) + ':' + q.text(1) + ':' + q.decimal(2).toString(2) + ':' + q.text(3);
        return out;
    }

    TempProgramDir p;
    ScriptedPrompts otherPrompts;
    // Uses the directory of p but its own prompts. Members are initialised in order, so it has to
    // stay below both.
    TDataModule2 other{ProgramDir(p.path()), otherPrompts, p.credentials};
    std::unique_ptr<VoucherCounter> a, b;
};

TEST_F(TwoCountersVoucherTest, NewOnBothCountersStoresTwoVouchersAndAStaleSaveIsRefused)
{
    // Both ask for a number before either saves, and both get 00001: a number is not reserved
    // until its voucher is stored.
    a->press("btnNew");
    b->press("btnNew");
    EXPECT_EQ(a->form->numberField()->text(), "2026010600001");
    EXPECT_EQ(b->form->numberField()->text(), "2026010600001");
    VoucherCounter::type(a->form->itemField(), QStringLiteral("房租"));
    VoucherCounter::type(a->form->amountField(), "-500");
    VoucherCounter::type(b->form->itemField(), QStringLiteral("废品收入"));
    VoucherCounter::type(b->form->amountField(), "20");
    a->press("btnSave");
    EXPECT_EQ(a->said.texts(), QStringList{QStringLiteral("保存成功！")});
    b->press("btnSave");
    EXPECT_EQ(b->said.texts(), (QStringList{QStringLiteral("单号“2026010600001”已被其他收款台使用，本单已改存为“2026010600002”"),
                                            QStringLiteral("保存成功！")}));
    EXPECT_EQ(b->form->numberField()->text(), "2026010600002");
    EXPECT_EQ(vouchers(), (QStringList{QStringLiteral("2026010600001:房租:-500.00:"), QStringLiteral("2026010600002:废品收入:20.00:")}));

    // The moved voucher is the second counter's own: changed and saved again.
    b->said.clear();
    VoucherCounter::type(b->form->amountField(), "25");
    b->press("btnSave");
    EXPECT_EQ(b->said.texts(), QStringList{QStringLiteral("保存成功！")});

    // The first counter's voucher, opened on the second and changed there first.
    b->said.answer(Prompts::No);
    VoucherCounter::type(b->form->numberField(), "2026010600001");
    ASSERT_EQ(b->form->itemField()->text(), QStringLiteral("房租"));
    VoucherCounter::type(b->form->amountField(), "-450");
    // Leaving the amount field finishes its edit before the save.
    b->form->remarkField()->setFocus();
    b->said.clear();
    b->press("btnSave");
    ASSERT_EQ(b->said.texts(), QStringList{QStringLiteral("保存成功！")});
    const QStringList theirs{QStringLiteral("2026010600001:房租:-450.00:"), QStringLiteral("2026010600002:废品收入:25.00:")};
    ASSERT_EQ(vouchers(), theirs);

    a->said.clear();
    a->form->remarkField()->setFocus();
    // This form still holds the voucher as it was with -500.00. The save must neither overwrite
    // the -450.00 stored meanwhile nor lose the remark typed here.
    a->form->remarkField()->setPlainText(QStringLiteral("一月"));
    a->form->itemField()->setFocus();
    a->press("btnSave");
    EXPECT_EQ(a->said.texts(), QStringList{QStringLiteral("该单据已被其他收款台修改，请重新打开")});
    EXPECT_EQ(vouchers(), theirs);
    EXPECT_EQ(a->form->remarkField()->toPlainText(), QStringLiteral("一月"));

    // Its delete is refused too; once the other counter deleted the voucher, it says so.
    a->said.clear();
    a->press("btnDelete");
    EXPECT_EQ(a->said.texts(), QStringList{QStringLiteral("该单据已被其他收款台修改，请重新打开")});
    EXPECT_EQ(vouchers(), theirs);
    b->said.clear();
    b->press("btnDelete");
    ASSERT_EQ(b->said.texts(), QStringList{QStringLiteral("删除成功!")});
    a->said.clear();
    // The row is gone by now. The two equal messages come from the delete and then from the save,
    // which must not insert the voucher again.
    a->press("btnDelete");
    a->press("btnSave");
    EXPECT_EQ(a->said.texts(), (QStringList{QStringLiteral("该单据已被其他收款台删除，请重新打开"),
                                            QStringLiteral("该单据已被其他收款台删除，请重新打开")}));
    EXPECT_EQ(vouchers(), QStringList{QStringLiteral("2026010600002:废品收入:25.00:")});
}

}  // namespace
