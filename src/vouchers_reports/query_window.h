#pragma once
// QueryWindow: the frame of the query and report windows — toolbar, criteria bar, grid with footer,
// filter box, export and table print over the rows last read.

#include "db/row_set.h"
#include "report/print_hooks.h"
#include "vouchers_reports/query_criteria.h"
#include "widgets/child_screen.h"

#include <QImage>
#include <functional>
#include <memory>

class DataGrid;
class FilterBox;
class QDateEdit;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

// One grid column of a query window.
struct QueryColumn {
    QueryColumn(const QString& field, const QString& title, int width = 0, const QString& format = {})
        : field(field), title(title), width(width), format(format) {}
    QueryColumn& sum() { footerSum = true; return *this; }
    QueryColumn& footer(const QString& text) { footerText = text; return *this; }
    QueryColumn& shown(std::function<QString(const Value&)> f) { display = std::move(f); return *this; }

    QString field;
    QString title;
    int width = 0;           // pixels; 0 = the grid's default
    QString format;          // display format ("##0.00", "yyyy-MM-dd"); empty = plain
    bool footerSum = false;  // footer: sum over the rows shown
    QString footerText;      // footer: a fixed text
    std::function<QString(const Value&)> display;
};

class QueryWindow : public ChildScreen {
    Q_OBJECT
public:
    QueryWindow(TDataModule2& dm, const QString& caption, QWidget* parent = nullptr);
    ~QueryWindow() override;

    QSize initialSize() const override { return QSize(708, 465); }

    RowSet& rows() const { return *rows_; }
    DataGrid* grid() const { return grid_; }
    FilterBox* filterBox() const { return filter_; }  // null when the window has none
    QDateEdit* fromDate() const { return from_; }
    QDateEdit* toDate() const { return to_; }

    // "导出[&O]": the rows shown, the caption as title, "黑体" 18; before the first run the
    // initial statement is read first.
    void exportRows();
    // The table print of the rows shown: the caption as title, no page header or footer text,
    // portrait, left aligned, tablePicture() below the table. Before the first run the rows are not
    // open: the error box says so.
    void printTable(int paperCode);
    // What the table print shows below the table: the window's chart as shown (none by default).
    virtual QImage tablePicture() const { return {}; }

    // What the rows shown are about: the criteria of the run that read them and the filter text.
    QueryCriteria criteria() const;
    // The same as the data set "query" of the window's template prints.
    ReportSource querySource() const;

Q_SIGNALS:
    // A row was double-clicked (row index among the rows shown).
    void rowDoubleClicked(int row);

protected:
    QPushButton* addButton(const QString& text, const char* objectName, std::function<void()> action);
    QHBoxLayout* toolbar() const { return toolbar_; }
    QHBoxLayout* criteriaBar() const { return criteria_; }
    // Between the grid and the window's bottom edge (a panel of values).
    QVBoxLayout* bottomArea() const { return bottom_; }
    // The two date pickers, both today, after the label (e.g. "开单日期：") and "至".
    void addDateRange(const QString& label);
    // The filter bar "过滤：" over the named columns; it stays in force when the rows are read again.
    void addFilter(const QStringList& columns);
    void setColumns(const QList<QueryColumn>& columns);
    // Editable grid: rows opened with openTable are written in immediate mode.
    void setEditable(bool editable);

    // Shows the columns without rows until the first run; the rows count as not read yet.
    void showEmpty(const std::function<void(RowSet&)>& open);
    // The statement the rows hold before the first run, read by export or template print.
    void setInitialStatement(std::function<void(RowSet&)> open) { initial_ = std::move(open); }
    // The same as a select; an export before the first run then streams it into the file with the
    // window's column labels, and the grid stays as it is.
    void setInitialQuery(const QString& sql, const QList<Value>& params = {},
                         const QHash<QString, ColumnType>& columnTypes = {});
    // Opens the initial statement when nothing was read yet; false (error shown) when it fails.
    bool ensureOpen();
    // Reads new rows with `open`; on success they replace the shown ones (the filter stays),
    // on a database error the error box shows its text and what was shown stays.
    bool replaceRows(const std::function<void(RowSet&)>& open);

    QDate from() const;
    QDate to() const;
    // The window's own conditions and figures of the run shown, for "query".
    virtual QList<QueryValue> queryValues() const { return {}; }

private:
    void applyColumns();
    // Visibility, label and formats of a field from the window's columns.
    void setUpField(Field& field) const;
    void focusMoved(QWidget* now);

    std::unique_ptr<RowSet> rows_;
    DataGrid* grid_;
    FilterBox* filter_ = nullptr;
    QStringList filterColumns_;
    QDateEdit* from_ = nullptr;
    QDateEdit* to_ = nullptr;
    QString dateLabel_;
    QDate ranFrom_, ranTo_;  // the range of the run shown
    QHBoxLayout* toolbar_;
    QHBoxLayout* criteria_;
    QVBoxLayout* filterArea_;
    QVBoxLayout* bottom_;
    QList<QueryColumn> columns_;
    bool editable_ = false;
    bool read_ = false;
    std::function<void(RowSet&)> initial_;
    std::function<void(RowSet&)> initialUnread_;  // holds the initial select without reading it
};
