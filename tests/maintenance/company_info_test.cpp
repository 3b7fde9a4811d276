// The company information window inside the main window: fields, pickup days, choosers, save, closing.
#include "admin_test_support.h"
#include "maintenance/data_initialization_dialog.h"
#include "maintenance/database_upgrade_dialog.h"
#include "maintenance/sql_tool_window.h"
#include "shell/company_info_screen.h"
#include "shell/login_dialog.h"
#include "support/key_input.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Goes through the real menu action and returns whatever screen the main window then lists under
// that title. The result is null when nothing opened or the screen has another type, so each
// caller asserts it before use.
TBM_GSXX* openCompany(AdminRun& run)
{
    run.window.menuEntry("公司信息")->trigger();
    return qobject_cast<TBM_GSXX*>(run.window.openedScreen("公司信息"));
}

// The labels are UTF-8 literals and must match the visible text in full, including the full-width
// colon, as in "电话：".
QLineEdit* field(QWidget* screen, const char* label) { return inputByLabel(screen, QString::fromUtf8(label)); }

// Finds a chooser by its accessible name, which is therefore part of what these tests rely on. A
// renamed button gives null here.
QToolButton* chooserNamed(QWidget* screen, const QString& name)
{
    for (QToolButton* b : screen->findChildren<QToolButton*>())
        if (b->accessibleName() == name) return b;
    return nullptr;
}

// The login runs through the real dialog: the name and password typed, 登 录 clicked.
void logInThroughTheDialog(AdminRun& run, const QString& name, const QString& password)
{
    run.p.dm().settings().writeInteger("dl", "cs", 1);  // no first-run notice
    run.p.dm().settings().writeFlag("dl", "srtx", false);  // no birthday reminder window taking the focus
    // The step holds run by reference but copies name and password, so it can run after this
    // function has returned as long as run is still alive. The caller starts the window
    // afterwards.
    run.window.setLoginStep([&run, name, password] {
        Tdl dialog(run.p.dm(), run.desktop);
        // Queued before dialog.run() and delivered once the dialog's event loop is turning,
        // because run() does not return until the dialog is done. With the dialog as context
        // object, the callback is dropped if the dialog is gone.
        QTimer::singleShot(0, &dialog, [&dialog, name, password] {
            QLineEdit* n = dialog.loginNameEdit();
            n->setFocus();
            // Selecting everything makes the typed name replace any text already in the field
            // instead of being added to it.
            n->selectAll();
            typeText(n, name);
            QTest::keyClick(n, Qt::Key_Return);
            typeText(dialog.passwordEdit(), password);
            QTest::mouseClick(dialog.loginButton(), Qt::LeftButton);
        });
        return dialog.run();
    });
}

// Chooses a menu entry with the mouse: the menu's title in the bar, then the entry in its popup.
void chooseFromMenu(TForm1& window, const QString& menuTitle, const QString& entry)
{
    QMenuBar* bar = window.menuBar();
    // The lookup is by object name, so each menu must carry its title as its object name too.
    QMenu* menu = bar->findChild<QMenu*>(menuTitle);
    // A failed ASSERT leaves this helper but not the calling test, which is why callers still
    // check the opened screen themselves.
    ASSERT_TRUE(menu) << menuTitle.toStdString();
    // actionGeometry is in the bar's own coordinates, the same that mouseClick expects, so the
    // click lands in the middle of the title.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    // The popup may appear a little after the click. Its entries can be clicked once it is
    // visible, so this waits up to two seconds.
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000)) << menuTitle.toStdString();
    QAction* a = window.menuEntry(entry);
    ASSERT_TRUE(a);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
    ASSERT_TRUE(QTest::qWaitFor([menu] { return !menu->isVisible(); }, 2000));
    // The closed popup hands the keyboard back to the main window.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// Writes a 40 by 30 picture of one colour into the program folder. The data is PNG whatever the
