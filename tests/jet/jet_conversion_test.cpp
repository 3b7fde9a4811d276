// The start-up conversion under kills, damaged files that hang or flood, a cancel, and its leftovers.
#include "access_files.h"
#include "db/schema.h"
#include "jet/jet_conversion_files.h"
#include "jet/jet_file.h"
#include "services/data_module.h"
#include "services/jet_import.h"
#include "shell/jet_import_offer.h"
#include "shell/login_dialog.h"
#include "support/recording_desktop_services.h"
#include "support/sqlcipher_shell.h"
#include "support/temp_program_dir.h"

#include <QApplication>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A program directory whose database file is an Access file with the studio's employees.
struct JetStart {
    // Keeps the bytes it wrote in `original`, so a test can compare the database file, or the copy
    // kept beside it, with what was there before the conversion.
    JetStart() : p(false)
    {
        QDir().mkpath(p.file("data"));
        db = p.file("data/ZAzudo.mdb");
        original = AccessFiles::employeesWithLogins();
        AccessFiles::write(db, original);
    }
    // The program the login runs to convert: the real one, or a script standing in for it.
    void converter(const QByteArray& script = {})
    {
        // Without a script the real program is linked in under the name the scripts use too, so a
        // test changes the converter without changing the code that starts it.
        if (script.isEmpty()) {
            QFile::link(QStringLiteral(QINGHE_EXECUTABLE), p.file("qinghe"));
            return;
        }
        // The scripts see the converter's arguments: $3 is the target path, and "$3.importing" is
        // the work file a real conversion would be filling.
        AccessFiles::write(p.file("qinghe"), "#!/bin/sh\n" + script + "\n");
        // A newly written file has no execute permission, and without it the script could not be
        // started.
        QFile::setPermissions(p.file("qinghe"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Hidden files count too, and the names come sorted, so one comparison shows both what a
    // conversion should leave and that nothing else is there.
    QStringList besides() const
    {
        QStringList names = QDir(p.file("data")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        names.removeAll("ZAzudo.mdb");
        return names;
    }
    TempProgramDir p;
    RecordingDesktopServices desktop;
    QString db;
    QByteArray original;
};

// Stays null in the test process. Only a forked child sets it, so a step reached in the parent
// matches nothing and kills nothing.
const char* crashStep = nullptr;
// Differs from the 0 with which the child ends when swapIn() runs through, so the exit status
// tells whether the wanted step was reached.
constexpr int kKilled = 57;

// _exit() runs no destructors and no exit handlers, so the files stay just as the step left them,
// as after a real kill.
void killAtStep(const char* step)
{
    if (qstrcmp(step, crashStep) == 0) _exit(kKilled);
}

// The login's preparation (the Jet offer, then the database) as the next start runs it.
void nextStart(JetStart& s, Tdl& login)
{
    // The assertion below returns from this helper alone; the calling test goes on with its own
    // checks.
    login.prepare();
    ASSERT_TRUE(s.p.db().isOpen()) << s.p.prompts.texts().join("\n---\n").toStdString();
    EXPECT_TRUE(Schema::looksLikeStudioDatabase(s.p.db()));
}

}  // namespace

// Each case converts in the parent, lets a forked child die at one step of the renames, and then
// starts the program over the files left behind. Wherever the kill falls, the end must be the
// same: the converted employees in the database and the untouched old file beside it.
TEST(JetConversionCrash, AKillAtEachStepOfTheRenamesLeavesTheConvertedDatabaseOrTheOldFileForTheNextStart)
{
    QINGHE_FILE_DATABASE_ONLY();
    REQUIRE_ACCESS_FILES();
    const struct {
        const char* step;
        bool damagedResult;  // the converted file is cut short, as a disk would leave it
        QString firstPrompt;
    } cases[] = {
        {"keep", false, QStringLiteral("检测到早期版本的数据库文件“%1”，是否转换为本系统的数据库？")},
        {"kept", false, QStringLiteral("上次的数据库转换在最后一步被中断，现已完成：转换好的数据库已放到“%1”，原数据库文件保留为：ZAzudo.mdb.jet")},
        {"kept", true, QStringLiteral("上次的数据库转换被中断，转换的结果不完整，已放回原数据库文件“%1”。")},
        {"swapped", false, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.step) + (c.damagedResult ? " (damaged result)" : ""));
        JetStart s;
        s.converter();
        const JetConversionFiles files(s.db);
        // The conversion is finished before the fork, so the child has only the renames to do and
        // the kill can fall only between them.
        JetImport::runFile(s.db, files.converted(), {});
        if (c.damagedResult) {
            QFile f(files.converted());
            // Half the length leaves the start of the database intact, so the next start has to
            // look further than the beginning of the file to find the damage.
            ASSERT_TRUE(f.resize(f.size() / 2));
        }
        const pid_t pid = fork();
        if (pid == 0) {
            crashStep = c.step;
            // Set after the fork, in the child's own copy of memory, so the hook is not active for
            // the parent's later start or the next case.
            JetConversionFiles::stepHook = killAtStep;
            files.swapIn(files.keptName());
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        // A step name that swapIn() does not report would end the child with 0 and fail here,
        // instead of passing without a kill.
        ASSERT_EQ(WEXITSTATUS(status), kKilled);

        // Needed where the old file is back in its place: after "keep", and after the damaged
        // result was undone. The other cases end without the question.
        s.p.prompts.answer(Prompts::Yes);  // when the old file is offered again
        Tdl login(s.p.dm(), s.desktop);
        nextStart(s, login);
        const QString name = QFileInfo(s.db).absoluteFilePath();
        if (c.firstPrompt.isEmpty()) EXPECT_TRUE(s.p.prompts.records.isEmpty()) << s.p.prompts.texts().join("\n").toStdString();
        else {
            // Must stop the test before records[0] is read from an empty list.
            ASSERT_FALSE(s.p.prompts.records.isEmpty());
            EXPECT_EQ(s.p.prompts.records[0].text, c.firstPrompt.arg(name));
        }
        // The studio's employees, never a new database's first-run logins.
        EXPECT_EQ(SqlcipherShell::run(s.db, "SELECT DLMC FROM bm_yg ORDER BY rowid;").split('\n').mid(1),
                  (QStringList{"Angela", QStringLiteral("张三")}));
        // The converted file and the work file must be gone in every case, also where the next
        // start had to convert a second time.
        EXPECT_EQ(s.besides(), QStringList{"ZAzudo.mdb.jet"});
        EXPECT_EQ(AccessFiles::read(s.db + ".jet"), s.original);
    }
}

// Three processes take part: the test, a forked copy that plays the program, and the script that
// copy starts as its converter. Killing the middle one gives it no chance to clean up, so the
// converter has to end without its help.
TEST(JetConversionCrash, AKillOfTheProgramWhileTheChildConvertsEndsTheChildAndTheNextStartConvertsAgain)
{
    QINGHE_FILE_DATABASE_ONLY();
    REQUIRE_ACCESS_FILES();
    JetStart s;
    const QString childPid = s.p.file("child.pid");
    // The script writes its process id for the test to find, leaves a work file as a half-done
    // conversion does, and then loops without an end of its own.
    s.converter("echo $$ > '" + childPid.toUtf8() + "'\necho x > \"$3.importing\"\nwhile :; do sleep 0.05; done");
    const pid_t program = fork();
    if (program == 0) {
        s.p.prompts.answer(Prompts::Yes);
        JetImportOffer::offer(nullptr, s.p.dm());
        _exit(0);
    }
    // Gives 0 while the file is missing or still empty, so the wait below goes on until the id has
    // been written.
    auto childId = [&] {
        QFile f(childPid);
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toInt() : 0;
    };
    // Waits at most 500 times 10 ms, about five seconds, for the converter to start.
    for (int i = 0; i < 500 && childId() == 0; ++i) QThread::msleep(10);
    const pid_t child = childId();
    // An id of 0 must not reach kill(): it would address the test's whole process group.
    ASSERT_GT(child, 0);
    ::kill(program, SIGKILL);
    ASSERT_EQ(waitpid(program, nullptr, 0), program);
    bool childEnded = false;
    for (int i = 0; i < 500 && !childEnded; ++i) {
        // Signal 0 only asks whether the process exists. The converter is a grandchild, so the
        // test cannot wait for it with waitpid() and has to poll.
        childEnded = ::kill(child, 0) != 0;
        if (!childEnded) QThread::msleep(10);
    }
    EXPECT_TRUE(childEnded) << "the converting child outlived its program";
    // Keeps the endless script from running on after a failed test.
    if (!childEnded) ::kill(child, SIGKILL);
    EXPECT_EQ(AccessFiles::read(s.db), s.original);

    // The next start offers the file again and converts it with the real program.
    QFile::remove(s.p.file("qinghe"));
    // QFile::link() does not replace an existing file, so the script had to be removed first.
    s.converter();
    // The answer given before was queued in the forked copy; this process has none yet.
    s.p.prompts.answer(Prompts::Yes);
    Tdl login(s.p.dm(), s.desktop);
    nextStart(s, login);
    EXPECT_EQ(s.besides(), QStringList{"ZAzudo.mdb.jet"});
}

// Each case has no database file but one sign that there used to be one: a file left by a
// conversion, or a login count in the settings. The start must then name the sign and stop,
// because an empty new database would hide the loss.
TEST(JetConversionCrash, NoNewDatabaseIsMadeWhereAConversionOrTheSettingsSayOneBelongs)
{
    QINGHE_FILE_DATABASE_ONLY();
    const struct {
        const char* what;
        const char* besideFile;
        int logins;
        QString error;
    } cases[] = {
        {"the old file kept by a conversion", "ZAzudo.mdb.jet", 0,
         QStringLiteral("数据库文件不存在：%1\n旁边有数据库转换留下的文件“ZAzudo.mdb.jet”，原来的数据库还在那里，"
                        "程序不会新建空的数据库。请把数据库文件放回原处后再启动程序。")},
        {"a dated kept file", "ZAzudo.mdb.20250101093000.jet", 0,
         QStringLiteral("数据库文件不存在：%1\n旁边有数据库转换留下的文件“ZAzudo.mdb.20250101093000.jet”，原来的数据库还在那里，"
                        "程序不会新建空的数据库。请把数据库文件放回原处后再启动程序。")},
        {"a converted file alone", "ZAzudo.mdb.converted", 0,
         QStringLiteral("数据库文件不存在：%1\n旁边有数据库转换留下的文件“ZAzudo.mdb.converted”，原来的数据库还在那里，"
                        "程序不会新建空的数据库。请把数据库文件放回原处后再启动程序。")},
        {"earlier logins", nullptr, 3,
         QStringLiteral("数据库文件不存在：%1\n这台电脑上的收费系统已经用过数据库（登录过 3 次），"
                        "程序不会新建空的数据库代替它。请把数据库文件或备份文件放回原处后再启动程序。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempProgramDir p(false);
        QDir().mkpath(p.file("data"));
        // besideFile is null in the case that relies on the login count alone, so the settings are
        // the only sign there.
        if (c.besideFile) AccessFiles::write(p.file(QStringLiteral("data/") + c.besideFile), "kept");
        if (c.logins) p.dm().settings().writeInteger("dl", "cs", c.logins);
        RecordingDesktopServices desktop;
        Tdl login(p.dm(), desktop);
        login.prepare();
        EXPECT_FALSE(p.db().isOpen());
        ASSERT_FALSE(p.prompts.records.isEmpty());
        EXPECT_EQ(p.prompts.records[0].text, c.error.arg(p.dm().databasePath()));
        // Reporting the error is not enough; an empty database made on the way would be taken for
        // the real one at the next start.
        EXPECT_FALSE(QFile::exists(p.file("data/ZAzudo.mdb")));
        if (c.besideFile) {
            EXPECT_EQ(AccessFiles::read(p.file(QStringLiteral("data/") + c.besideFile)), "kept");
        }
    }
    // A first start still makes its database.
    TempProgramDir p(false);
    RecordingDesktopServices desktop;
    Tdl login(p.dm(), desktop);
    login.prepare();
    EXPECT_TRUE(p.db().isOpen());
}

TEST(JetConversion, LeftoversOfAnEarlierInterruptedConversionAreRemovedBeforeItStarts)
{
    QINGHE_FILE_DATABASE_ONLY();
    REQUIRE_ACCESS_FILES();
    JetStart s;
    s.converter();
    const JetConversionFiles files(s.db);
    // An import refuses a target that exists, so this leftover would make the conversion fail if
    // it were not removed first.
    AccessFiles::write(files.converted(), "half a database");
    AccessFiles::write(files.importing(), "a quarter of one");
    s.p.prompts.answer(Prompts::Yes);
    Tdl login(s.p.dm(), s.desktop);
    nextStart(s, login);
    ASSERT_GE(s.p.prompts.records.size(), 2);
    // The first prompt is the offer and the second the summary. Its three rows show that the data
    // came from the Access file and not from the leftovers.
    EXPECT_TRUE(s.p.prompts.records[1].text.contains(QStringLiteral("\nbm_yg：3 行\n"))) << s.p.prompts.records[1].text.toStdString();
    EXPECT_EQ(s.besides(), QStringList{"ZAzudo.mdb.jet"});
}

// Both files still begin as a proper Access file, so the conversion is offered and the damage
// comes out only while it runs. The cut keeps pages 0 to 25, which is 106496 bytes, and so loses
// the page with the first employee.
TEST(JetConversion, ADamagedAccessFileEndsTheStartUpWithItsReasonAndIsLeftAsItWas)
{
    QINGHE_FILE_DATABASE_ONLY();
    REQUIRE_ACCESS_FILES();
    const struct {
        const char* what;
        QByteArray bytes;
        QString reason;
    } cases[] = {
        {"cut where a page ends", AccessFiles::cutAtPage(AccessFiles::employeesWithLogins(), AccessFiles::kEmployeesDataPage),
         QStringLiteral("数据库文件“ZAzudo.mdb”已损坏或不完整，无法读取。")},
        {"a data page of zeros", AccessFiles::zeroPage(AccessFiles::employeesWithLogins(), AccessFiles::kEmployeesDataPage),
         QStringLiteral("数据库文件“ZAzudo.mdb”已损坏：数据表 bm_yg 应有 3 行，只读出 0 行。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        JetStart s;
        s.converter();
        // Replaces the good file the constructor wrote, so the comparison further down is with
        // c.bytes and not with s.original.
        AccessFiles::write(s.db, c.bytes);
        s.p.prompts.answer(Prompts::Yes);
        Tdl login(s.p.dm(), s.desktop);
        EXPECT_FALSE(login.run());
        ASSERT_EQ(s.p.prompts.records.size(), 2);
        EXPECT_EQ(s.p.prompts.records[1].text, c.reason + QStringLiteral("\n原数据库文件未作任何修改。"));
        EXPECT_EQ(s.p.prompts.records[1].icon, Prompts::Warning);
        EXPECT_EQ(AccessFiles::read(s.db), c.bytes);
        EXPECT_EQ(s.besides(), QStringList());
        EXPECT_FALSE(s.p.db().isOpen());
    }
}

// Each script breaks one limit or dies by itself. The offer must then end with Failed, name the
// reason, and remove what the converter left, such as the work file of the one that kills itself.
TEST(JetConversion, AConverterThatHangsFloodsOrDiesIsStoppedAndNothingIsChanged)
{
    QINGHE_FILE_DATABASE_ONLY();
    REQUIRE_ACCESS_FILES();
    JetImportOffer::Limits tight;
    tight.quietSeconds = 1;
    tight.outputBytes = 64 * 1024;
    // 300 shifted by 20 is 314572800 bytes, or 307200 kilobytes, the number that `ulimit -v`
    // prints in the last case.
    tight.memoryBytes = qint64(300) << 20;
    // `exec` puts the command in the shell's place, so stopping the converter stops the command
    // too. The line without end shows that output is counted even when no line is ever completed.
    const struct {
        const char* what;
        QByteArray script;
        QString failure;
    } cases[] = {
        {"hangs after its first table", "echo '正在转换 1/3：bm_cc'\nexec sleep 60",
         QStringLiteral("数据库文件“%1”已损坏，转换程序长时间没有进展，已停止转换。")},
        {"floods its standard error", "exec yes \"warning: page 27 from map doesn't match\" >&2",
         QStringLiteral("数据库文件“%1”已损坏，转换程序输出了过多的警告，已停止转换。")},
        {"a line without end", "exec tr '\\0' x < /dev/zero",
         QStringLiteral("数据库文件“%1”已损坏，转换程序输出了过多的警告，已停止转换。")},
        {"dies half-way", "echo x > \"$3.importing\"\nkill -9 $$", QStringLiteral("数据库文件“%1”已损坏，无法转换。")},
        // The child's own address-space limit, in kilobytes.
        {"runs within its memory limit", "echo \"错误：$(ulimit -v)\" >&2\nexit 2", QStringLiteral("307200")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        JetStart s;
        s.converter(c.script);
        s.p.prompts.answer(Prompts::Yes);
        EXPECT_EQ(JetImportOffer::offer(nullptr, s.p.dm(), {}, tight), JetImportOffer::Outcome::Failed);
        ASSERT_EQ(s.p.prompts.records.size(), 2);
        // The memory case has no %1, and QString::arg() warns when there is no place for its
        // value.
        const QString failure = c.failure.contains("%1") ? c.failure.arg(QFileInfo(s.db).absoluteFilePath()) : c.failure;
        EXPECT_EQ(s.p.prompts.records[1].text, failure + QStringLiteral("\n原数据库文件未作任何修改。"));
        EXPECT_EQ(AccessFiles::read(s.db), s.original);
        EXPECT_EQ(s.besides(), QStringList());
    }
}

TEST(JetConversion, TheProgressDialogCancelsByMouseAndByKeyboard)
{
    QINGHE_FILE_DATABASE_ONLY();
    REQUIRE_ACCESS_FILES();
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Esc" : "取消");
        JetStart s;
        // One progress line gives the dialog its label, then the script stays quiet, so that only
        // the cancel can end it soon.
        s.converter("echo '正在转换 1/3：bm_cc'\necho x > \"$3.importing\"\nexec sleep 60");
        s.p.prompts.answer(Prompts::Yes);
        QString label;
        // The mouse case does not check the active window, so it starts as true there.
        bool active = !byKey;
        // login.run() blocks until the conversion ends, so the click or key has to come from a
        // timer that fires while it waits. If no dialog is visible by then, the label stays empty
        // and the check below fails.
        QTimer::singleShot(300, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QProgressDialog*>(w);
                if (!dialog || !dialog->isVisible()) continue;
                label = dialog->labelText();
                if (byKey) {
                    // The dialog has the keyboard, as the clerk sees it.
                    active = QTest::qWaitForWindowActive(dialog);
                    // The key goes to the widget with the focus, as from a real keyboard, and to
                    // the dialog itself only when nothing has the focus.
                    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Escape);
                } else
                    for (QPushButton* b : dialog->findChildren<QPushButton*>())
                        if (b->text() == QStringLiteral("取消")) QTest::mouseClick(b, Qt::LeftButton);
            }
        });
        Tdl login(s.p.dm(), s.desktop);
        EXPECT_FALSE(login.run());
        // The label is made from the script's line "1/3：bm_cc", which shows that the converter's
        // output had been read before the cancel.
        EXPECT_EQ(label, QStringLiteral("正在转换数据表 bm_cc…"));
        EXPECT_TRUE(active);
        ASSERT_EQ(s.p.prompts.records.size(), 2) << s.p.prompts.texts().join("\n").toStdString();
        EXPECT_EQ(s.p.prompts.records[1].text, QStringLiteral("转换已取消，原数据库文件未作任何修改。"));
        EXPECT_EQ(AccessFiles::read(s.db), s.original);
        EXPECT_EQ(s.besides(), QStringList());
    }
}
