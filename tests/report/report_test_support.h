#pragma once
// Helpers of the report tests: reading printed PDFs back with poppler's pdftotext and pdfinfo.

#include <QProcess>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace ReportTest {

inline QString runTool(const QString& tool, const QStringList& args)
{
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << tool.toStdString() << " failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Text of one page (1-based), or of all pages when page is 0; laid out as on paper.
inline QString pdfText(const QString& path, int page = 0)
{
    QStringList args = {"-layout", "-enc", "UTF-8"};
    if (page > 0) args << "-f" << QString::number(page) << "-l" << QString::number(page);
    return runTool("pdftotext", args << path << "-");
}

inline int pdfPages(const QString& path)
{
    for (const QString& line : runTool("pdfinfo", {path}).split('\n'))
        if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
    return -1;
}

// Page size in millimetres as pdfinfo reports it (first page).
inline QSizeF pdfPageSize(const QString& path)
{
    for (const QString& line : runTool("pdfinfo", {path}).split('\n')) {
        if (!line.startsWith("Page size:")) continue;
        const QStringList parts = line.mid(10).simplified().split(' ');
        if (parts.size() >= 3) return {parts[0].toDouble() * 25.4 / 72, parts[2].toDouble() * 25.4 / 72};
    }
    return {};
}

// Blanks removed: pdftotext's layout spaces do not matter for a word's presence.
inline QString squeezed(const QString& s)
{
    QString out = s;
    out.remove(' ');
    return out;
}

}  // namespace ReportTest