// name says, also for "image.jpg", and a subfolder in the name has to exist already.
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
    // Changed after start-up but before the window opens, so the values below can only appear if
    // the window reads the row on opening. DH is NULL and has to show as an empty field.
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
    // Equal minimum and maximum sizes leave the frame no room to be resized.
    EXPECT_EQ(frame->minimumSize(), frame->maximumSize()) << "fixed border";
    EXPECT_FALSE(frame->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(frame->windowFlags() & Qt::WindowMinimizeButtonHint);
    QStringList shown;
    for (const char* l : {"公司名称：", "电话：", "公司地址：", "取相天数：", "取相时间：", "背景图文件：", "备份位置："}) {
        QLineEdit* e = field(s, l);
        ASSERT_TRUE(e) << l;
        shown << e->text();
    }
    // Same order as the labels above. The company name was not touched by the UPDATE and comes
    // from the test data.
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
    // after is the field's text once it has been left, an empty message means the value was
    // accepted, and focusBack tells whether the cursor is returned to the field.
    struct Case { const char* typed; const char* after; QString message; bool focusBack; };
    // Every refused value is replaced by 1. A whole number out of range, such as -1 or 301, gets
    // the two-line message and the focus back; text that is no whole number, such as 1.5 or
    // nothing, gets the short message and the focus moves on.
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
        // The check runs on leaving the field, and the case before may have left the focus
        // elsewhere, so each case has to enter the field again.
        days->setFocus();
        days->clear();
        typeText(days, c.typed);
        // Cleared just before Tab, so that the texts compared below come from leaving the field
        // and nothing earlier.
        run.p.prompts.clear();
        QTest::keyClick(days, Qt::Key_Tab);  // leave the field
        // Lets queued events run first, so the focus is judged after any return to the field has
        // taken place.
        QCoreApplication::processEvents();
        EXPECT_EQ(days->text(), c.after) << c.typed;
        EXPECT_EQ(run.p.prompts.texts(), c.message.isEmpty() ? QStringList{} : QStringList{c.message}) << c.typed;
        if (!c.message.isEmpty()) {
            // last() is read only when a message is expected; the accepted cases leave no record
            // to look at.
            EXPECT_EQ(run.p.prompts.last()->title, Prompts::applicationTitle());
        }
        EXPECT_EQ(days->hasFocus(), c.focusBack) << c.typed;
    }
    // Full-width digits are stored as the number they are.
    days->setFocus();
    days->clear();
    typeText(days, QStringLiteral("１２"));
    run.p.prompts.clear();
    QTest::mouseClick(s->findChild<QPushButton*>("btnSave"), Qt::LeftButton);
    EXPECT_EQ(run.p.prompts.texts(), QStringList{"保存成功！    "});
    // The field goes on showing the full-width １２, as the table above expects, while the row holds
    // the number 12.
    EXPECT_EQ(run.p.db().scalar("SELECT QXTS FROM bm_gsxx ORDER BY rowid LIMIT 1").toInteger(), 12);
}

