#pragma once
// Helpers of the query window tests: the main window after a login, fixture rows written with bound
// values, recording print hooks, the sqlcipher shell.

#include "app/screens.h"
#include "core/login_test_support.h"
#include "masterdata/screen_test_support.h"
#include "shell/main_window.h"
#include "support/recording_desktop_services.h"
#include "widgets/filter_box.h"

#include <QPlainTextEdit>
#include <QTest>

#include "support/sqlcipher_shell.h"
#include "support/window_activation.h"

#include <QFileInfo>

struct MainRun {
    // reminder: the login's "自动打开生日提醒" box.
    explicit MainRun(bool reminder = false) : window(p.dm(), desktop)
    {
        // Only stored here, so building a MainRun opens nothing and rows can still be added before
        // start(). The step captures this, so the object must stay at its address. A refused login
        // returns false before anything is recorded.
        window.setLoginStep([this, reminder] {
            LoginService s(p.dm());
            if (s.attempt("sa", "123").outcome != LoginService::Outcome::Accepted) return false;
            s.recordSuccess("sa", "123", false, reminder);
            return true;
        });
        registerScreens(window);
    }
    // Returns false without creating or showing further windows when the main window does not
    // start, so callers have to check the result.
    bool start()
    {
        if (!window.start()) return false;
        createLongLivedWindows(window);
        window.show();
        // Under a window manager the window is activated a moment later; shortcuts and focus wait for it.
        (void)activateAndWait(&window, 5000, OtherActiveWindow::LeaveAlone);
        QApplication::processEvents();
        return true;
    }
    // Members are built in this order and destroyed in reverse. The window takes its data module
    // from p and a reference to desktop, so it has to stay last.
    TempProgramDir p;
    RecordingDesktopServices desktop;
    TForm1 window;
};

inline Decimal dec(const char* text) { return Decimal::of(text); }

// Dates are ISO text such as 2026-01-05 and amounts are decimal text. The paid and picked-up marks
// are T or F.
struct OrderRow {
    const char* id;
    const char* date;
    const char* customer;
    const char* paid;       // SH
    const char* pickedUp;   // QX
    const char* due;        // ZJE
    const char* received;   // SS
    const char* margin;     // ML
    const char* remark;
};

// Cost, open amount and pickup date are derived. With due 100, received 0 and margin 100, ZCB
// becomes 0 and WF 100. An order of 2026-02-01 gets the pickup date 2026-02-08, which tests of
// date ranges rely on.
inline void addOrder(Database& db, const OrderRow& o)
{
    const Decimal due = dec(o.due), received = dec(o.received);
    db.exec("INSERT INTO xsd_zb (ID, KHBM, KHMC, YG, RQ, SJ, QXRQ, QXSJ, SL, ZCB, ZJE, SS, WF, ML, SH, QX, BZ) "
            "VALUES (?, '999', ?, '管理员', ?, '10:00:00', ?, '下午', ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {o.id, QString::fromUtf8(o.customer), QDate::fromString(o.date, Qt::ISODate),
             QDate::fromString(o.date, Qt::ISODate).addDays(7), Decimal::of("1"), due - dec(o.margin), due, received,
             due - received, dec(o.margin), o.paid, o.pickedUp, QString::fromUtf8(o.remark)});
}

