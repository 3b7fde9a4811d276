#pragma once
// PrintHooks: template printing, format set-up and table printing as the report module provides them.

#include "report/memory_data_set.h"

#include <QImage>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <utility>

class QWidget;
class RowSet;
class TDataModule2;

// A data set a screen offers to a template: the name templates use ("header", "lines", "rows") and its
// rows (those that pass the row set's filter, in its order), or values the screen made for the print
// (the criteria of a query, "query"), or a picture a template's picture object names by `pictureName`
// (the window's chart as "chart").
struct ReportSource {
    ReportSource() = default;
    ReportSource(const QString& name, RowSet* rows) : name(name), rows(rows) {}
    ReportSource(const QString& name, std::shared_ptr<const MemoryDataSet> values) : name(name), values(std::move(values)) {}
    ReportSource(const QString& name, QImage picture) : name(name), picture(std::move(picture)) {}

    QString name;
    RowSet* rows = nullptr;
    std::shared_ptr<const MemoryDataSet> values;  // used when rows is null
    QImage picture;                               // used when rows and values are null
};

// The data sets a window offers, asked for at every use (a query run again has new rows).
using ReportSourcesOf = std::function<QList<ReportSource>()>;

enum class PrintMode { Preview, Direct };

// What a template print came to: printed (the preview shown, or sent), stopped (cancelled, declined
// or failed, said), or no template to print with (said; a list may print itself as a table instead).
enum class PrintOutcome { Printed, Stopped, NoTemplate };

// The arguments of the table print, in the order the list screens name them.
struct TablePrintOptions {
    QString title;
    QString pageHeader;          // none when empty
    QString pageFooter;          // "<text>    第[PAGE#]页", or "第[PAGE#]页" when empty
    int paperCode = 9;           // 9 = A4, 8 = A3
    bool portrait = true;
    int titleAlignment = 0;      // 0 left, 1 centred, other right
    int pageHeaderAlignment = 0;
    QImage picture;              // printed below the table when set (a window's chart)
};

struct PrintHooks {
    // Prints through the template registered under the code (a message said when nothing printed).
    std::function<PrintOutcome(QWidget* parent, const QString& code, PrintMode mode, const QList<ReportSource>& sources)>
        printByFormat;
    // Opens the print format registry on the code's row.
    std::function<void(QWidget* parent, const QString& code, bool modal, const ReportSourcesOf& sources)>
        showFormatSetup;
    // Prints the row set's visible fields as a ruled table in the preview.
    std::function<void(QWidget* parent, RowSet& rows, const TablePrintOptions& options)> printAsTable;
};
