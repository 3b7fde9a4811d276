// Start-up on a database server: Default.ini's [server] section, the server password in the
// credential store, and the question for a server database without the studio's tables.

#include "shell/login_dialog.h"
#include "shell/main_window.h"
#include "support/recording_desktop_services.h"
#include "support/temp_program_dir.h"
#include "support/test_server.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>
#include <optional>

// Lets googletest print a QString in a failed comparison. It stands outside the unnamed namespace
// because argument-dependent lookup searches the namespace of QString, which is the global one.
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace {

// Starts the main window; a login dialog that comes up (after an error too) is closed.
bool startClosingTheLogin(TForm1& window)
{
    // Looks for the dialog every 10 ms: as long as the active modal widget is not a Tdl it sets
    // the timer again, otherwise it rejects the dialog and stops.
    std::function<void()> close = [&] {
        if (auto* d = qobject_cast<Tdl*>(QApplication::activeModalWidget())) d->reject();
        else QTimer::singleShot(10, &window, close);
    };
    // Set before start(), because the dialog has to be closed while that call is still running.
    QTimer::singleShot(10, &window, close);
    return window.start();
}

// A login role of its own that the test server asks a password of (members of qinghe_password).
class PasswordRole {
public:
    PasswordRole(const TestServer& server, const QString& password) : server_(server)
    {
        name_ = server.name() + QStringLiteral("_pw");
        // Doubles single quotes for the SQL literal, so pw'1 becomes pw''1. Both values go into
        // one arg() call, which fills the markers in one pass; a %1 inside the password would not
        // be replaced.
        server.psql(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2' IN ROLE qinghe_password").arg(name_, QString(password).replace('\'', "''")));
    }
    // A role belongs to the whole server, not to one database, so it would outlive the test
    // database if it were not dropped here.
    ~PasswordRole() { server_.psql(QStringLiteral("DROP ROLE IF EXISTS %1").arg(name_)); }
    const QString& name() const { return name_; }

private:
    // Used again by the destructor, so the TestServer must outlive the role; tests declare the
    // server first.
    const TestServer& server_;
    QString name_;
};

// Writes the settings text that points a program directory at the test server. Port 0 means the
// port of the server's URI; another value replaces it, as the test of an unreachable server does
// with 1. The [dl] line cs=5 is replaced by cs=0 where a first run is needed.
QByteArray serverSection(const TestServer& server, const QString& user, int port = 0)
{
    const QUrl url(server.uri());
    return QStringLiteral("[dl]\r\ncs=5\r\n[server]\r\nHost=%1\r\nPort=%2\r\nDatabase=%3\r\nUser=%4\r\n")
        .arg(url.host())
        .arg(port ? port : url.port())
        .arg(server.name(), user)
        .toUtf8();
}

