// The company information window inside the main window: fields, pickup days, choosers, save, closing.
#include "admin_test_support.h"
#include "core/company_info_screen.h"
#include "maintenance/sql_tool_window.h"
#include "support/key_input.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

TBM_GSXX* openCompany(AdminRun& run)
{
    run.window.menuEntry("公司信息")->trigger();
    return qobject_cast<TBM_GSXX*>(run.window.openedScreen("公司信息"));
}

QLineEdit* field(QWidget* screen, const char* label) { return inputByLabel(screen, QString::fromUtf8(label)); }

QToolButton* chooserNamed(QWidget* screen, const QString& name)
{
    for (QToolButton* b : screen->findChildren<QToolButton*>())
        if (b->accessibleName() == name) return b;
    return nullptr;
}

void writePicture(AdminRun& run, const QString& name, QColor color)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(color);
    image.save(run.p.file(name), "PNG");
}

TEST(CompanyInfo, OpensOnTheFirstRowAndShowsEachColumnThatIsNotNull)
{
    AdminRun run;
    run.startShown();
    run.p.db().exec("UPDATE bm_gsxx SET DH = NULL, DZ = '北京路1号', QXTS = 5, QXSJ = '上午', LOG = 'bg.png', BF = '/srv/bk/'");
    TBM_GSXX* s = openCompany(run);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->windowTitle(), "公司信息");
    QCoreApplication::processEvents();
    auto* frame = qobject_cast<QMdiSubWindow*>(s->parentWidget());
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->pos(), QPoint(0, 0));
    EXPECT_EQ(s->size(), QSize(550, 325));
    EXPECT_EQ(frame->minimumSize(), frame->maximumSize()) << "fixed border";
    EXPECT_FALSE(frame->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(frame->windowFlags() & Qt::WindowMinimizeButtonHint);
    QStringList shown;
    for (const char* l : {"公司名称：", "电话：", "公司地址：", "取相天数：", "取相时间：", "背景图文件：", "备份位置："}) {
        QLineEdit* e = field(s, l);
        ASSERT_TRUE(e) << l;
        shown << e->text();
    }
    EXPECT_EQ(shown, (QStringList{"青禾影楼", "", "北京路1号", "5", "上午", "bg.png", "/srv/bk/"}));
    EXPECT_EQ(s->findChild<QPushButton*>("btnSave")->text(), " 保 存");
    EXPECT_EQ(s->findChild<QPushButton*>("btnExit")->text(), " 退 出");
}

TEST(CompanyInfo, PickupDaysAreWholeNumbersFromZeroTo300)
{
    AdminRun run;
    run.startShown();
    TBM_GSXX* s = openCompany(run);
    ASSERT_TRUE(s);
    struct Case { const char* typed; const char* after; QString message; bool focusBack; };
    const Case cases[] = {
        {"0", "0", "", false},
        {"300", "300", "", false},
        {"-1", "1", "取相天数有误！\n请输入0至300之间的整数！", true},
        {"301", "1", "取相天数有误！\n请输入0至300之间的整数！", true},
        {"1.5", "1", "请输入0至300之间的整数！", false},
        {"", "1", "请输入0至300之间的整数！", false},
        {"１２", "１２", "", false},  // full-width digits of a Chinese input method
        {"３０１", "1", "取相天数有误！\n请输入0至300之间的整数！", true},
    };
    QLineEdit* days = field(s, "取相天数：");
    for (const Case& c : cases) {
        days->setFocus();
        days->clear();
        typeText(days, c.typed);
        run.p.prompts.clear();
        QTest::keyClick(days, Qt::Key_Tab);  // leave the field
        QCoreApplication::processEvents();
        EXPECT_EQ(days->text(), c.after) << c.typed;
        EXPECT_EQ(run.p.prompts.texts(), c.message.isEmpty() ? QStringList{} : QStringList{c.message}) << c.typed;
        if (!c.message.isEmpty()) EXPECT_EQ(run.p.prompts.last()->title, Prompts::applicationTitle());
        EXPECT_EQ(days->hasFocus(), c.focusBack) << c.typed;
    }
    // Full-width digits are stored as the number they are.
    days->setFocus();
    days->clear();
    typeText(days, QStringLiteral("１２"));
    run.p.prompts.clear();
    QTest::mouseClick(s->findChild<QPushButton*>("btnSave"), Qt::LeftButton);
    EXPECT_EQ(run.p.prompts.texts(), QStringList{"保存成功！    "});
    EXPECT_EQ(run.p.db().scalar("SELECT QXTS FROM bm_gsxx ORDER BY rowid LIMIT 1").toInteger(), 12);
}

TEST(CompanyInfo, SaveWritesTheSevenFieldsAndCreatesTheRowOfAnEmptyTable)
{
    QINGHE_FILE_DATABASE_ONLY();
    for (bool emptyTable : {false, true}) {
        AdminRun run;
        run.startShown();
        if (emptyTable) run.p.db().exec("DELETE FROM bm_gsxx");
        TBM_GSXX* s = openCompany(run);
        ASSERT_TRUE(s);
        const char* labels[] = {"公司名称：", "电话：", "公司地址：", "取相天数：", "取相时间：", "背景图文件：", "备份位置："};
        const QStringList texts = {"新青禾", "0755-1234", "南山路2号", "12", "下午五点", "bg.png", "/srv/bk/"};
        for (int i = 0; i < 7; ++i) {
            field(s, labels[i])->setText(texts[i]);
        }
        QTest::mouseClick(s->findChild<QPushButton*>("btnSave"), Qt::LeftButton);
        EXPECT_EQ(run.p.prompts.texts(), QStringList{"保存成功！    "});
        EXPECT_EQ(shell(run.p.file("data/ZAzudo.mdb"), {}, "SELECT count(*) FROM bm_gsxx; SELECT GSMC, DH, DZ, QXTS, typeof(QXTS), QXSJ, LOG, BF FROM bm_gsxx;"),
                  (QStringList{"1", "新青禾|0755-1234|南山路2号|12|integer|下午五点|bg.png|/srv/bk/"}))
            << emptyTable;
    }
}

