#pragma once
// PasswordChange: the rule of changing the current operator's own login password.

#include <QString>

class Database;

class PasswordChange {
public:
    enum class Outcome { Changed, WrongOld, EmptyNew, Mismatch, NoSuchOperator };

    // Checks the old password against bm_yg.MM of the row with BM = operatorCode and stores the new
    // one in hash form (a fresh salt each time). Throws DbError; nothing is written unless Changed.
    static Outcome change(Database& db, const QString& operatorCode, const QString& oldPassword,
                          const QString& newPassword, const QString& repeated);
};