TEST(CompanyInfo, SaveWritesTheSevenFieldsAndCreatesTheRowOfAnEmptyTable)
{
    // The result is read from the database file by a separate command, not through run.p.db(), so
    // the test needs a database that is such a file.
    QINGHE_FILE_DATABASE_ONLY();
    // The first pass has to update the existing row and the second has to insert one. The count of
    // 1 is expected in both, so an update that adds a second row fails as well.
    for (bool emptyTable : {false, true}) {
        AdminRun run;
        run.startShown();
        if (emptyTable) run.p.db().exec("DELETE FROM bm_gsxx");
        TBM_GSXX* s = openCompany(run);
        ASSERT_TRUE(s);
        const char* labels[] = {"公司名称：", "电话：", "公司地址：", "取相天数：", "取相时间：", "背景图文件：", "备份位置："};
        // The folder must really exist, because saving refuses a backup place that is not a
        // folder.
        QDir(run.p.path()).mkpath("bk");
        const QString folder = run.p.file("bk") + "/";
        const QStringList texts = {"新青禾", "0755-1234", "南山路2号", "12", "下午五点", "bg.png", folder};
        for (int i = 0; i < 7; ++i) {
            field(s, labels[i])->setText(texts[i]);
        }
        QTest::mouseClick(s->findChild<QPushButton*>("btnSave"), Qt::LeftButton);
        EXPECT_EQ(run.p.prompts.texts(), QStringList{"保存成功！    "});
        // The first output line is the count and the second the row, joined with "|". typeof shows
        // that the text "12" was stored as an integer and not as a string.
        EXPECT_EQ(shell(run.p.file("data/ZAzudo.mdb"), {}, "SELECT count(*) FROM bm_gsxx; SELECT GSMC, DH, DZ, QXTS, typeof(QXTS), QXSJ, LOG, BF FROM bm_gsxx;"),
                  (QStringList{"1", "新青禾|0755-1234|南山路2号|12|integer|下午五点|bg.png|" + folder}))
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
    // A picture chosen outside the program folder leaves just its file name in the field; one
    // inside it, as in the next step, leaves its path relative to that folder.
    EXPECT_EQ(field(s, "背景图文件：")->text(), "背景.jpg");
    EXPECT_EQ(run.p.prompts.last()->title, "背景图文件");
    EXPECT_EQ(run.p.prompts.last()->text, ".");
    // This picture is never created: the chooser fills in the name without asking whether the file
    // exists.
    run.p.prompts.answerFile(run.p.file("pictures/春天.png"));
    QTest::mouseClick(chooserNamed(s, "选择背景图文件"), Qt::LeftButton);
    EXPECT_EQ(field(s, "背景图文件：")->text(), "pictures/春天.png");
    struct Case { const char* chosen; const char* stored; };
    // A separator is added when the chosen folder lacks one and not doubled when it is there:
    // "/mnt/usb/备份" gains a slash, while "/" and "/mnt/usb/" stay as they are.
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
        // The last three fields are what is expected after closing: the banner text, whether a
        // background is set, and whether the picture message appears.
        QString banner;
        bool picture;
        bool message;
    };
    // With gone.png saved, the banner stays 青禾影楼 although the row now says 新名称: a missing picture
    // stops the banner refresh too, even when image.jpg fills the background. In the unsaved case
    // the row still holds bg.png, so what was typed has no effect.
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
        // The window started with 新名称; putting the old name back means that in the saving cases
        // the new name can reach the row only through the save button.
        run.p.db().exec("UPDATE bm_gsxx SET GSMC = '青禾影楼'");
        if (!c.save) run.p.db().exec("UPDATE bm_gsxx SET GSMC = '新名称'");
        TBM_GSXX* s = openCompany(run);
        ASSERT_TRUE(s);
        // The unsaved case types a third name, so a banner taken from the field instead of the row
        // would show up as 别的名称.
        field(s, "公司名称：")->setText(c.save ? "新名称" : "别的名称");
        field(s, "背景图文件：")->setText(c.log);
        if (c.save) QTest::mouseClick(s->findChild<QPushButton*>("btnSave"), Qt::LeftButton);
        // Background and banner are reset by hand, so whatever they show afterwards was put there
        // by closing the window. Clearing the prompts drops the message from saving.
        run.window.setBackgroundPicture({});
        run.window.setBannerText("青禾影楼");
        run.p.prompts.clear();
        QTest::mouseClick(s->findChild<QPushButton*>("btnExit"), Qt::LeftButton);
        // Delivers the pending deletions now. A closed window waiting for its deferred delete
        // could otherwise still be found by the next check.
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
    // On failure this names the widget that has the focus instead, with a guard for no focus at
    // all.
    EXPECT_TRUE(field(s, "电话：")->hasFocus()) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
    QTest::keyClick(field(s, "电话："), Qt::Key_F12, Qt::ControlModifier);
    // Searched below the main window, since the tool is not expected inside the company screen.
    auto* tool = run.window.findChild<TSQL_YJ*>();
    ASSERT_TRUE(tool);
    EXPECT_TRUE(tool->isVisible());
}