// Gives an empty string when the file cannot be opened.
QString fileText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(ServerStartUp, TheServerPasswordComesFromTheCredentialStoreOrIsAskedOnce)
{
    QINGHE_REQUIRE_TEST_SERVER();
    TestServer server;
    if (server.psql("SELECT count(*) FROM pg_roles WHERE rolname = 'qinghe_password'") != "1")
        GTEST_SKIP() << "the test server has no password logins (scripts/pg_test_cluster.sh makes them)";
    // Holds non-ASCII characters and a single quote, so encoding and quoting both have to hold
    // between the prompt, the credential store and the server.
    const QString right = QStringLiteral("柜台-pw'1");
    const QString question = QStringLiteral("服务器上的数据库“%1”还没有收费系统的数据表，是否现在建立？").arg(server.name());
    const QString declined = QStringLiteral("服务器上的数据库“%1”没有收费系统的数据表，程序不能启动。").arg(server.name());
    const QString wrong = QStringLiteral("数据库服务器的用户名或密码不对");
    // One start of the program. nullopt stands for no credential entry, and an empty typed list
    // for a cancelled password question.
    struct Case {
        const char* what;
        std::optional<QString> stored;  // the entry before the start
        QStringList typed;              // answers to the password question
        int asked;                      // password questions
        QString firstMessage;
        std::optional<QString> storedAfter;
    };
    const Case cases[] = {
        {"no entry, right password typed", std::nullopt, {right}, 1, question, right},
        {"the entry opens the server", right, {}, 0, question, right},
        {"an old entry, right password typed", QStringLiteral("old"), {right}, 1, question, right},
        {"no entry, wrong password typed", std::nullopt, {QStringLiteral("nope")}, 1, wrong, std::nullopt},
        {"no entry, question cancelled", std::nullopt, {}, 1, wrong, std::nullopt},
    };
    PasswordRole role(server, right);
    // Each case has a fresh program directory but shares the server database, which stays without
    // tables because the question for them is answered with No.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempProgramDir p(false);
        p.writeFile("Default.ini", serverSection(server, role.name()));
        if (c.stored) p.credentials.write(TDataModule2::serverPasswordKey(), *c.stored);
        for (const QString& t : c.typed) p.prompts.answerPassword(t);
        // Queued in each case, though the two cases that end with the wrong-password message never
        // get as far as this question.
        p.prompts.answer(Prompts::No);  // to the question for the tables

        RecordingDesktopServices desktop;
        TForm1 window(p.dm(), desktop);
        EXPECT_FALSE(startClosingTheLogin(window));

        int asked = 0;
        for (const PromptRecord& r : p.prompts.records)
            if (r.kind == QLatin1String("password")) {
                ++asked;
                EXPECT_EQ(r.text, QStringLiteral("请输入数据库服务器的密码："));
            }
        EXPECT_EQ(asked, c.asked);
        const QStringList texts = p.prompts.texts();
        ASSERT_FALSE(texts.isEmpty());
        // Password questions are counted from records above and are not expected among these
        // texts: after a right password was typed, the first text is still the question for the
        // tables.
        EXPECT_EQ(texts.first(), c.firstMessage);
        if (c.firstMessage == question) {
            // value(1) gives an empty string if there is no second message, so the comparison
            // fails without reading past the end.
            EXPECT_EQ(texts.value(1), declined);
        }
        // A typed password is stored once it has opened the server: "old" is replaced by the right
        // one, while "nope" leaves no entry.
        EXPECT_EQ(p.credentials.read(TDataModule2::serverPasswordKey()), c.storedAfter);
        EXPECT_FALSE(p.db().isOpen());
        // The password never reaches the settings file.
        EXPECT_FALSE(fileText(p.file("Default.ini")).contains(right));
    }
    // Declining left the database as it was: no tables.
    EXPECT_EQ(server.psql("SELECT count(*) FROM information_schema.tables WHERE table_schema = 'public'"), "0");
}

TEST(ServerStartUp, AnEmptyServerDatabaseIsSetUpWhenConfirmedAndTheLoginOpensIt)
{
    QINGHE_REQUIRE_TEST_SERVER();
    TestServer server;
    const QString user = QUrl(server.uri()).userName();
    const QString question = QStringLiteral("服务器上的数据库“%1”还没有收费系统的数据表，是否现在建立？").arg(server.name());
    // Both rounds use the same server database but new program directories, so the second start
    // finds the tables that the first one made.
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "empty database" : "the second start");
        TempProgramDir p(false);
        p.writeFile("Default.ini", serverSection(server, user));
        if (first) p.prompts.answer(Prompts::Yes);
        RecordingDesktopServices desktop;
        TForm1 window(p.dm(), desktop);
        bool loggedIn = false;
        std::function<void()> logIn = [&] {
            auto* d = qobject_cast<Tdl*>(QApplication::activeModalWidget());
            if (!d) { QTimer::singleShot(10, &window, logIn); return; }
            if (loggedIn) return;
            // Set before the click, so that a further call of logIn does not fill in the dialog
            // again.
            loggedIn = true;
            d->loginNameEdit()->setText("sa");
            d->passwordEdit()->setText(TDataModule2::initialPassword());
            d->loginButton()->click();
            // If the login was refused the dialog is still up; rejecting it lets start() return,
            // so the test fails instead of waiting for ever.
            if (d->isVisible()) d->reject();
        };
        QTimer::singleShot(10, &window, logIn);
        EXPECT_TRUE(window.start());
        EXPECT_EQ(p.prompts.texts().count(question), first ? 1 : 0) << p.prompts.texts().join('\n').toStdString();
        // The queued Yes must have been used up, which shows that the question was really asked.
        EXPECT_EQ(p.prompts.pendingAnswers(), 0);
        ASSERT_TRUE(p.db().isOpen());
        EXPECT_EQ(p.db().engine(), Database::Engine::Postgres);
        EXPECT_EQ(p.dm().currentOperator().loginName, "sa");
        EXPECT_EQ(p.dm().databaseWriteProblem(), QString());
        EXPECT_FALSE(QFile::exists(p.file("data/ZAzudo.mdb")));  // no file beside the server
    }
    // Still one row after two starts: the second did not add the seed rows again.
    EXPECT_EQ(server.psql("SELECT count(*) FROM bm_yg WHERE DLMC = 'sa'"), "1");
}

