#pragma once
// XlsSheet: one worksheet of an XlsWorkbook — cells, merged ranges, column widths, row heights.

#include <QString>
#include <vector>

class BiffStream;
class XlsWorkbook;

class XlsSheet {
public:
    static constexpr int kMaxRows = 65536;
    static constexpr int kMaxColumns = 256;
    static constexpr int kMaxTextLength = 32767;

    const QString& name() const { return name_; }

    // Rows and columns count from 0. `format` is an id from XlsWorkbook::addFormat.
    // Out-of-range cells, unknown formats and texts over kMaxTextLength throw XlsError.
    void setText(int row, int column, const QString& text, int format);
    void setNumber(int row, int column, double value, int format);
    // An empty cell that still shows its format (borders).
    void setBlank(int row, int column, int format);
    // Merges a rectangle of at least two cells; overlapping ranges throw XlsError.
    void mergeCells(int firstRow, int firstColumn, int lastRow, int lastColumn);
    // Width in characters of the default font's digit "0" (0..255).
    void setColumnWidth(int column, double characters);
    void setRowHeight(int row, double points);
    // Format of the row's empty cells.
    void setRowFormat(int row, int format);
    // Active cell and selection (A1 unless set).
    void select(int row, int column);

    // One more than the last row that holds anything.
    int rowCount() const { return int(rows_.size()); }

private:
    friend class XlsWorkbook;
    XlsSheet(XlsWorkbook& book, const QString& name) : book_(book), name_(name) {}

    enum class Kind : quint8 { None, Blank, Number, Text };
    struct Cell {
        Kind kind = Kind::None;
        quint16 format = 0;
        union { double number; quint32 text; };
        Cell() : number(0) {}
    };
    struct Row {
        std::vector<Cell> cells;
        quint16 heightTwips = 0;  // 0: default height
        int format = -1;          // -1: none
        bool used() const { return !cells.empty() || heightTwips || format >= 0; }
    };
    struct Range { int r1, c1, r2, c2; };

    Cell& cell(int row, int column, int format);
    Row& row(int row);
    void write(BiffStream& out, bool active, quint16 defaultRowTwips) const;
    // Writes ROW records, cells and the DBCELL of one row block; returns the DBCELL's position.
    qsizetype writeRows(BiffStream& out, int firstRow, int lastRow, quint16 defaultRowTwips) const;

    XlsWorkbook& book_;
    QString name_;
    std::vector<Row> rows_;
    std::vector<quint16> columnWidths_;  // 1/256 characters; 0: default
    std::vector<Range> merges_;
    int selectedRow_ = 0, selectedColumn_ = 0;
};
