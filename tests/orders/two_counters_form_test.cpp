// The order form on two counters that share one database: numbers, and the same order saved on both.
#include "db/row_set.h"
#include "orders/sales_order_form.h"
#include "support/key_input.h"
#include "support/temp_program_dir.h"
#include "widgets/data_grid.h"
#include "widgets/row_set_model.h"
#include "support/window_activation.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << l.join(" / ").toStdString(); }

namespace {

QString todays(int n) { return QDate::currentDate().toString("yyyyMMdd") + QString::number(n).rightJustified(5, '0'); }

// One counter: its own data services on the shared program directory, and its order window.
struct Counter {
    Counter(const QString& programDir, CredentialStore& credentials)
        : own(std::make_unique<TDataModule2>(ProgramDir(programDir), prompts, credentials))
    {
        own->openDatabase();
        setUp(*own);
    }
    explicit Counter(TempProgramDir& p) : dmRef(&p.dm()), promptsRef(&p.prompts) { setUp(p.dm()); }

    void setUp(TDataModule2& dm)
    {
        dm.settings().writeFlag("xsd", "gdxp", false);
        dm.settings().writeFlag("xsd", "skdy", false);
        dm.currentOperator() = {"01", QStringLiteral("管理员"), "sa"};
        form = std::make_unique<TXSD>(dm);
        form->show();
    }
    ScriptedPrompts& said() { return promptsRef ? *promptsRef : prompts; }
    template <class T> T* child(const char* name) const { return form->findChild<T*>(QString::fromLatin1(name)); }
    QLineEdit* edit(const char* name) const { return child<QLineEdit>(name); }
    void click(const char* name) const { child<QPushButton>(name)->click(); }
    void focusOn(QWidget* w) const
    {
        (void)activateAndWait(form.get(), 2000);
        w->setFocus();
    }
    void type(const char* name, const QString& text) const
    {
        QLineEdit* e = edit(name);
        focusOn(e);
        e->selectAll();
        typeText(e, text);
        edit(name == QLatin1String("editRemark") ? "editTime" : "editRemark")->setFocus();
    }
    void addLine(const QString& code) const
    {
        child<QToolButton>("btnAddLine")->click();
        DataGrid* g = form->grid();
        EXPECT_TRUE(g->model()->setData(g->model()->index(form->lines().currentRow(), g->columnOf("BM")), code));
        form->lines().post();
    }
    // A walk-in order begun with New.
    void startWalkIn(const QString& name) const
    {
        click("btnNew");
        type("editCustomerCode", "999");
        type("editCustomerName", name);
    }

    ScriptedPrompts prompts;
    std::unique_ptr<TDataModule2> own;
    TDataModule2* dmRef = nullptr;
    ScriptedPrompts* promptsRef = nullptr;
    std::unique_ptr<TXSD> form;
};

class TwoCountersFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString add = "INSERT INTO bm_cc (BM, CC, JJ, DJ) VALUES (?, ?, ?, ?)";
        p.db().exec(add, {"A6", QStringLiteral("6寸相片"), Decimal::of("1.2"), Decimal::of("6")});
        p.db().exec(add, {"B8", QStringLiteral("8寸水晶相框"), Decimal::of("15"), Decimal::of("48")});
        a = std::make_unique<Counter>(p);
        b = std::make_unique<Counter>(p.path(), p.credentials);
    }
    void TearDown() override
    {
        a.reset();
        b.reset();
    }
    QString orders()
    {
        QStringList out;
        for (Query q = p.db().query("SELECT ID, KHMC, ZJE, SS, SH FROM xsd_zb ORDER BY ID"); q.next();) {
            QStringList lines;
            for (Query l = p.db().query("SELECT BM, SL FROM xsd_mx WHERE ID = ? ORDER BY rowid", {q.text(0)}); l.next();)
                lines << l.text(0) + '*' + l.decimal(1).toShortString();
            out << QStringList{q.text(0), q.text(1), q.decimal(2).toShortString(), q.decimal(3).toShortString(), q.text(4),
                               lines.join(' ')}.join(':');
        }
        return out.join(" | ");
    }

    TempProgramDir p;
    std::unique_ptr<Counter> a, b;
};

TEST_F(TwoCountersFormTest, NewOnBothCountersStoresTwoOrdersAndTheSecondIsToldItsNewNumber)
{
    a->startWalkIn(QStringLiteral("王小明"));
    b->startWalkIn(QStringLiteral("李小红"));
    EXPECT_EQ(a->edit("editId")->text(), todays(1));
    EXPECT_EQ(b->edit("editId")->text(), todays(1));
    a->addLine("A6");
    b->addLine("B8");
    b->addLine("A6");

    a->click("btnSave");
    EXPECT_EQ(a->said().texts(), QStringList{QStringLiteral("保存成功！")});
    // The second counter saves by its Alt key.
    b->focusOn(b->edit("editRemark"));
    QTest::keyClick(b->edit("editRemark"), Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([this] { return b->said().texts().size() == 2; }, 2000));
    EXPECT_EQ(b->said().texts(),
              (QStringList{QStringLiteral("单号“%1”已被其他收款台使用，本单已改存为“%2”").arg(todays(1), todays(2)),
                           QStringLiteral("保存成功！")}));
    EXPECT_EQ(b->said().records.first().title, QStringLiteral("提示"));
    // What the clerk sees is the number stored.
    EXPECT_EQ(b->edit("editId")->text(), todays(2));
    EXPECT_EQ(b->form->lines().rowCount(), 2);
    EXPECT_EQ(orders(), QStringLiteral("%1:王小明:6:6:F:A6*1 | %2:李小红:54:54:F:B8*1 A6*1").arg(todays(1), todays(2)));

    // The moved order goes on as any other: paid on the second counter.
    b->said().clear();
    b->click("btnConfirmPayment");
    EXPECT_EQ(b->said().texts(), QStringList{QStringLiteral("收款确认成功！")});
    EXPECT_EQ(orders(), QStringLiteral("%1:王小明:6:6:F:A6*1 | %2:李小红:54:54:T:B8*1 A6*1").arg(todays(1), todays(2)));
    // New on the first counter proposes the number after both.
    a->click("btnNew");
    EXPECT_EQ(a->edit("editId")->text(), todays(3));
}