TEST(CompanyInfo, ChoosersFillThePictureNameAndTheFolderWithItsSeparator)
{
    AdminRun run;
    run.startShown();
    TBM_GSXX* s = openCompany(run);
    ASSERT_TRUE(s);
    run.p.prompts.answerFile("/home/studio/pictures/背景.jpg");
    QTest::mouseClick(chooserNamed(s, "选择背景图文件"), Qt::LeftButton);
    EXPECT_EQ(field(s, "背景图文件：")->text(), "背景.jpg");
    EXPECT_EQ(run.p.prompts.last()->title, "背景图文件");
    EXPECT_EQ(run.p.prompts.last()->text, ".");
    struct Case { const char* chosen; const char* stored; };
    for (const Case& c : {Case{"/mnt/usb/备份", "/mnt/usb/备份/"}, Case{"/", "/"}, Case{"/mnt/usb/", "/mnt/usb/"}}) {
        run.p.prompts.answerFile(c.chosen);
        QTest::mouseClick(chooserNamed(s, "选择备份位置"), Qt::LeftButton);
        EXPECT_EQ(field(s, "备份位置：")->text(), c.stored);
        EXPECT_EQ(run.p.prompts.last()->kind, "folder");
        EXPECT_EQ(run.p.prompts.last()->title, "请指定存放位置");
    }
    // A cancelled chooser keeps the text.
    run.p.prompts.answerFile("");
    QTest::mouseClick(chooserNamed(s, "选择备份位置"), Qt::LeftButton);
    EXPECT_EQ(field(s, "备份位置：")->text(), "/mnt/usb/");
}

TEST(CompanyInfo, ClosingRefreshesTheBannerAndBackgroundOrFallsBackToImageJpg)
{
    struct Case {
        const char* what;
        const char* log;       // typed and saved (or not)
        bool save;
        bool imageJpg;         // image.jpg present
        QString banner;
        bool picture;
        bool message;
    };
    const Case cases[] = {
        {"saved picture", "bg.png", true, false, "新名称", true, false},
        {"missing picture, image.jpg there", "gone.png", true, true, "青禾影楼", true, true},
        {"missing picture, no image.jpg", "gone.png", true, false, "青禾影楼", false, true},
        {"unsaved change keeps the stored picture", "gone.png", false, false, "新名称", true, false},
    };
    for (const Case& c : cases) {
        AdminRun run;
        writePicture(run, "bg.png", Qt::green);
        if (c.imageJpg) writePicture(run, "image.jpg", Qt::blue);
        run.p.db().exec("UPDATE bm_gsxx SET LOG = 'bg.png', GSMC = '新名称'");
        run.startShown();
        run.p.db().exec("UPDATE bm_gsxx SET GSMC = '青禾影楼'");
        if (!c.save) run.p.db().exec("UPDATE bm_gsxx SET GSMC = '新名称'");
        TBM_GSXX* s = openCompany(run);
        ASSERT_TRUE(s);
        field(s, "公司名称：")->setText(c.save ? "新名称" : "别的名称");
        field(s, "背景图文件：")->setText(c.log);
        if (c.save) QTest::mouseClick(s->findChild<QPushButton*>("btnSave"), Qt::LeftButton);
        run.window.setBackgroundPicture({});
        run.window.setBannerText("青禾影楼");
        run.p.prompts.clear();
        QTest::mouseClick(s->findChild<QPushButton*>("btnExit"), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(run.window.openedScreen("公司信息"), nullptr) << c.what;
        EXPECT_EQ(run.window.bannerText(), c.banner) << c.what;
        EXPECT_EQ(run.window.hasBackgroundPicture(), c.picture) << c.what;
        if (c.message) {
            ASSERT_EQ(run.p.prompts.records.size(), 1) << c.what;
            EXPECT_EQ(run.p.prompts.last()->text, "背景图片路径不正确  ");
            EXPECT_EQ(run.p.prompts.last()->title, "提示");
            EXPECT_EQ(run.p.prompts.last()->icon, Prompts::Information);
        } else {
            EXPECT_TRUE(run.p.prompts.records.isEmpty()) << c.what;
        }
    }
}

TEST(CompanyInfo, EnterMovesToTheNextFieldAndCtrlF12ShowsTheSqlTool)
{
    AdminRun run;
    run.startShown();
    TBM_GSXX* s = openCompany(run);
    ASSERT_TRUE(s);
    QLineEdit* name = field(s, "公司名称：");
    name->setFocus();
    ASSERT_TRUE(name->hasFocus());
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_TRUE(field(s, "电话：")->hasFocus()) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
    QTest::keyClick(field(s, "电话："), Qt::Key_F12, Qt::ControlModifier);
    auto* tool = run.window.findChild<TSQL_YJ*>();
    ASSERT_TRUE(tool);
    EXPECT_TRUE(tool->isVisible());
}

}  // namespace
