/*
 * Drives the password window as an operator would, by filling the labelled fields and clicking its
 * button, then compares the recorded prompts and the stored password with what is expected. Each
 * test builds its own program directory and logs in before the window is shown. Refusals, a
 * database error and a vanished operator row must each give their message and leave the stored
 * passwords alone.
 */
#include "login_test_support.h"
#include "services/password_hash.h"
#include "shell/password_change_dialog.h"
#include "support/temp_program_dir.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Keeps only a reference to the program directory, so that has to be declared first in a test and
// outlive this object.
struct ChangeRun {
    explicit ChangeRun(TempProgramDir& p) : p(p), window(p.dm())
    {
        // The window already exists here but is not yet visible; the login must come before show()
        // because the caption names the operator.
        logInDirectly(p.dm(), "sa", "123");
        window.show();
    }
    void change(const QString& old, const QString& fresh, const QString& repeated)
    {
        // Drops earlier prompts, so the records afterwards belong to this attempt alone.
        p.prompts.clear();
        inputByLabel(&window, "原 密 码：")->setText(old);
        inputByLabel(&window, "新 密 码：")->setText(fresh);
        inputByLabel(&window, "重新输入：")->setText(repeated);
        QTest::mouseClick(window.okButton(), Qt::LeftButton);
    }
    TempProgramDir& p;
    Tggmm window;
};
}

TEST(PasswordChangeDialog, WindowCaptionMasksAndLimits)
{
    TempProgramDir p;
    ChangeRun run(p);
    Tggmm& w = run.window;
    EXPECT_EQ(w.size(), QSize(250, 190));
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w.isWindow());
    EXPECT_EQ(w.windowTitle(), "修改密码 :管理员");
    w.close();
    EXPECT_FALSE(w.isVisible());
    w.show();
    w.hide();
    w.show();
    // Closing, hiding and showing again must leave the operator's name in the caption exactly
    // once.
    EXPECT_EQ(w.windowTitle(), "修改密码 :管理员");
    EXPECT_EQ(w.okButton()->text(), "确 定");
    EXPECT_EQ(w.exitButton()->text(), "退 出");
    for (const char* label : {"原 密 码：", "新 密 码：", "重新输入："}) {
        QLineEdit* e = inputByLabel(&w, QString::fromUtf8(label));
        ASSERT_TRUE(e) << label;
        EXPECT_EQ(e->echoMode(), QLineEdit::Password);
        e->clear();
        // Thirteen letters are typed and the last one, m, is dropped: the limit is twelve. The
        // mask is a plain asterisk for each character kept.
        QTest::keyClicks(e, "abcdefghijklm");
        EXPECT_EQ(e->text(), "abcdefghijkl") << label;
        EXPECT_EQ(e->displayText(), QString(12, '*')) << label;
    }
    QTest::mouseClick(w.exitButton(), Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
}

TEST(PasswordChangeDialog, MessagesInOrder)
{
    TempProgramDir p;
    ChangeRun run(p);
    const QString before = storedPassword(p.db(), "01");
    struct Case {
        const char* old;
        const char* fresh;
        const char* repeated;
        const char* text;
    };
    // The first row is wrong in three ways at once, yet only the old password is reported. In the
    // second the two new entries are equal, so being empty is the sole reason left.
    const Case cases[] = {
        {"12", "", "x", "原密码错！"},  // the old one is checked first
        {"123", "", "", "新密码不能为空！"},
        {"123", "abc", "abd", "新密码与验证密码不一致！"},
    };
    for (const Case& c : cases) {
        run.change(c.old, c.fresh, c.repeated);
        // Stops the test if there is no prompt, since last() is dereferenced next.
        ASSERT_EQ(p.prompts.records.size(), 1);
        EXPECT_EQ(p.prompts.last()->title, "提示：");
        EXPECT_EQ(p.prompts.last()->text, QString::fromUtf8(c.text));
        EXPECT_EQ(p.prompts.last()->buttons, Prompts::Ok);
        EXPECT_EQ(storedPassword(p.db(), "01"), before);
    }
    // Twelve characters just fit the fields, so the whole password has to reach the hash. The
    // window stays open after success.
    run.change("123", "abcdefghijkl", "abcdefghijkl");
    EXPECT_EQ(p.prompts.last()->text, "密码修改成功！");
    EXPECT_EQ(p.prompts.last()->title, "提示：");
    EXPECT_TRUE(run.window.isVisible());
    const QString stored = storedPassword(p.db(), "01");
    EXPECT_TRUE(PasswordHash::isHashForm(stored));
    EXPECT_TRUE(PasswordHash::check("abcdefghijkl", stored));
    EXPECT_EQ(PasswordHash::check("123", storedPassword(p.db(), "02")), true);  // only the operator's row
}

TEST(PasswordChangeDialog, DatabaseErrorIsShownAndNothingWritten)
{
    TempProgramDir p;
    ChangeRun run(p);
    // With the table renamed, statements that use bm_yg fail. The name is put back below before
    // the stored password is read.
    p.db().exec("ALTER TABLE bm_yg RENAME TO bm_yg_away");
    run.change("123", "n", "n");
    ASSERT_EQ(p.prompts.records.size(), 1);
    EXPECT_EQ(p.prompts.last()->title, Prompts::applicationTitle());
    EXPECT_EQ(p.prompts.last()->icon, Prompts::Critical);
    p.db().exec("ALTER TABLE bm_yg_away RENAME TO bm_yg");
    EXPECT_TRUE(PasswordHash::check("123", storedPassword(p.db(), "01")));
}

TEST(PasswordChangeDialog, OperatorWhoseRowIsGone)
{
    TempProgramDir p;
    ChangeRun run(p);
    // The row goes after the login, so the session still holds an operator who is no longer in the
    // table.
    p.db().exec("DELETE FROM bm_yg WHERE BM = '01'");
    run.change("123", "n", "n");
    EXPECT_EQ(p.prompts.last()->text, "找不到当前操作员的员工资料，密码未修改！");
    // The one row left is the other operator's; the failed change must not insert a new one.
    EXPECT_EQ(p.db().scalar("SELECT count(*) FROM bm_yg").toInteger(), 1);
}