TEST_F(TwoCountersFormTest, NewOverLinesLeftWithoutAnOrderShowsThemAndSavesTheOrderWhole)
{
    // Lines under today's first number whose order is gone (deleted with the SQL tool): New's
    // proposal stays that number, and the order shown and saved holds those lines.
    p.db().exec("INSERT INTO xsd_mx (ID, BM, MC, DJ, SL, JE) VALUES (?, 'A6', 'x', 6, 1, 6)", {todays(1)});
    a->startWalkIn(QStringLiteral("王小明"));
    EXPECT_EQ(a->edit("editId")->text(), todays(1));
    EXPECT_EQ(a->form->lines().rowCount(), 1);
    a->addLine("B8");
    a->click("btnSave");
    EXPECT_EQ(a->said().texts(), QStringList{QStringLiteral("保存成功！")});
    EXPECT_EQ(p.db().scalar("SELECT count(*) FROM xsd_mx WHERE ID = ?", {todays(1)}).toInteger(), 2);
    EXPECT_EQ(p.db().scalar("SELECT ZJE FROM xsd_zb WHERE ID = ?", {todays(1)}).toDecimal(), Decimal(54));
}

TEST_F(TwoCountersFormTest, AnOrderSavedOnTheOtherCounterFirstIsNotOverwrittenByAStaleSaveConfirmationOrDelete)
{
    const QString stale = QStringLiteral("该单据已被其他收款台修改，请重新打开");
    a->startWalkIn(QStringLiteral("王小明"));
    a->addLine("A6");
    a->click("btnSave");
    const QString number = a->edit("editId")->text();

    // The order is opened on the other counter by its number and changed there first.
    b->type("editId", number);
    ASSERT_EQ(b->edit("editCustomerName")->text(), QStringLiteral("王小明"));
    b->addLine("B8");
    b->type("editReceived", "50");
    b->click("btnSave");
    ASSERT_EQ(b->said().texts(), QStringList{QStringLiteral("保存成功！")});
    const QString theirs = QStringLiteral("%1:王小明:54:50:F:A6*1 B8*1").arg(number);
    ASSERT_EQ(orders(), theirs);

    // This counter still shows the order as it saved it: each write of it is refused.
    a->said().clear();
    a->type("editCustomerName", QStringLiteral("王大明"));
    a->click("btnSave");
    a->click("btnConfirmPayment");
    a->click("btnDelete");
    EXPECT_EQ(a->said().texts(), (QStringList{stale, stale, stale}));
    for (const PromptRecord& r : a->said().records) {
        EXPECT_EQ(r.title, QStringLiteral("提示"));
        EXPECT_EQ(r.icon, Prompts::Warning);
    }
    EXPECT_EQ(orders(), theirs);
    // The clerk's edit stays on screen, the order still open (not paid).
    EXPECT_EQ(a->edit("editCustomerName")->text(), QStringLiteral("王大明"));
    EXPECT_EQ(a->child<QLabel>("labelState")->text(), QStringLiteral("未收款"));
    EXPECT_TRUE(a->child<QPushButton>("btnConfirmPayment")->isEnabled());

    // Opened again (the close question answered 否), the stored order shows and saves.
    a->said().clear();
    a->said().answer(Prompts::No);
    a->type("editId", number);
    EXPECT_EQ(a->said().texts(), QStringList{QStringLiteral("当前还没有保存，是否现在保存？")});
    EXPECT_EQ(a->form->lines().rowCount(), 2);
    EXPECT_EQ(a->edit("editReceived")->text(), "50.00");
    a->type("editCustomerName", QStringLiteral("王大明"));
    a->click("btnSave");
    EXPECT_EQ(a->said().texts().last(), QStringLiteral("保存成功！"));
    EXPECT_EQ(orders(), QStringLiteral("%1:王大明:54:50:F:A6*1 B8*1").arg(number));

    // Now the other counter's view is the old one: its delete is refused, and after the
    // first counter deletes the order, its save says so.
    b->said().clear();
    b->click("btnDelete");
    EXPECT_EQ(b->said().texts(), QStringList{stale});
    a->click("btnDelete");
    EXPECT_EQ(orders(), QString());
    b->said().clear();
    b->click("btnSave");
    EXPECT_EQ(b->said().texts(), QStringList{QStringLiteral("该单据已被其他收款台删除，请重新打开")});
    EXPECT_EQ(orders(), QString());
}

}  // namespace
