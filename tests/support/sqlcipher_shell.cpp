#include "support/sqlcipher_shell.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace SqlcipherShell {

namespace {

// The same statements through psql when the database is on a server (a postgresql:// location).
QString runPsql(const QString& uri, const QString& sql)
{
    QProcess shell;
    shell.start("psql", {uri, "-X", "-q", "-A", "-t", "-F", "|", "-v", "ON_ERROR_STOP=1"});
    if (!shell.waitForStarted(10000)) {
        ADD_FAILURE() << "psql not started";
        return "error: not started";
    }
    shell.write((sql + "\n").toUtf8());
    // The end of input tells the shell to finish; without it the wait below would run to its 30
    // seconds.
    shell.closeWriteChannel();
    shell.waitForFinished(30000);
    const QString err = QString::fromUtf8(shell.readAllStandardError()).trimmed();
    const QString out = QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
    // Text on the error stream counts as failure even with exit code 0, so a mere warning fails
    // the test too.
    if (!err.isEmpty() || shell.exitCode() != 0) {
        ADD_FAILURE() << "psql: " << err.toStdString();
        return "error: " + err;
    }
    // The server prints NUMERIC(18,2) as 52.00 where SQLite prints 52.
    static const QRegularExpression number(R"((?<![\d.])(-?\d+)\.(\d*?)0+(?![\d.]))");
    static const QRegularExpression bareDot(R"((?<![\d.])(-?\d+)\.(?![\d.]))");
    QString plain = out;
    // The order matters: 52.00 first becomes 52. and then 52, while 1.50 becomes 1.5 at once. Text
    // columns are changed in the same way.
    plain.replace(number, QStringLiteral("\\1.\\2")).replace(bareDot, QStringLiteral("\\1"));
    return plain;
}

}  // namespace

QString run(const QString& file, const QString& sql, const QString& password)
{
    if (file.startsWith(QLatin1String("postgresql://"))) return runPsql(file, sql);
    QProcess shell;
    shell.start("sqlcipher", {"-batch", "-noheader", "-separator", "|", file});
    if (!shell.waitForStarted(10000)) {
        ADD_FAILURE() << "sqlcipher shell not started";
        return "error: not started";
    }
    QString script;
    // The key has to come before the first statement that reads the file; a quote in the password
    // is doubled to stay inside the literal.
    if (!password.isEmpty())
        script += QStringLiteral("PRAGMA key = '%1';\nPRAGMA cipher_page_size = 4096;\n").arg(QString(password).replace("'", "''"));
    script += sql + "\n";
    shell.write(script.toUtf8());
    shell.closeWriteChannel();
    shell.waitForFinished(30000);
    const QString err = QString::fromUtf8(shell.readAllStandardError()).trimmed();
    const QString out = QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
    if (!err.isEmpty() || shell.exitCode() != 0) {
        ADD_FAILURE() << "sqlcipher: " << err.toStdString();
        return "error: " + err;
    }
    return out;
}

}  // namespace SqlcipherShell
