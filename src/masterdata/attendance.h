#pragma once
// Attendance: the six sign-in events of yg_qd, today's check of the buttons and the record written.

#include "db/database.h"

#include <QDate>
#include <QTime>

struct AttendanceEvent {
    QString caption;     // the button: "正常上班" ...
    QString column;      // Z_SB ...
    QString timeColumn;  // Z_SBSJ ...
    QString title;       // the report's column title
    QString timeTitle;
};

// Which buttons the sign-in window enables; going out and coming back are always enabled.
struct SignInButtons {
    bool arrival = true;    // "正常上班", "迟到上班"
    bool departure = true;  // "正常下班", "提前下班"
    bool operator==(const SignInButtons&) const = default;
};

namespace Attendance {

// The six events, in button order: 正常上班, 迟到上班, 正常下班, 提前下班, 外 出, 返 回.
const QList<AttendanceEvent>& events();
// Today's event check for the employee's name (both bound).
SignInButtons todaysCheck(Database& db, const QString& employee, QDate today);
// One record: the event's column 1 and its time as text "HH:mm:ss".
void record(Database& db, const QString& employee, QDate day, QTime time, const AttendanceEvent& event);
// The names of every employee, in table order.
QStringList employeeNames(Database& db);

}  // namespace Attendance
