#pragma once
// Helpers of the administration tests: a logged-in main window with every screen, the sqlcipher shell.

#include "app/screens.h"
#include "core/login_test_support.h"
#include "shell/main_window.h"
#include "support/recording_desktop_services.h"
#include "support/sqlcipher_shell.h"
#include "support/temp_program_dir.h"
#include "support/window_activation.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

// The main window after a login as `loginName`, every screen registered, shown.
struct AdminRun {
    explicit AdminRun(const QString& loginName = "sa", bool openDatabase = true)
        : p(openDatabase), window(p.dm(), desktop)
    {
        window.setLoginStep([this, loginName] { return logInDirectly(p.dm(), loginName, "123"); });
        registerScreens(window);
    }
    void startShown()
    {
        ASSERT_TRUE(window.start());
        createLongLivedWindows(window);
        window.show();
        ASSERT_TRUE(activateAndWait(&window)) << "active: " << activeWindowName();
    }
    TempProgramDir p;
    RecordingDesktopServices desktop;
    TForm1 window;
};

// Runs `sql` through the sqlcipher command-line shell on `file` (keyed when `password` is set);
// the output lines. An unreadable file gives the shell's error text as the last line.
inline QStringList shell(const QString& file, const QString& password, const QString& sql)
{
    if (file.startsWith(QLatin1String("postgresql://"))) return SqlcipherShell::run(file, sql).split('\n', Qt::SkipEmptyParts);
    QString script;
    if (!password.isEmpty())
        script = QStringLiteral("PRAGMA key = '%1';\nPRAGMA cipher_page_size = 4096;\n").arg(password);
    script += sql + "\n";
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("sqlcipher", {"-batch", "-noheader", file});
    p.write(script.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(30000);
    QStringList lines = QString::fromUtf8(p.readAll()).split('\n', Qt::SkipEmptyParts);
    // PRAGMA key answers nothing on 3.4; keep only the statement's rows.
    return lines;
}

inline void addOrder(Database& db, const QString& id, const QString& customer)
{
    db.exec("INSERT INTO xsd_zb (ID, KHBM, KHMC, RQ, SH, QX) VALUES (?, '999', ?, '2026-12-21', 'F', 'F')",
            {id, customer});
    db.exec("INSERT INTO xsd_mx (ID, BM, MC) VALUES (?, '001', '8寸')", {id + "001"});
}

inline QStringList orderIds(Database& db)
{
    QStringList out;
    Query q = db.query("SELECT ID FROM xsd_zb ORDER BY ID");
    while (q.next()) out << q.text(0);
    return out;
}

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The names of the files in `dir`, sorted.
inline QStringList filesIn(const QString& dir) { return QDir(dir).entryList(QDir::Files, QDir::Name); }
