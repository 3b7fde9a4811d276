// The master-data rules' statements on both engines: price generation, the next customer code, attendance.

#include "masterdata/attendance.h"
#include "masterdata/price_generation.h"
#include "orders/customer_code_proposal.h"
#include "support/engine_database.h"

#include <gtest/gtest.h>

// GoogleTest finds this overload by argument-dependent lookup, so it stays in the global namespace
// beside QString; inside the anonymous namespace a failed comparison would not print readable
// text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace {

class EngineMasterData : public EngineDatabaseTest {};
QINGHE_BOTH_ENGINES(EngineMasterData);

// One "code=price" entry per row in insertion order, with NULL spelled out so that a missing price
// cannot pass for zero. The column goes into the SQL text because a column name cannot be bound as
// a parameter.
QStringList prices(Database& db, const QString& column)
{
    QStringList out;
    Query q = db.query(QStringLiteral("SELECT BM, %1 FROM bm_cc ORDER BY rowid").arg(column));
    while (q.next()) out << q.text(0) + '=' + (q.isNull(1) ? QStringLiteral("NULL") : q.decimal(1).toString(3));
    return out;
}

TEST_P(EngineMasterData, PriceGenerationFillsEveryRowOrNone)
{
    // With 0.85: 0.5 gives 0.425 exactly, 12.345 gives 10.49325 and so 10.493, -1.001 gives
    // -0.85085 and so -0.851; NULL stays NULL.
    db.exec("INSERT INTO bm_cc (BM, DJ) VALUES ('01', 0.5), ('02', NULL), ('03', 12.345), ('04', -1.001)");
    EXPECT_EQ(PriceGeneration::generate(db, "SJ2", "0.85"), QString());
    EXPECT_EQ(prices(db, "SJ2"), QStringList({"01=0.425", "02=NULL", "03=10.493", "04=-0.851"}));
    // A factor whose prices do not fit changes nothing.
    EXPECT_EQ(PriceGeneration::generate(db, "SJ2", "100000000000000"),
              QStringLiteral("折扣“100000000000000”太大，生成的售价超出了可以保存的范围"));
    EXPECT_EQ(prices(db, "SJ2"), QStringList({"01=0.425", "02=NULL", "03=10.493", "04=-0.851"}));
}

TEST_P(EngineMasterData, TheNextCustomerCodeFollowsTheGreatestStoredOne)
{
    EXPECT_EQ(CustomerCodeProposal::greatestStoredCode(db), QString());
    // The greatest code goes in first, so taking the last row stored (0040) would fail.
    for (const char* code : {"0041", "0009", "0040"}) db.exec("INSERT INTO bm_kh (BM) VALUES (?)", {code});
    EXPECT_EQ(CustomerCodeProposal::greatestStoredCode(db), "0041");
    EXPECT_EQ(CustomerCodeProposal::after(CustomerCodeProposal::greatestStoredCode(db)), "0042");
}

TEST_P(EngineMasterData, AttendanceRecordsAndTodaysCheck)
{
    // The positions in this list matter: below, recording entry 0 clears the first button and
    // entry 2 the second.
    const QList<AttendanceEvent>& events = Attendance::events();
    const QDate day(2026, 12, 21);
    EXPECT_EQ(Attendance::todaysCheck(db, QStringLiteral("前台"), day), (SignInButtons{true, true}));
    Attendance::record(db, QStringLiteral("前台"), day, QTime(8, 55, 0), events[0]);
    EXPECT_EQ(Attendance::todaysCheck(db, QStringLiteral("前台"), day), (SignInButtons{false, true}));
    EXPECT_EQ(Attendance::todaysCheck(db, QStringLiteral("前台"), day.addDays(1)), (SignInButtons{true, true}));
    Attendance::record(db, QStringLiteral("前台"), day, QTime(18, 1, 0), events[2]);
    EXPECT_EQ(Attendance::todaysCheck(db, QStringLiteral("前台"), day), (SignInButtons{false, false}));
    // Read after the second record, so the evening entry must have left the morning time alone.
    EXPECT_EQ(db.scalar("SELECT Z_SBSJ FROM yg_qd WHERE YG = ? AND RQ = ? AND Z_SB = 1", {QStringLiteral("前台"), day}).toText(),
              "08:55:00");
    EXPECT_EQ(Attendance::employeeNames(db), QStringList({QStringLiteral("管理员"), QStringLiteral("前台")}));
}

}  // namespace
