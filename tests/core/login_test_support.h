#pragma once
// Helpers of the login and main-window tests: inputs by their label, logins without the dialog.

#include "db/database.h"
#include "services/data_module.h"
#include "services/login_service.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

// The input a label names (its buddy), or null.
template <class T = QLineEdit>
T* inputByLabel(QWidget* root, const QString& label)
{
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->text() == label) return qobject_cast<T*>(l->buddy());
    return nullptr;
}

inline void setStoredPassword(Database& db, const QString& loginName, const Value& stored)
{
    db.exec("UPDATE bm_yg SET MM = ? WHERE DLMC = ?", {stored, loginName});
}

inline void addEmployee(Database& db, const QString& code, const QString& name, const QString& loginName, const Value& stored)
{
    db.exec("INSERT INTO bm_yg (BM, MC, DLMC, MM) VALUES (?, ?, ?, ?)", {code, name, loginName, stored});
}

inline QString storedPassword(Database& db, const QString& code)
{
    return db.scalar("SELECT MM FROM bm_yg WHERE BM = ?", {code}).toText();
}

// Logs in as the dialog would, without showing it; true when accepted.
inline bool logInDirectly(TDataModule2& dm, const QString& name, const QString& password)
{
    LoginService s(dm);
    if (s.attempt(name, password).outcome != LoginService::Outcome::Accepted) return false;
    s.recordSuccess(name, password, true, true);
    return true;
}
