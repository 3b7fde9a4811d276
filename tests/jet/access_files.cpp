/*
 * Makes the Access files that the Jet tests read by changing bytes of a fixture held in memory.
 * employees() renames a table and its columns inside one copy, and cutAtPage() and zeroPage()
 * damage bytes in whole pages of kPage. A file that cannot be read or written fails the running
 * test, but the function still returns and the caller goes on.
 */
#include "access_files.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

namespace AccessFiles {

namespace {

constexpr int kPage = 4096;

// Copies the host's byte order without a terminator; the names in the file are little-endian.
QByteArray utf16(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

}  // namespace

QString fixture(const char* name)
{
    return QStringLiteral(QINGHE_JET_FIXTURES "/") + QString::fromLatin1(name);
}

bool present()
{
    return QFile::exists(fixture("node-adodb.mdb")) && QFile::exists(fixture("fruit.mdb"));
}

QByteArray read(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) ADD_FAILURE() << "cannot read " << path.toStdString();
    return f.readAll();
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) ADD_FAILURE() << "cannot write " << path.toStdString();
}

QByteArray employees(const QStringList& columns)
{
    QByteArray b = read(fixture("node-adodb.mdb"));
    // The catalog row names the table (same length, so nothing moves).
    const qsizetype table = b.indexOf(utf16(QStringLiteral("Users")));
    if (table < 0) return {};
    b.replace(table, 10, utf16(QStringLiteral("bm_yg")));
    // The table definition holds the column names one after the other, each after its length in bytes.
    const QStringList own = {"UserId", "UserName", "UserSex", "UserBirthday", "UserMarried"};
    // Steps back over the two length bytes in front of the first name.
    const qsizetype first = b.indexOf(utf16(own[0])) - 2;
    const qsizetype pageStart = first / kPage * kPage;
    QByteArray page = b.mid(pageStart, kPage);
    qsizetype at = first - pageStart;
    QByteArray names;
    for (int i = 0; i < own.size(); ++i) {
        const int length = quint8(page[at]) | (quint8(page[at + 1]) << 8);
        if (page.mid(at + 2, length) != utf16(own[i])) return {};
        // A list shorter than five names leaves the later columns as they are.
        const QByteArray name = utf16(columns.value(i).isEmpty() ? own[i] : columns[i]);
        names += char(name.size() & 0xff);
        names += char(name.size() >> 8);
        names += name;
        at += 2 + length;
    }
    page = page.left(first - pageStart) + names + page.mid(at);
    // Shorter names pull up the rest of the page, so zeros fill its end: BM, DLMC, MC, SR and BZ
    // take 24 bytes instead of 88, which leaves 64 to fill.
    page = page.leftJustified(kPage, '\0', true);
    b.replace(pageStart, kPage, page);
    return b;
}

QByteArray employeesWithLogins() { return employees({"BM", "DLMC", "MC", "SR", "BZ"}); }

QByteArray cutAtPage(const QByteArray& bytes, int pages) { return bytes.left(qsizetype(pages) * kPage); }

QByteArray zeroPage(const QByteArray& bytes, int page)
{
    QByteArray b = bytes;
    b.replace(qsizetype(page) * kPage, kPage, QByteArray(kPage, '\0'));
    return b;
}

}  // namespace AccessFiles