// The amount is price times quantity, so 20 and 2 give 40. The margin is set to the same value.
inline void addLine(Database& db, const char* order, const char* code, const char* name, const char* price, const char* qty)
{
    const Decimal je = dec(price) * dec(qty);
    db.exec("INSERT INTO xsd_mx (ID, BM, MC, JJ, DJ, SL, JE, CBE, ML, BZ) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {order, code, QString::fromUtf8(name), Decimal(), dec(price), dec(qty), je, Decimal(), je, QString()});
}

inline void addVoucher(Database& db, const char* id, const char* item, const char* date, const char* amount, const char* remark = "")
{
    db.exec("INSERT INTO zcd_zb (ID, XM, RQ, JE, BZ) VALUES (?, ?, ?, ?, ?)",
            {id, QString::fromUtf8(item), QDate::fromString(date, Qt::ISODate), dec(amount), QString::fromUtf8(remark)});
}

// Records every print call the screens make.
struct PrintRecorder {
    // One record serves three kinds of call, so some fields stay at their defaults. For a template
    // print, modal holds whether a preview was asked for.
    struct Call {
        QString kind;  // template, setup, table
        QString code;
        bool modal = false;
        QStringList sources;  // "name:rows"
        TablePrintOptions options;
        QStringList firstColumn;  // first visible field of the first source (or the table) per row
    };
    QList<Call> calls;
    PrintOutcome templateResult = PrintOutcome::Printed;

    // A missing or closed row set gives an empty list, the same result as an open one without
    // rows.
    static QStringList column(RowSet* rows, const QString& field)
    {
        QStringList out;
        if (!rows || !rows->isOpen()) return out;
        for (int r = 0; r < rows->rowCount(); ++r) out << rows->value(r, field).toText();
        return out;
    }

    // The hooks keep a pointer to this recorder, which must therefore still exist whenever a
    // screen prints. The field argument picks the column that goes into firstColumn.
    void install(TDataModule2& dm, const QString& field = QStringLiteral("ID"))
    {
        // Writes each source as name and row count. An open row set is counted first, otherwise
        // the values are, and a source with neither gets -1, which sets it apart from an empty one
        // with 0.
        auto describe = [](const QList<ReportSource>& sources) {
            QStringList out;
            for (const ReportSource& s : sources)
                out << QStringLiteral("%1:%2").arg(s.name).arg(s.rows && s.rows->isOpen() ? s.rows->rowCount()
                                                               : s.values                    ? s.values->rowCount()
                                                                                             : -1);
            return out;
        };
        dm.printHooks().printByFormat = [this, describe, field](QWidget*, const QString& code, PrintMode mode,
                                                                const QList<ReportSource>& sources) {
            Call c{QStringLiteral("template"), code, mode == PrintMode::Preview, describe(sources), {}, {}};
            if (!sources.isEmpty()) c.firstColumn = column(sources.first().rows, field);
            calls << c;
            return templateResult;
        };
        dm.printHooks().showFormatSetup = [this, describe](QWidget*, const QString& code, bool modal,
                                                           const ReportSourcesOf& sources) {
            // The setup hook receives a function instead of a list, so the sources are fetched at
            // this moment.
            calls << Call{QStringLiteral("setup"), code, modal, describe(sources()), {}, {}};
        };
        dm.printHooks().printAsTable = [this, field](QWidget*, RowSet& rows, const TablePrintOptions& o) {
            calls << Call{QStringLiteral("table"), {}, false, {}, o, column(&rows, field)};
        };
    }
};

// What the sqlcipher shell prints for the statements, one line per row.
inline QStringList shell(const QString& file, const QString& sql)
{
    // Empty lines are dropped, so a statement without output gives an empty list and not one empty
    // string.
    return SqlcipherShell::run(file, sql).split('\n', Qt::SkipEmptyParts);
}

inline QStringList shown(const RowSet& rows, const char* field)
{
    QStringList out;
    for (int r = 0; r < rows.rowCount(); ++r) out << rows.value(r, field).toText();
    return out;
}

// A double click on a grid row as the user does it (the click selects, the second one opens).
inline void doubleClickRow(DataGrid* grid, int row, int column = 1)
{
    // Pending layout work has to finish first, or the cell rectangle read below could be out of
    // date.
    QApplication::processEvents();
    QTableView* view = grid->view();
    const QRect cell = view->visualRect(view->model()->index(row, column));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
}

// Drops the folder and the last suffix, so a proposal ending in hz.xls is compared as hz.
inline QString proposedName(const ScriptedPrompts& prompts) { return QFileInfo(prompts.lastProposed).completeBaseName(); }
