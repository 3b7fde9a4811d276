#pragma once
// ReportExpression: evaluates the "[...]" placeholders of a text against the data sets of a report.

#include "report/report_data_set.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

namespace ReportExpression {

inline constexpr int kMaxLength = 1000;  // characters of one expression
inline constexpr int kMaxDepth = 32;     // nesting of parentheses and calls

struct Context {
    ReportDataSets dataSets;
    QString masterDataSet;        // the set aggregates run over when their argument names none
    QHash<QString, int> rows;     // current row per data set (lower-case name); missing = 0
    int page = 1;                 // [PAGE#]
    int totalPages = 1;           // [TOTALPAGES]
    int line = 1;                 // [LINE#]: number of the master row
    // Rows of the master set its aggregates run over: a group band's rows [groupFrom, groupTo);
    // groupTo < 0 means all rows.
    int groupFrom = 0, groupTo = -1;
    // Master rows printed so far [0, printed), the first of them on this page pageFrom: PAGESUM runs
    // over [pageFrom, printed), RUNSUM over [0, printed); printed < 0 means all rows.
    int pageFrom = 0, printed = -1;
    QDateTime now = QDateTime::currentDateTime();  // [DATE], [TIME]
};

// The value of one expression (without brackets and format); unknown names and faults give null.
Value evaluate(const QString& expression, const Context& ctx, QString* error = nullptr);
// The text with every "[expression]" or "[expression:format]" replaced by its display text.
QString expand(const QString& text, const Context& ctx);
// Names in the text's expressions that no data set or built-in knows ("header.XYZ", "FOO"),
// and (unless told otherwise) expressions that do not parse.
QStringList unknownNames(const QString& text, const ReportDataSets& sets, bool withUnparsed = true);
// True when the text uses [TOTALPAGES].
bool usesTotalPages(const QString& text);

}  // namespace ReportExpression

namespace ReportExpression {

// While one lives, aggregates (SUM ...) are computed once per text and kept: the preparer holds one
// so that a SUM in a band printed for each of 10,000 rows does not read the rows 10,000 times.
class AggregateCache {
public:
    AggregateCache();
    ~AggregateCache();
    AggregateCache(const AggregateCache&) = delete;
    AggregateCache& operator=(const AggregateCache&) = delete;

private:
    QHash<QString, Value> values_;
    QHash<QString, Value>* previous_;
};

}  // namespace ReportExpression
