/*
 * Replaces an operator's password after checking the old one, with each refusal returned as an
 * outcome before anything is written.
 */
#include "services/password_change.h"

#include "db/database.h"
#include "services/password_hash.h"

PasswordChange::Outcome PasswordChange::change(Database& db, const QString& operatorCode, const QString& oldPassword,
                                               const QString& newPassword, const QString& repeated)
{
    Query q = db.query("SELECT MM FROM bm_yg WHERE BM = ? ORDER BY rowid LIMIT 1", {operatorCode});
    if (!q.next()) return Outcome::NoSuchOperator;
    if (!PasswordHash::check(oldPassword, q.text(0))) return Outcome::WrongOld;
    if (newPassword.isEmpty()) return Outcome::EmptyNew;
    if (newPassword != repeated) return Outcome::Mismatch;
    const QString stored = PasswordHash::make(newPassword);
    // Stops before the update, as an empty value in MM would count as an empty password.
    if (stored.isEmpty()) throw DbError(QStringLiteral("无法生成密码的存储形式，密码未修改"));
    // No row changed means the operator disappeared after the query above.
    if (db.exec("UPDATE bm_yg SET MM = ? WHERE BM = ?", {stored, operatorCode}) == 0) return Outcome::NoSuchOperator;
    return Outcome::Changed;
}