TEST(CompanyInfo, ANewInstallationShowsItsOwnPictureAndNeitherClosingNorTheExitBackupWarns)
{
    // The program folder as the build lays it out: the default background drawn for the program.
    const QString shipped = QStringLiteral(QINGHE_PROGRAM_DIR "/image.jpg");
    QImageReader reader(shipped);
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.size(), QSize(1024, 768));
    // The first pass leaves the row alone, so the field check below also proves that a new
    // installation names image.jpg. The second pass empties the name, and the background must
    // still be there.
    for (const char* log : {"image.jpg", ""}) {
        SCOPED_TRACE(log);
        AdminRun run;
        // QFile::copy does not overwrite, so this would fail if the folder already had an
        // image.jpg.
        ASSERT_TRUE(QFile::copy(shipped, run.p.file("image.jpg")));
        if (*log == 0) run.p.db().exec("UPDATE bm_gsxx SET LOG = ''");  // no picture chosen
        EXPECT_EQ(run.p.db().scalar("SELECT coalesce(BF, '') FROM bm_gsxx").toText(), "");
        run.startShown();
        EXPECT_TRUE(run.window.hasBackgroundPicture());
        chooseFromMenu(run.window, "基础资料", "公司信息");
        auto* s = qobject_cast<TBM_GSXX*>(run.window.openedScreen("公司信息"));
        ASSERT_TRUE(s);
        EXPECT_EQ(field(s, "背景图文件：")->text(), QString::fromUtf8(log));
        QTest::mouseClick(s->findChild<QPushButton*>("btnExit"), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(run.window.openedScreen("公司信息"), nullptr);
        EXPECT_TRUE(run.window.hasBackgroundPicture());
        EXPECT_EQ(run.window.bannerText(), "青禾影楼");
        // 是 at the exit: the dated copy goes to backup/ without the wrong-place warning.
        run.p.prompts.answer(Prompts::Yes);
        run.window.close();
        EXPECT_FALSE(run.window.isVisible());
        // The prompts are not cleared anywhere in this pass, so this one text also proves that
        // starting, opening and closing the company window showed no message.
        EXPECT_EQ(run.p.prompts.texts(), QStringList{"退出时备份数据吗（是-备份；否-不备份；取消-不退出）？"});
        // With no backup place set, the copy lands in backup/ under the day's date; on 5 March
        // 2024 that would be backup/20240305.bak.
        EXPECT_TRUE(QFile::exists(run.p.file("backup/" + QDate::currentDate().toString("yyyyMMdd") + ".bak")));
    }
}