TEST(ServerStartUp, OnlyTheCounterThatSetTheDatabaseUpIsWelcomedAndEachLoginHasItsOwnSalt)
{
    QINGHE_REQUIRE_TEST_SERVER();
    TestServer server;
    const QString user = QUrl(server.uri()).userName();
    struct Counter { const char* what; const char* login; bool welcome; };
    // The order matters: the first counter creates the tables and seed operators, and the second
    // logs in as 001, one of those operators.
    for (const Counter& c : {Counter{"the counter that sets it up", "sa", true}, Counter{"a second counter", "001", false}}) {
        SCOPED_TRACE(c.what);
        TempProgramDir p(false);
        p.writeFile("Default.ini", serverSection(server, user).replace("cs=5", "cs=0"));  // each counter's first run
        if (c.welcome) p.prompts.answer(Prompts::Yes);  // set up the empty database
        RecordingDesktopServices desktop;
        TForm1 window(p.dm(), desktop);
        std::function<void()> logIn = [&] {
            auto* d = qobject_cast<Tdl*>(QApplication::activeModalWidget());
            if (!d) { QTimer::singleShot(10, &window, logIn); return; }
            QCoreApplication::processEvents();  // the first-run notice comes right after showing
            d->loginNameEdit()->setText(QString::fromLatin1(c.login));
            d->passwordEdit()->setText(TDataModule2::initialPassword());
            d->loginButton()->click();
            if (d->isVisible()) d->reject();
        };
        QTimer::singleShot(10, &window, logIn);
        ASSERT_TRUE(window.start());
        QStringList titles;
        for (const PromptRecord& r : p.prompts.records) titles << r.title;
        // Both counters start with cs=0, so that setting alone must not bring the welcome; the
        // notice and the desktop shortcut belong to the counter that created the tables.
        EXPECT_EQ(titles.count("温馨提示"), c.welcome ? 1 : 0) << p.prompts.texts().join('\n').toStdString();
        EXPECT_EQ(desktop.shortcuts.size(), c.welcome ? 1 : 0);
        EXPECT_EQ(p.dm().currentOperator().loginName, QString::fromLatin1(c.login));
    }
    const QStringList stored = server.psql("SELECT MM FROM bm_yg ORDER BY BM").split('\n', Qt::SkipEmptyParts);
    // Stops here if there are not two operators, because the lines below index both entries.
    ASSERT_EQ(stored.size(), 2);
    EXPECT_NE(stored[0].toStdString(), stored[1].toStdString());
    // section() counts from 0, so 4 is the fifth piece between the '$' signs. Both operators
    // logged in with the same initial password, so equal salts here would mean that the salt is
    // shared.
    EXPECT_NE(stored[0].section('$', 4, 4).toStdString(), stored[1].section('$', 4, 4).toStdString()) << "salt";
}

TEST(ServerStartUp, TheServerSectionNamesTheServerAndAnUnreachableOneIsTold)
{
    QINGHE_REQUIRE_TEST_SERVER();
    TestServer server;
    const QString user = QUrl(server.uri()).userName();
    {
        TempProgramDir p(false);
        p.writeFile("Default.ini", serverSection(server, user));
        EXPECT_TRUE(p.dm().isServer());
        EXPECT_EQ(p.dm().databaseLocation(), server.uri());
        p.prompts.answer(Prompts::No);
        EXPECT_THROW(p.dm().openDatabase(), DbError);
        // Tells a declined set-up apart from other failures, which also arrive as DbError.
        EXPECT_TRUE(p.dm().serverSetupDeclined());
        // No password asked of a server that needs none.
        for (const PromptRecord& r : p.prompts.records) EXPECT_NE(r.kind, QStringLiteral("password"));
    }
    {
        TempProgramDir p(false);
        EXPECT_FALSE(p.dm().isServer());  // no [server]: the file, as before
        // Written after isServer() has already answered false, so start() must go by the settings
        // as they are now. Port 1 stands in for a server that does not answer.
        p.writeFile("Default.ini", serverSection(server, user, 1));
        RecordingDesktopServices desktop;
        TForm1 window(p.dm(), desktop);
        EXPECT_FALSE(startClosingTheLogin(window));
        const QStringList texts = p.prompts.texts();
        ASSERT_FALSE(texts.isEmpty());
        // Compares the beginning only, since the reason that follows comes from the failed
        // connection and can vary.
        EXPECT_TRUE(texts.first().startsWith(QStringLiteral("无法连接数据库服务器：127.0.0.1:1/%1\n原因：").arg(server.name())))
            << texts.first().toStdString();
        EXPECT_FALSE(QFile::exists(p.file("data/ZAzudo.mdb")));  // no file made instead
    }
}

}  // namespace
