/*
 * Defines the six sign-in events and reads and writes their records in yg_qd. The event table
 * supplies the column names for record() here and for the report's statement, while the sign-in
 * window refers to events by their position in it.
 */
#include "masterdata/attendance.h"

namespace Attendance {

const QList<AttendanceEvent>& events()
{
    // The order is part of the contract: the sign-in window treats 0 and 1 as arrivals and 2 and 3
    // as departures.
    static const QList<AttendanceEvent> list{
        {QStringLiteral("正常上班"), "Z_SB", "Z_SBSJ", QStringLiteral("正常上班"), QStringLiteral("上班时间")},
        {QStringLiteral("迟到上班"), "C_SB", "C_SBSJ", QStringLiteral("迟到上班"), QStringLiteral("上班时间")},
        {QStringLiteral("正常下班"), "Z_XB", "Z_XBSJ", QStringLiteral("正常下班"), QStringLiteral("下班时间")},
        {QStringLiteral("提前下班"), "C_XB", "C_XBSJ", QStringLiteral("提前下班"), QStringLiteral("下班时间")},
        {QStringLiteral("外 出"), "WC", "WCSJ", QStringLiteral("外出"), QStringLiteral("外出时间")},
        {QStringLiteral("返 回"), "FH", "FHSJ", QStringLiteral("返回"), QStringLiteral("返回时间")},
    };
    return list;
}

SignInButtons todaysCheck(Database& db, const QString& employee, QDate today)
{
    Query q = db.query(QStringLiteral("SELECT sum(Z_SB), sum(C_SB), sum(Z_XB), sum(C_XB) FROM yg_qd WHERE YG = ? AND RQ = ?"),
                       {employee, today});
    SignInButtons b;
    if (!q.next()) return b;
    // A sum over no records is empty: no arrival or departure recorded.
    if (q.isNull(0) && q.isNull(1)) return b;
    // Normal and late arrivals count together, so one of either kind switches off both arrival
    // buttons.
    b.arrival = !(q.integer(0) + q.integer(1) > 0);
    if (!(q.isNull(2) && q.isNull(3))) b.departure = !(q.integer(2) + q.integer(3) > 0);
    return b;
}

// Inserts a new row and never updates one, so an employee's day can be spread over several rows;
// that is why todaysCheck() sums the columns.
void record(Database& db, const QString& employee, QDate day, QTime time, const AttendanceEvent& event)
{
    // The column names come from the fixed event table above.
    db.exec(QStringLiteral("INSERT INTO yg_qd (YG, RQ, %1, %2) VALUES (?, ?, 1, ?)").arg(event.column, event.timeColumn),
            {employee, day, time.toString(QStringLiteral("HH:mm:ss"))});
}

QStringList employeeNames(Database& db)
{
    QStringList names;
    Query q = db.query(QStringLiteral("SELECT MC FROM bm_yg ORDER BY rowid"));
    while (q.next()) names << q.text(0);
    return names;
}

}  // namespace Attendance