TEST(CompanyInfo, PicturesStayBelowTheProgramFolderAndTheBackupPlaceIsAFolder)
{
    AdminRun run;
    QTemporaryDir outside;
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(outside.filePath("secret.png"), "PNG"));
    // The file lies next to the program folder and its name begins with the folder's name: for
    // /tmp/abc it is /tmp/abc_beside.png. A check that merely compared the beginnings of the paths
    // would take it for a file inside.
    ASSERT_TRUE(image.save(run.p.file("../" + QFileInfo(run.p.path()).fileName() + "_beside.png"), "PNG"));
    QDir(run.p.path()).mkpath("pictures");
    writePicture(run, "pictures/bg.png", Qt::green);
    {
        // The file starts with the bytes of a real picture and is stretched to 21 MB, so its size
        // is the reason for the refusal. The block closes it before anything reads it.
        QFile big(run.p.file("big.png"));  // over the size limit
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        big.write(fileBytes(run.p.file("pictures/bg.png")));
        ASSERT_TRUE(big.resize(21 * 1024 * 1024));
    }
    run.p.writeFile("note.txt", "a file");
    const QString beside = "../" + QFileInfo(run.p.path()).fileName() + "_beside.png";
    run.startShown();
    chooseFromMenu(run.window, "基础资料", "公司信息");
    auto* s = qobject_cast<TBM_GSXX*>(run.window.openedScreen("公司信息"));
    ASSERT_TRUE(s);

    struct Case {
        QString log, bf;
        QString refusal;  // empty: saved
    };
    // The third path uses backslashes: into pictures, back out, then one level above the program
    // folder, so they must count as separators. In the backup cases the picture is valid, which
    // leaves the folder as the reason for refusal: one is a plain file, the other does not exist.
    const Case cases[] = {
        {outside.filePath("secret.png"), "", "背景图文件“" + outside.filePath("secret.png") + "”不在软件安装目录内，请从软件安装目录内选择！"},
        {beside, "", "背景图文件“" + beside + "”不在软件安装目录内，请从软件安装目录内选择！"},
        {"pictures\\..\\..\\x.png", "", "背景图文件“pictures\\..\\..\\x.png”不在软件安装目录内，请从软件安装目录内选择！"},
        {"big.png", "", "背景图文件“big.png”太大（超过20MB），请选择小一些的图片！"},
        {"pictures/bg.png", run.p.file("note.txt"), "备份位置“" + run.p.file("note.txt") + "”不是文件夹，请用右边的按钮选择文件夹！"},
        {"pictures/bg.png", run.p.file("gone") + "/", "备份位置“" + run.p.file("gone") + "/”不是文件夹，请用右边的按钮选择文件夹！"},
        // Any folder the clerk chose, also outside the program folder.
        {"pictures/bg.png", outside.path() + "/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log.toStdString() + " " + c.bf.toStdString());
        // Joining with NULL gives NULL in SQL, so coalesce keeps the row comparable while no
        // backup place is set.
        const QStringList before = shell(run.p.databaseLocation(), {}, "SELECT LOG || '|' || coalesce(BF, '') FROM bm_gsxx;");
        field(s, "背景图文件：")->setText(c.log);
        field(s, "备份位置：")->setText(c.bf);
        run.p.prompts.clear();
        QTest::mouseClick(s->findChild<QPushButton*>("btnSave"), Qt::LeftButton);
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(run.p.prompts.texts(), QStringList{"保存成功！    "});
            EXPECT_EQ(shell(run.p.databaseLocation(), {}, "SELECT LOG || '|' || coalesce(BF, '') FROM bm_gsxx;"),
                      QStringList{c.log + "|" + c.bf});
        } else {
            EXPECT_EQ(run.p.prompts.texts(), QStringList{c.refusal});
            EXPECT_EQ(run.p.prompts.last()->icon, Prompts::Warning);
            // A refusal must leave both columns as they were, including the one whose value was
            // acceptable.
            EXPECT_EQ(shell(run.p.databaseLocation(), {}, "SELECT LOG || '|' || coalesce(BF, '') FROM bm_gsxx;"), before);
        }
    }
    // Closing shows the saved picture inside the program folder.
    run.p.prompts.clear();
    QTest::mouseClick(s->findChild<QPushButton*>("btnExit"), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(run.window.hasBackgroundPicture());
    EXPECT_TRUE(run.p.prompts.records.isEmpty());

    // A value written by another road (the server's row, an old file) is not opened either.
    for (const QString& log : {outside.filePath("secret.png"), beside, QStringLiteral("big.png")}) {
        SCOPED_TRACE(log.toStdString());
        // Written straight into the row, past the checks made on saving, so closing has to check
        // the path again by itself.
        run.p.db().exec("UPDATE bm_gsxx SET LOG = ?", {log});
        run.window.setBackgroundPicture({});
        chooseFromMenu(run.window, "基础资料", "公司信息");
        auto* again = qobject_cast<TBM_GSXX*>(run.window.openedScreen("公司信息"));
        ASSERT_TRUE(again);
        run.p.prompts.clear();
        QTest::mouseClick(again->findChild<QPushButton*>("btnExit"), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(run.window.hasBackgroundPicture());  // no image.jpg here either
        EXPECT_EQ(run.p.prompts.texts(), QStringList{"背景图片路径不正确  "});
    }
    // Nor at start-up.
    for (const QString& log : {outside.filePath("secret.png"), QStringLiteral("big.png")}) {
        SCOPED_TRACE(log.toStdString());
        AdminRun next;
        // The new run has its own folder, so it needs its own copy; otherwise big.png would be
        // rejected as missing rather than as too large.
        ASSERT_TRUE(QFile::copy(run.p.file("big.png"), next.p.file("big.png")));
        next.p.db().exec("UPDATE bm_gsxx SET LOG = ?", {log});
        next.startShown();
        EXPECT_FALSE(next.window.hasBackgroundPicture());
        // Start-up leaves the background empty without a word, unlike closing the company window,
        // which shows a message for the same values.
        EXPECT_TRUE(next.p.prompts.records.isEmpty());
    }
    // This file lies outside the program folder, so the test removes it itself.
    QFile::remove(run.p.file(beside));
}

TEST(CompanyInfo, TheRestrictedRoleOnlyLooksAndNeverReachesTheSqlTool)
{
    AdminRun run("001");
    // The login step has to be set before startShown(); the assertion after it confirms that the
    // restricted name is the one logged in.
    logInThroughTheDialog(run, "001", "123");
    run.startShown();
    ASSERT_EQ(run.p.dm().currentOperator().loginName, "001");
    // Gives an empty pickup-days field, which in an editable window brings up a message when it is
    // left.
    run.p.db().exec("UPDATE bm_gsxx SET QXTS = NULL");
    chooseFromMenu(run.window, "基础资料", "公司信息");
    auto* s = qobject_cast<TBM_GSXX*>(run.window.openedScreen("公司信息"));
    ASSERT_TRUE(s);
    auto* note = s->findChild<QLabel*>("readOnlyNote");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), "（当前登录名称只能查看公司信息，不能修改）");

    // Typing changes no field; Enter still walks through them.
    QLineEdit* name = field(s, "公司名称：");
    name->setFocus();
    ASSERT_TRUE(name->hasFocus()) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
    typeText(name, "改名");
    QTest::keyClick(name, Qt::Key_Backspace);
    EXPECT_EQ(name->text(), "青禾影楼");
    QTest::keyClick(name, Qt::Key_Return);
    QLineEdit* phone = field(s, "电话：");
    EXPECT_TRUE(phone->hasFocus());
    for (const char* l : {"公司名称：", "电话：", "公司地址：", "取相天数：", "取相时间：", "背景图文件：", "备份位置："})
        EXPECT_TRUE(field(s, l)->isReadOnly()) << l;
    // Leaving an empty pickup-days field checks nothing in a window that saves nothing.
    field(s, "取相天数：")->setFocus();
    QTest::keyClick(field(s, "取相天数："), Qt::Key_Tab);
    // 保存 and the two choosers do nothing.
    auto* save = s->findChild<QPushButton*>("btnSave");
    EXPECT_FALSE(save->isEnabled());
    QTest::mouseClick(save, Qt::LeftButton);
    QTest::mouseClick(chooserNamed(s, "选择背景图文件"), Qt::LeftButton);
    QTest::mouseClick(chooserNamed(s, "选择备份位置"), Qt::LeftButton);
    // Called directly because the disabled button swallows the click: save() has to refuse by
    // itself, and silently.
    s->save();
    EXPECT_TRUE(run.p.prompts.records.isEmpty()) << run.p.prompts.texts().join('|').toStdString();
    EXPECT_EQ(run.p.db().scalar("SELECT GSMC FROM bm_gsxx").toText(), "青禾影楼");

    // Ctrl+F12 in every field: no SQL tool, not even a hidden one.
    for (QLineEdit* e : s->findChildren<QLineEdit*>()) {
        e->setFocus();
        QTest::keyClick(e, Qt::Key_F12, Qt::ControlModifier);
    }
    // findChild also returns hidden widgets, so null means the tool was never created.
    EXPECT_EQ(run.window.findChild<TSQL_YJ*>(), nullptr);
    // Nor through the hidden system menu's entries, the upgrade window's script included (a
    // window that opened anyway is closed again, so that the test goes on to say so).
    QTimer closer;
    // A modal window would hold trigger() in its own event loop. The timer still fires there and
    // closes it, so the test reaches its checks instead of hanging.
    closer.setInterval(50);
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* m = QApplication::activeModalWidget()) m->close();
    });
    closer.start();
    for (const QString& entry : {QStringLiteral("数据分析工具"), QStringLiteral("初始化"), QStringLiteral("账套升级"),
                                 QStringLiteral("账套恢复"), QStringLiteral("数据库密码"), QStringLiteral("软件升级")}) {
        // Each entry is tried by name through the window and then through its action, if it has
        // one. The action must be disabled, and a disabled action ignores trigger().
        run.window.trigger(entry);
        if (QAction* a = run.window.menuEntry(entry)) {
            EXPECT_FALSE(a->isEnabled()) << entry.toStdString();
            a->trigger();
        }
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(run.window.findChild<TSQL_YJ*>(), nullptr);
    EXPECT_EQ(run.window.findChild<TCSH*>(), nullptr);
    EXPECT_EQ(run.window.findChild<Tup*>(), nullptr);
    EXPECT_TRUE(run.p.prompts.records.isEmpty()) << run.p.prompts.texts().join('|').toStdString();
    EXPECT_TRUE(run.window.isVisible());

    // The full login still has all of it.
    AdminRun full;
    // The counterpart to the checks above: with the full login the same key press in the same
    // field does open the tool, so its absence for the restricted role is not due to a shortcut
    // that never works.
    logInThroughTheDialog(full, "sa", "123");
    full.startShown();
    chooseFromMenu(full.window, "基础资料", "公司信息");
    auto* f = qobject_cast<TBM_GSXX*>(full.window.openedScreen("公司信息"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->findChild<QLabel*>("readOnlyNote"), nullptr);
    EXPECT_FALSE(field(f, "公司名称：")->isReadOnly());
    field(f, "公司名称：")->setFocus();
    QTest::keyClick(field(f, "公司名称："), Qt::Key_F12, Qt::ControlModifier);
    auto* tool = full.window.findChild<TSQL_YJ*>();
    ASSERT_TRUE(tool);
    EXPECT_TRUE(tool->isVisible());
}

}  // namespace
