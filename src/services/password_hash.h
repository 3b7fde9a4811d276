#pragma once
// PasswordHash: the stored form of login passwords (Argon2id string, or clear text of earlier versions).

#include <QString>

namespace PasswordHash {
// True when the value has the complete layout of the hash form ("$argon2id$v=19$m=…,t=…,p=…$salt$hash").
bool isHashForm(const QString& stored);
// A fresh hash-form value with a new random salt.
QString make(const QString& password);
// Hash form: hash and compare; anything else: exact comparison. A null stored value is the empty password.
bool check(const QString& typed, const QString& stored);
}
