/*
 * Gives each TestServer object a database of its own, created in the constructor and dropped in
 * the destructor through the psql client. Both connect with the URI from the environment, while
 * psql() uses the URI of the new database. A failing psql call fails the running test but throws
 * nothing.
 */
#include "support/test_server.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

QString runPsql(const QString& uri, const QString& sql, bool* ok)
{
    QProcess p;
    p.start(QStringLiteral("psql"), {uri, QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"),
                                     QStringLiteral("-t"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                     QStringLiteral("-c"), sql});
    // Also false when psql could not be started, so a missing client is reported as a failure
    // below.
    const bool finished = p.waitForFinished(60000);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    *ok = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!*ok) ADD_FAILURE() << "psql failed: " << err.toStdString() << " for: " << sql.toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString withDatabase(const QString& serverUri, const QString& name)
{
    QUrl url(serverUri);
    // Only the path is replaced; user, host, port and any query part stay as given.
    url.setPath('/' + name);
    return url.toString();
}

}  // namespace

bool TestServer::serverRun()
{
    return qEnvironmentVariable("QINGHE_TEST_ON_SERVER") == QLatin1String("1") && available();
}

QString TestServer::plainNumbers(const QString& text)
{
    if (!serverRun()) return text;
    static const QRegularExpression number(R"((?<![\d.])(-?\d+)\.(\d*?)0+(?![\d.]))");
    QString out = text;
    // Must run before the bare dot is removed: 52.00 becomes 52. here and 52 below, and 7.50
    // becomes 7.5.
    out.replace(number, QStringLiteral("\\1.\\2"));
    static const QRegularExpression bareDot(R"((?<![\d.])(-?\d+)\.(?![\d.]))");
    out.replace(bareDot, QStringLiteral("\\1"));
    return out;
}

QStringList TestServer::plainNumbers(const QStringList& lines)
{
    QStringList out;
    for (const QString& l : lines) out << plainNumbers(l);
    return out;
}

QString TestServer::serverUri() { return qEnvironmentVariable("QINGHE_TEST_SERVER"); }

TestServer::TestServer()
{
    static QAtomicInt counter;
    // The process id separates test programs running side by side, the counter the objects within
    // one: process 4711 makes qh_4711_0, then qh_4711_1.
    name_ = QStringLiteral("qh_%1_%2").arg(QCoreApplication::applicationPid()).arg(counter.fetchAndAddRelaxed(1));
    uri_ = withDatabase(serverUri(), name_);
    bool ok = false;
    // An earlier process with the same id may have left its database behind. Drop and create are
    // separate calls because CREATE DATABASE cannot run inside a transaction block.
    runPsql(serverUri(), QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name_), &ok);
    runPsql(serverUri(), QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(name_), &ok);
}

TestServer::~TestServer()
{
    bool ok = false;
    // Sent over the server's own URI, since a session cannot drop the database it is connected to.
    runPsql(serverUri(), QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name_), &ok);
}

QString TestServer::psql(const QString& sql) const
{
    bool ok = false;
    return runPsql(uri_, sql, &ok).trimmed();
}
