// Default.ini at start-up: missing, unreadable, unwritable and the encodings older editors leave,
// through the real start-up (main window, login dialog), checking which database opens and what is told.
#include "db/schema.h"
#include "services/password_hash.h"
#include "services/text_codec.h"
#include "shell/login_dialog.h"
#include "shell/main_window.h"
#include "support/read_only_path.h"
#include "support/recording_desktop_services.h"
#include "support/temp_program_dir.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringDecoder>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A studio database of its own elsewhere, told apart by its company name.
void makeStudio(const QString& path, const QString& loginName)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    Database db;
    db.open(path, QString(), true);
    Schema::create(db, {PasswordHash::make("123")});
    db.exec("UPDATE bm_gsxx SET GSMC = ?", {QStringLiteral("别处影楼")});
    db.exec("INSERT INTO bm_yg (BM, MC, DLMC, MM) VALUES ('09', ?, ?, ?)",
            {QStringLiteral("张三"), loginName, PasswordHash::make("123")});
}

QByteArray utf16le(const QString& s)
{
    QByteArray b("\xFF\xFE", 2);
    b.append(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    return b;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(SettingsAtStartUp, EachStateOfDefaultIniOpensTheRightDatabaseOrStops)
{
    struct Case {
        const char* what;
        // Writes Default.ini (the studio elsewhere is at `other`); may return a guard kept to the end.
        std::function<std::shared_ptr<void>(TempProgramDir&, const QString& other)> setUp;
        const char* loginName;     // typed at the login
        bool started;              // the main window comes up
        bool otherOpened;          // the configured database, not the default one
        const char* told;          // beginning of the first message, or "" for none but the welcome
        const char* shownName;     // login name offered by the dialog; "" when it never shows
    };
    const QString dbdz = QStringLiteral("[dbdz]\r\nsfdz=T\r\nTdbdz=%1\r\n");
    const Case cases[] = {
        {"missing", [](TempProgramDir&, const QString&) -> std::shared_ptr<void> { return {}; },
         "sa", true, false, "欢迎使用青禾照相馆管理系统！", "sa"},
        {"unreadable", [&](TempProgramDir& p, const QString& other) -> std::shared_ptr<void> {
             p.writeFile("Default.ini", (QStringLiteral("[dl]\r\ncs=5\r\n") + dbdz.arg(other)).toUtf8());
             QFile::setPermissions(p.file("Default.ini"), {});
             if (QFileInfo(p.file("Default.ini")).isReadable()) {
                 // Root reads any file: a folder in its place cannot be read either.
                 QFile::remove(p.file("Default.ini"));
                 QDir().mkpath(p.file("Default.ini"));
             }
             return {};
         }, "sa", false, false, "无法读取设置文件：", ""},
        {"unwritable", [&](TempProgramDir& p, const QString& other) -> std::shared_ptr<void> {
             p.writeFile("Default.ini", (QStringLiteral("[dl]\r\nuser=zs\r\ncs=5\r\n") + dbdz.arg(other)).toUtf8());
             auto lock = std::make_shared<ReadOnlyPath>(p.file("Default.ini"));
             return lock->ok() ? lock : nullptr;
         }, "zs", false, true, "无法写入设置文件：", "zs"},
        {"UTF-16 with its mark", [&](TempProgramDir& p, const QString& other) -> std::shared_ptr<void> {
             p.writeFile("Default.ini", utf16le(QStringLiteral("[dl]\r\nuser=张三\r\ncs=5\r\n") + dbdz.arg(other)));
             return {};
         }, "张三", true, true, "", "张三"},
        {"UTF-8 with one GBK line", [&](TempProgramDir& p, const QString& other) -> std::shared_ptr<void> {
             p.writeFile("Default.ini", "[dl]\r\n" + TextCodec::toGbk(QStringLiteral("user=张三\r\n")) + "cs=5\r\n"
                                           + dbdz.arg(other).toUtf8());
             return {};
         }, "张三", true, true, "", "张三"},
        {"CR-only line ends", [&](TempProgramDir& p, const QString& other) -> std::shared_ptr<void> {
             QString text = QStringLiteral("[dl]\ruser=zs\rcs=5\r") + dbdz.arg(other);
             p.writeFile("Default.ini", text.replace("\r\n", "\r").toUtf8());
             return {};
         }, "zs", true, true, "", "zs"},
        {"a login name with CR LF", [](TempProgramDir& p, const QString&) -> std::shared_ptr<void> {
             p.writeFile("Default.ini", "[dl]\r\ncs=5\r\n");
             return {};
         }, "x\r\n[dbdz]\r\nsfdz=T\r\nTdbdz=/tmp/elsewhere.db", true, false, "", "sa"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempProgramDir p(false);
        const QString other = p.file(QStringLiteral("别处/影楼.db"));
        makeStudio(other, QString::fromUtf8(c.loginName));
        if (std::string(c.what) == "a login name with CR LF") {
            // The same login in the default database, which this case opens.
            p.dm().openDatabase();
            p.db().exec("INSERT INTO bm_yg (BM, MC, DLMC, MM) VALUES ('09', 'x', ?, ?)",
                        {QString::fromUtf8(c.loginName), PasswordHash::make("123")});
            p.db().close();
        }
        const auto guard = c.setUp(p, other);
        if (std::string(c.what) == "unwritable" && !guard) {
            ADD_FAILURE() << "no read-only files on this system";
            continue;
        }
        const QByteArray iniBefore = readAll(p.file("Default.ini"));

        RecordingDesktopServices desktop;
        TForm1 window(p.dm(), desktop);
        QString offered;
        bool dialogShown = false;
        std::function<void()> logIn = [&] {
            auto* d = qobject_cast<Tdl*>(QApplication::activeModalWidget());
            if (!d) { QTimer::singleShot(10, &window, logIn); return; }
            if (dialogShown) return;
            dialogShown = true;
            offered = d->loginNameEdit()->text();
            d->loginNameEdit()->setText(QString::fromUtf8(c.loginName));
            d->passwordEdit()->setText("123");
            QTest::mouseClick(d->loginButton(), Qt::LeftButton);
            if (d->isVisible()) d->reject();
        };
        if (*c.shownName) QTimer::singleShot(50, &window, logIn);  // after the first-run welcome
        const bool started = window.start();
        EXPECT_EQ(started, c.started);
        EXPECT_EQ(offered.toStdString(), c.shownName);
        const QStringList texts = p.prompts.texts();
        if (*c.told) {
            ASSERT_FALSE(texts.isEmpty());
            EXPECT_TRUE(texts.first().startsWith(QString::fromUtf8(c.told))) << texts.first().toStdString();
        } else {
            EXPECT_TRUE(texts.isEmpty()) << texts.join('\n').toStdString();
        }
        if (c.otherOpened) {
            EXPECT_TRUE(p.db().isOpen());
            EXPECT_EQ(p.db().path(), other);
            EXPECT_EQ(p.db().scalar("SELECT GSMC FROM bm_gsxx").toText(), QStringLiteral("别处影楼"));
        } else if (c.started) {
            EXPECT_EQ(p.db().path(), p.file("data/ZAzudo.mdb"));
        } else {
            EXPECT_FALSE(p.db().isOpen());
        }
        // Nothing is made when the settings are unreadable.
        if (std::string(c.what) == "unreadable") {
            EXPECT_FALSE(QFile::exists(p.file("data/ZAzudo.mdb")));
        }
        if (!c.started) {
            EXPECT_EQ(readAll(p.file("Default.ini")), iniBefore);
        }
        if (c.started) {
            // Written back as UTF-8 lines with CR LF; nothing of the old lines garbled or lost,
            // and no line break of a value makes a line of its own.
            const QByteArray after = readAll(p.file("Default.ini"));
            QStringDecoder utf8(QStringDecoder::Utf8);
            const QString text = utf8(after);
            EXPECT_FALSE(utf8.hasError());
            EXPECT_TRUE(text.contains(QStringLiteral("cs=%1\r\n").arg(*c.told ? 1 : 6))) << text.toStdString();
            EXPECT_TRUE(text.contains("user=" + QString::fromUtf8(c.loginName).remove('\r').remove('\n'))) << text.toStdString();
            EXPECT_EQ(text.split("\r\n").count(QStringLiteral("[dbdz]")), c.otherOpened ? 1 : 0) << text.toStdString();
            EXPECT_EQ(p.dm().settings().readFlag("dbdz", "sfdz", false), c.otherOpened);
            if (c.otherOpened) {
                EXPECT_TRUE(text.contains("Tdbdz=" + other + "\r\n")) << text.toStdString();
            }
        }
    }
}

}  // namespace
