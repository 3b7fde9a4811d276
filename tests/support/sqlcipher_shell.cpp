#include "support/sqlcipher_shell.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace SqlcipherShell {

QString run(const QString& file, const QString& sql, const QString& password)
{
    QProcess shell;
    shell.start("sqlcipher", {"-batch", "-noheader", "-separator", "|", file});
    if (!shell.waitForStarted(10000)) {
        ADD_FAILURE() << "sqlcipher shell not started";
        return "error: not started";
    }
    QString script;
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
