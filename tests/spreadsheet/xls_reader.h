#pragma once
// XlsReader: reads an .xls file back through xlrd (Debian's python3-xlrd) for the tests.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace XlsReader {

// The workbook as read_xls.py dumps it; head/tail limit the rows dumped per sheet (-1: all).
// Fails the current test (and returns an empty object) when the reader reports an error.
QJsonObject read(const QString& path, int head = -1, int tail = -1);
// Size and SHA-256 of the file's "Workbook" stream as the reader's compound-document code sees it.
QJsonObject stream(const QString& path);

// Cell c of the dumped row with index r of a sheet (an empty object when absent).
QJsonObject cell(const QJsonObject& sheet, int r, int c);

}  // namespace XlsReader
