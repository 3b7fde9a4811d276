/*
 * Makes and checks stored passwords with libsodium, letting the layout of the stored value decide
 * between hash and clear text.
 */
#include "services/password_hash.h"

#include <QRegularExpression>
#include <sodium.h>

namespace PasswordHash {

namespace {
bool ready()
{
    // sodium_init gives 1 when already initialised and -1 on failure; the static keeps the first
    // answer for the whole run.
    static const bool ok = sodium_init() >= 0;
    return ok;
}
}

bool isHashForm(const QString& stored)
{
    // The whole layout must fit, so a clear-text password that merely begins with "$argon2id$" is
    // still compared as text.
    static const QRegularExpression layout(
        R"(^\$argon2id\$v=19\$m=\d{1,10},t=\d{1,10},p=\d{1,3}\$[A-Za-z0-9+/]{16,}\$[A-Za-z0-9+/]{16,}$)");
    return layout.match(stored).hasMatch();
}

QString make(const QString& password)
{
    if (!ready()) return QString();
    char out[crypto_pwhash_STRBYTES];
    const QByteArray pw = password.toUtf8();
    if (crypto_pwhash_str_alg(out, pw.constData(), static_cast<unsigned long long>(pw.size()),
                              crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        return QString();
    // The string carries its own salt and cost parameters, so check() needs nothing else to verify
    // it.
    return QString::fromLatin1(out);
}

bool check(const QString& typed, const QString& stored)
{
    if (isHashForm(stored)) {
        if (!ready()) return false;
        const QByteArray s = stored.toLatin1();
        const QByteArray pw = typed.toUtf8();
        return crypto_pwhash_str_verify(s.constData(), pw.constData(), static_cast<unsigned long long>(pw.size())) == 0;
    }
    return typed == stored;  // null stored value compares as empty
}

}  // namespace PasswordHash
