#pragma once
// XlsSheet: one worksheet of an XlsWorkbook — cells, merged ranges, column widths, row heights.

#include <QByteArray>
#include <QString>
#include <cstring>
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
    int rowCount() const { return sealed_ ? sealedRows_ : int(rows_.size()); }

    // Writes the rows and cells away (to the workbook's spool file) and frees them; cells and rows can
    // no longer be set (XlsError), column widths, merges and the selection still can. For long sheets.
    void seal();
    bool isSealed() const { return sealed_; }

private:
    friend class XlsWorkbook;
    XlsSheet(XlsWorkbook& book, const QString& name) : book_(book), name_(name) {}

    enum class Kind : quint8 { None, Blank, Number, Text };
    // 12 bytes: the number is kept in two words so the cell needs no 8-byte alignment.
    struct Cell {
        Kind kind = Kind::None;
        quint16 format = 0;
        quint32 bits[2] = {0, 0};
        double number() const { double v; std::memcpy(&v, bits, sizeof v); return v; }
        void setNumber(double v) { std::memcpy(bits, &v, sizeof v); }
        quint32 text() const { return bits[0]; }
    };
    struct Row {
        std::vector<Cell> cells;
        quint16 heightTwips = 0;  // 0: default height
        int format = -1;          // -1: none
        bool used() const { return !cells.empty() || heightTwips || format >= 0; }
    };
    struct Range { int r1, c1, r2, c2; };

    // The serialised row blocks, which do not depend on where they stand in the stream.
    struct RowBlocks {
        QByteArray bytes;                  // held here until sealed
        qint64 spoolStart = -1;            // where they lie in the workbook's spool file once sealed
        qint64 size = 0;
        std::vector<quint32> dbCells;      // DBCELL positions from the first block's start
        int firstCellRow = -1, lastCellRow = -1, firstColumn = kMaxColumns, lastColumn = -1;
    };

    Cell& cell(int row, int column, int format);
    Row& row(int row);
    RowBlocks serialiseRows(quint16 defaultRowTwips) const;
    const RowBlocks& rowBlocks(RowBlocks& scratch, quint16 defaultRowTwips) const;
    // Records before the row blocks (which start at out.pos() afterwards) and after them.
    void writeHead(BiffStream& out, const RowBlocks& blocks, quint16 defaultRowTwips) const;
    void writeTail(BiffStream& out, bool active) const;
    // Writes ROW records, cells and the DBCELL of one row block; returns the DBCELL's position.
    qsizetype writeRows(BiffStream& out, int firstRow, int lastRow, quint16 defaultRowTwips) const;

    XlsWorkbook& book_;
    QString name_;
    std::vector<Row> rows_;
    std::vector<quint16> columnWidths_;  // 1/256 characters; 0: default
    std::vector<Range> merges_;
    int selectedRow_ = 0, selectedColumn_ = 0;
    bool sealed_ = false;
    int sealedRows_ = 0;
    RowBlocks sealedBlocks_;
};
