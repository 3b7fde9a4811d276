#pragma once
// PrintHooks: template printing, format set-up and table printing as the report module provides them.

#include <QList>
#include <QString>
#include <functional>

class QWidget;
class RowSet;
class TDataModule2;

// A data set a screen offers to a template: the name templates use ("header", "lines", "rows") and its
// rows (those that pass the row set's filter, in its order).
struct ReportSource {
    QString name;
    RowSet* rows = nullptr;
};

enum class PrintMode { Preview, Direct };

// The arguments of the table print, in the order the list screens name them.
struct TablePrintOptions {
    QString title;
    QString pageHeader;          // none when empty
    QString pageFooter;          // "<text>    第[PAGE#]页", or "第[PAGE#]页" when empty
    int paperCode = 9;           // 9 = A4, 8 = A3
    bool portrait = true;
    int titleAlignment = 0;      // 0 left, 1 centred, other right
    int pageHeaderAlignment = 0;
};

struct PrintHooks {
    // Prints through the template registered under the code; false (message shown) when nothing printed.
    std::function<bool(QWidget* parent, const QString& code, PrintMode mode, const QList<ReportSource>& sources)>
        printByFormat;
    // Opens the print format registry on the code's row.
    std::function<void(QWidget* parent, const QString& code, bool modal, const QList<ReportSource>& sources)>
        showFormatSetup;
    // Prints the row set's visible fields as a ruled table in the preview.
    std::function<void(QWidget* parent, RowSet& rows, const TablePrintOptions& options)> printAsTable;
};
