/*
 * Runs a Python script on an .xls file and hands its JSON output back as Qt objects. read() and
 * stream() only build the arguments; run() starts the process and turns a timeout, a bad exit
 * code, unusable output or a warning into a failure of the current test. cell() searches a sheet
 * already read and starts no process.
 */
#include "xls_reader.h"

#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

QJsonObject run(const QStringList& args)
{
    QProcess p;
    // The system interpreter: its python3-xlrd is the reader, not a version manager's python.
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral(XLS_READER_SCRIPT)} + args);
    // Also false when the interpreter cannot be started. On a timeout after 300 seconds, p is
    // destroyed on return and kills the process.
    if (!p.waitForFinished(300000)) {
        ADD_FAILURE() << "xlrd reader did not finish";
        return {};
    }
    const QByteArray out = p.readAllStandardOutput();
    if (p.exitCode() != 0) {
        ADD_FAILURE() << "xlrd reader failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(out, &error);
    if (!doc.isObject()) ADD_FAILURE() << "xlrd reader output: " << error.errorString().toStdString();
    const QJsonObject result = doc.object();
    // A missing "warnings" key also reads as an empty string and passes.
    EXPECT_EQ(result.value("warnings").toString(), QString()) << "xlrd warnings";
    return result;
}

}  // namespace

namespace XlsReader {

QJsonObject read(const QString& path, int head, int tail)
{
    QStringList args{path};
    // Zero is passed on as a real limit; only a negative value leaves the option out.
    if (head >= 0) args << "--head" << QString::number(head);
    if (tail >= 0) args << "--tail" << QString::number(tail);
    return run(args);
}

QJsonObject stream(const QString& path) { return run({path, QStringLiteral("--stream")}); }

QJsonObject cell(const QJsonObject& sheet, int r, int c)
{
    const QJsonArray rows = sheet.value("rows").toArray();
    // All rows dumped: row r is at index r.
    if (r < rows.size() && rows.at(r).toObject().value("row").toInt() == r)
        return rows.at(r).toObject().value("cells").toArray().at(c).toObject();
    // With a limited dump the index in the array no longer equals the row number, so the row is
    // searched by its own number.
    for (const QJsonValue& row : rows)
        if (row.toObject().value("row").toInt() == r) return row.toObject().value("cells").toArray().at(c).toObject();
    return {};
}

}  // namespace XlsReader
