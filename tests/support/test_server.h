#pragma once
// TestServer: a fresh database on the PostgreSQL server named by QINGHE_TEST_SERVER, dropped afterwards.

#include <QString>
#include <QStringList>

class TestServer {
public:
    // The server's URI from the environment; empty when the tests run without a server.
    static QString serverUri();
    static bool available() { return !serverUri().isEmpty(); }
    // The run that puts the tests' program directories on the server (QINGHE_TEST_ON_SERVER=1).
    static bool serverRun();
    // In the server run, numbers as SQLite prints them: the server prints a NUMERIC(18,2) cell as
    // "52.00" where SQLite prints 52. Elsewhere the text unchanged.
    static QString plainNumbers(const QString& text);
    static QStringList plainNumbers(const QStringList& lines);

    // Creates an empty database with a name of its own (qh_<pid>_<n>).
    TestServer();
    ~TestServer();  // drops the database (ending other sessions on it first)
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    const QString& name() const { return name_; }
    // "postgresql://qinghe@127.0.0.1:port/<name>"
    const QString& uri() const { return uri_; }
    // Runs SQL through the psql shell on this database; returns what it printed (unaligned, tuples
    // only, '|' between columns). Fails the test when psql reports an error.
    QString psql(const QString& sql) const;

private:
    QString name_;
    QString uri_;
};

// Skips the test when no server is given.
#define QINGHE_REQUIRE_TEST_SERVER() \
    do { if (!TestServer::available()) GTEST_SKIP() << "QINGHE_TEST_SERVER not set"; } while (0)
