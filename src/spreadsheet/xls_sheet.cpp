/*
 * Holds a worksheet's cells in memory and turns them into the records of a BIFF sheet. The setters
 * check their arguments and grow the rows as needed; serialiseRows then writes the used rows in
 * blocks, with positions counted from the first block. That lets the blocks be made before the
 * head, and lets sealing move them to the workbook's spool and free the cells. In the stream the
 * order is writeHead, row blocks, writeTail, but the blocks must be ready first because the head
 * indexes them.
 */
#include "spreadsheet/xls_sheet.h"

#include "spreadsheet/biff_stream.h"
#include "spreadsheet/xls_workbook.h"

#include <cmath>

namespace {

constexpr quint16 kRecIndex = 0x020B, kRecDefaultRowHeight = 0x0225,
                  kRecWsBool = 0x0081, kRecDefColWidth = 0x0055, kRecColInfo = 0x007D, kRecDimensions = 0x0200,
                  kRecRow = 0x0208, kRecBlank = 0x0201, kRecNumber = 0x0203, kRecRk = 0x027E,
                  kRecLabelSst = 0x00FD, kRecDbCell = 0x00D7, kRecWindow2 = 0x023E, kRecSelection = 0x001D,
                  kRecMergedCells = 0x00E5;
constexpr int kRowsPerBlock = 32;
// A full record holds 2 + 1026 * 8 = 8210 bytes, within the 8224 that a BIFF8 record may carry.
constexpr int kMergesPerRecord = 1026;
// A 4-byte record header and 16 bytes of data, as written in writeRows. The DBCELL offsets depend
// on it.
constexpr int kRowRecordSize = 20;

QString cellName(int row, int column)
{
    QString letters;
    // Letters are base 26 without a zero, hence the c - 1. Column 27 starts as c = 28, which gives
    // B, then c = 1, which gives A: "AB".
    for (int c = column + 1; c > 0; c = (c - 1) / 26) letters.prepend(QChar('A' + (c - 1) % 26));
    return letters + QString::number(row + 1);
}

// The compact RK form of a number when it holds the value exactly: an integer, or an integer / 100.
bool toRk(double v, quint32& rk)
{
    constexpr double kMin = -536870912.0, kMax = 536870911.0;  // 30-bit signed
    double whole;
    // The range is tested before the cast, which would be undefined for a larger value. The low
    // bits mark the form: 2 for an integer, so 5 becomes 5 * 4 + 2 = 22, and 3 for an integer /
    // 100.
    if (v >= kMin && v <= kMax && std::modf(v, &whole) == 0.0) {
        rk = (quint32(qint32(v)) << 2) | 2;
        return true;
    }
    const double hundred = v * 100.0;
    // 1.5 becomes 150 and is stored as 150 * 4 + 3 = 603. The product may have been rounded to a
    // whole number, so dividing back must give v again, or the value would change in the file.
    if (hundred >= kMin && hundred <= kMax && std::modf(hundred, &whole) == 0.0
        && double(qint32(hundred)) / 100.0 == v) {
        rk = (quint32(qint32(hundred)) << 2) | 3;
        return true;
    }
    return false;
}

}  // namespace

XlsSheet::Row& XlsSheet::row(int r)
{
    // Sealing empties rows_, so without this test a late write would start a new set of rows that
    // is not part of the sealed data.
    if (sealed_) throw XlsError(QStringLiteral("工作表“%1”已经写完，不能再改动。").arg(name_));
    if (r < 0 || r >= kMaxRows)
        throw XlsError(QStringLiteral("第%1行超出了Excel工作表的%2行。").arg(r + 1).arg(kMaxRows));
    // Growing may move the rows, so a reference returned earlier must not be used after this. Rows
    // skipped on the way stay unused and produce no records.
    if (size_t(r) >= rows_.size()) rows_.resize(size_t(r) + 1);
    return rows_[size_t(r)];
}

XlsSheet::Cell& XlsSheet::cell(int r, int column, int format)
{
    if (column < 0 || column >= kMaxColumns)
        throw XlsError(QStringLiteral("第%1列超出了Excel工作表的%2列。").arg(column + 1).arg(kMaxColumns));
    // Column and format are checked before row() is called, so a call rejected for either of them
    // does not grow the sheet.
    if (!book_.hasFormat(format)) throw XlsError(QStringLiteral("单元格格式%1不存在。").arg(format));
    Row& line = row(r);
    // Cells added to fill the gap have Kind::None and are skipped when writing. The caller sets
    // the kind of the returned cell.
    if (size_t(column) >= line.cells.size()) line.cells.resize(size_t(column) + 1);
    Cell& c = line.cells[size_t(column)];
    c.format = quint16(format);
    return c;
}

void XlsSheet::setText(int r, int column, const QString& text, int format)
{
    if (text.size() > kMaxTextLength)
        throw XlsError(QStringLiteral("单元格%1的文字有%2个字符，Excel单元格最多容纳%3个字符。")
                           .arg(cellName(r, column)).arg(text.size()).arg(kMaxTextLength));
    Cell& c = cell(r, column, format);
    c.kind = Kind::Text;
    // The cell keeps just the index of the string in the workbook. It is interned after cell() has
    // accepted the position, so a rejected cell adds no string.
    c.bits[0] = book_.internString(text);
}

void XlsSheet::setNumber(int r, int column, double value, int format)
{
    if (!std::isfinite(value)) throw XlsError(QStringLiteral("单元格%1的数值无效。").arg(cellName(r, column)));
    Cell& c = cell(r, column, format);
    c.kind = Kind::Number;
    c.setNumber(value);
}

void XlsSheet::setBlank(int r, int column, int format)
{
    Cell& c = cell(r, column, format);
    c.kind = Kind::Blank;
}

void XlsSheet::mergeCells(int firstRow, int firstColumn, int lastRow, int lastColumn)
{
    if (firstRow < 0 || firstColumn < 0 || lastRow < firstRow || lastColumn < firstColumn || lastRow >= kMaxRows
        || lastColumn >= kMaxColumns || (firstRow == lastRow && firstColumn == lastColumn))
        throw XlsError(QStringLiteral("合并区域%1:%2无效。")
                           .arg(cellName(firstRow, firstColumn), cellName(lastRow, lastColumn)));
    // Two ranges overlap when both their rows and their columns do. A1:B2 and B2:C3 share B2 and
    // are refused; A1:B1 and C1:D1 share rows but no column and pass.
    for (const Range& m : merges_)
        if (firstRow <= m.r2 && m.r1 <= lastRow && firstColumn <= m.c2 && m.c1 <= lastColumn)
            throw XlsError(QStringLiteral("合并区域%1:%2与已合并的单元格重叠。")
                               .arg(cellName(firstRow, firstColumn), cellName(lastRow, lastColumn)));
    merges_.push_back({firstRow, firstColumn, lastRow, lastColumn});
}

void XlsSheet::setColumnWidth(int column, double characters)
{
    if (column < 0 || column >= kMaxColumns)
        throw XlsError(QStringLiteral("第%1列超出了Excel工作表的%2列。").arg(column + 1).arg(kMaxColumns));
    if (size_t(column) >= columnWidths_.size()) columnWidths_.resize(size_t(column) + 1, 0);
    // Stored in 1/256 of a character: 11 becomes 2816, and the limit of 255 becomes 65280, which
    // still fits 16 bits. A result of 0 counts as not set, and writeHead skips it.
    columnWidths_[size_t(column)] = quint16(std::lround(qBound(0.0, characters, 255.0) * 256));
}

void XlsSheet::setRowHeight(int r, double points)
{
    // A twip is 1/20 point, so 15.6 points become 312. The lower bound of 0.1 gives 2 and keeps a
    // set height apart from 0, which means default.
    row(r).heightTwips = quint16(std::lround(qBound(0.1, points, 409.0) * 20));
}

void XlsSheet::setRowFormat(int r, int format)
{
    if (!book_.hasFormat(format)) throw XlsError(QStringLiteral("单元格格式%1不存在。").arg(format));
    row(r).format = format;
}

void XlsSheet::select(int r, int column)
{
    if (r < 0 || r >= kMaxRows || column < 0 || column >= kMaxColumns)
        throw XlsError(QStringLiteral("选定的单元格超出了Excel工作表。"));
    selectedRow_ = r;
    selectedColumn_ = column;
}

qsizetype XlsSheet::writeRows(BiffStream& out, int firstRow, int lastRow, quint16 defaultRowTwips) const
{
    const qsizetype firstRowPos = out.pos();
    // The ROW records of the whole block come first and the cells follow in a second pass; the
    // offsets in DBCELL rely on this layout. Both rows of the range are included and must exist in
    // rows_.
    for (int r = firstRow; r <= lastRow; ++r) {
        const Row& line = rows_[size_t(r)];
        if (!line.used()) continue;
        int colMic = 0, colMac = 0;
        for (size_t c = 0; c < line.cells.size(); ++c) {
            if (line.cells[c].kind == Kind::None) continue;
            // colMac is still 0 until the first filled cell is met. Cells in columns 2 and 5 give
            // 2 and 6, the end being one past the last; a row without cells gives 0 and 0.
            if (colMac == 0) colMic = int(c);
            colMac = int(c) + 1;
        }
        out.begin(kRecRow);
        out.u16(quint16(r));
        out.u16(quint16(colMic));
        out.u16(quint16(colMac));
        out.u16(line.heightTwips ? line.heightTwips : defaultRowTwips);
        out.u16(0);
        out.u16(0);
        quint32 flags = 0x0100;                   // reserved bit, always set
        if (line.heightTwips) flags |= 0x0040;    // height set by hand
        // The format id goes into the upper 16 bits, and 0x0080 tells that the row has a format of
        // its own.
        if (line.format >= 0) flags |= 0x0080 | (quint32(line.format) << 16);
        else flags |= quint32(XlsWorkbook::kDefaultFormat) << 16;
        out.u32(flags);
        out.end();
    }
    std::vector<qsizetype> cellStarts;
    cellStarts.reserve(size_t(lastRow - firstRow + 1));
    for (int r = firstRow; r <= lastRow; ++r) {
        const Row& line = rows_[size_t(r)];
        if (!line.used()) continue;
        // A used row without cells is entered too, with the position where the next row's cells
        // start, so the list has one entry per ROW record.
        cellStarts.push_back(out.pos());
        for (size_t c = 0; c < line.cells.size(); ++c) {
            const Cell& cell = line.cells[c];
            quint32 rk = 0;
            bool compact = false;
            switch (cell.kind) {
            case Kind::None: continue;
            case Kind::Blank: out.begin(kRecBlank); break;
            case Kind::Text: out.begin(kRecLabelSst); break;
            case Kind::Number:
                // A number that fits the RK form takes 4 bytes instead of 8.
                compact = toRk(cell.number(), rk);
                out.begin(compact ? kRecRk : kRecNumber);
                break;
            }
            out.u16(quint16(r));
            out.u16(quint16(c));
            out.u16(cell.format);
            if (cell.kind == Kind::Text) out.u32(cell.text());
            else if (cell.kind == Kind::Number) {
                if (compact) out.u32(rk);
                else out.f64(cell.number());
            }
            out.end();
        }
    }
    // DBCELL: back to the first ROW record, then from cell start to cell start.
    const qsizetype dbCell = out.pos();
    out.begin(kRecDbCell);
    out.u32(quint32(dbCell - firstRowPos));
    // The first offset counts from the end of the first ROW record. With two rows the cells start
    // at 40, so it is 40 - 20 = 20; if the first row holds one RK cell of 14 bytes, the second
    // offset is 14. A full row has at most 256 * 18 = 4608 bytes, so the offsets fit 16 bits.
    qsizetype previous = firstRowPos + kRowRecordSize;
    for (qsizetype start : cellStarts) {
        out.u16(quint16(start - previous));
        previous = start;
    }
    out.end();
    return dbCell;
}

XlsSheet::RowBlocks XlsSheet::serialiseRows(quint16 defaultRowTwips) const
{
    RowBlocks blocks;
    // Only cells count for the extent. A row with just a height or a format gets a ROW record but
    // does not widen it.
    for (size_t r = 0; r < rows_.size(); ++r)
        for (size_t c = 0; c < rows_[r].cells.size(); ++c) {
            if (rows_[r].cells[c].kind == Kind::None) continue;
            if (blocks.firstCellRow < 0) blocks.firstCellRow = int(r);
            blocks.lastCellRow = int(r);
            blocks.firstColumn = qMin(blocks.firstColumn, int(c));
            blocks.lastColumn = qMax(blocks.lastColumn, int(c));
        }
    std::vector<int> used;
    // Rows come in ascending order, so comparing with the last entry is enough to avoid
    // duplicates. Used rows 0, 5 and 70 give blocks 0 and 2; block 1 is left out.
    for (size_t r = 0; r < rows_.size(); ++r)
        if (rows_[r].used() && (used.empty() || used.back() != int(r) / kRowsPerBlock))
            used.push_back(int(r) / kRowsPerBlock);

    BiffStream out;
    qsizetype cells = 0;
    for (const Row& r : rows_) cells += qsizetype(r.cells.size());
    // An estimate to limit reallocation: RK and text cells take 14 bytes, full numbers 18.
    out.reserve(cells * 14 + qsizetype(rows_.size()) * 24 + qsizetype(used.size()) * 80);
    for (int block : used) {
        // The block is narrowed to its first and last used row. With 40 rows, block 1 starts as 32
        // to 39. Both loops end because a listed block has at least one used row.
        int first = block * kRowsPerBlock;
        int last = qMin(first + kRowsPerBlock, int(rows_.size())) - 1;
        while (!rows_[size_t(first)].used()) ++first;
        while (!rows_[size_t(last)].used()) --last;
        blocks.dbCells.push_back(quint32(writeRows(out, first, last, defaultRowTwips)));
    }
    blocks.size = out.size();
    blocks.bytes = out.take();
    return blocks;
}

const XlsSheet::RowBlocks& XlsSheet::rowBlocks(RowBlocks& scratch, quint16 defaultRowTwips) const
{
    // A sealed sheet returns its stored blocks, whose bytes are empty: the data is found through
    // spoolStart and size, and the height passed in is ignored. Otherwise the result lives in the
    // caller's scratch and is valid as long as that is.
    if (sealed_) return sealedBlocks_;
    scratch = serialiseRows(defaultRowTwips);
    return scratch;
}

void XlsSheet::seal()
{
    if (sealed_) return;
    // The default row height is fixed here, so the workbook's default must be settled before a
    // sheet is sealed.
    RowBlocks blocks = serialiseRows(book_.defaultRowTwips());
    // Spooling comes before any member changes, so if it throws, the sheet still has its rows and
    // is not sealed.
    blocks.spoolStart = book_.spool(blocks.bytes);
    blocks.bytes = QByteArray();
    sealedRows_ = int(rows_.size());
    sealedBlocks_ = std::move(blocks);
    // Swapping with an empty vector releases the memory, which clear() would keep as capacity.
    std::vector<Row>().swap(rows_);
    sealed_ = true;
}

void XlsSheet::writeHead(BiffStream& out, const RowBlocks& blocks, quint16 defaultRowTwips) const
{
    const quint32 rwMic = blocks.firstCellRow < 0 ? 0 : quint32(blocks.firstCellRow);
    const quint32 rwMac = blocks.firstCellRow < 0 ? 0 : quint32(blocks.lastCellRow + 1);

    out.bof(0x0010);

    out.begin(kRecIndex);
    out.u32(0);
    out.u32(rwMic);
    out.u32(rwMac);
    const qsizetype defColWidthSlot = out.pos();
    // This and the zeros below hold places for stream positions not known yet; they are patched as
    // soon as the positions are. There is one slot per row block, so the blocks must be serialised
    // before.
    out.u32(0);
    const qsizetype dbCellSlots = out.pos();
    for (size_t i = 0; i < blocks.dbCells.size(); ++i) out.u32(0);
    out.end();

    out.begin(kRecDefaultRowHeight);
    out.u16(0);
    out.u16(defaultRowTwips);
    out.end();
    out.begin(kRecWsBool);
    out.u16(0x04C1);
    out.end();

    // Has to stay directly before the DEFCOLWIDTH record, whose start it enters in the index.
    out.patch32(defColWidthSlot, quint32(out.pos()));
    out.begin(kRecDefColWidth);
    out.u16(8);
    out.end();
    for (size_t c = 0; c < columnWidths_.size(); ++c) {
        if (!columnWidths_[c]) continue;
        out.begin(kRecColInfo);
        out.u16(quint16(c));
        out.u16(quint16(c));
        out.u16(columnWidths_[c]);
        out.u16(XlsWorkbook::kDefaultFormat);
        out.u16(0x0002);  // width set by the user
        out.u16(0);
        out.end();
    }

    // The ends are one past the last row and column: cells in rows 0 to 9 give 0 and 10. A sheet
    // without cells gives zeros throughout.
    out.begin(kRecDimensions);
    out.u32(rwMic);
    out.u32(rwMac);
    out.u16(blocks.lastColumn < 0 ? 0 : quint16(blocks.firstColumn));
    out.u16(blocks.lastColumn < 0 ? 0 : quint16(blocks.lastColumn + 1));
    out.u16(0);
    out.end();

    // The row blocks must be written right here, with nothing in between. A DBCELL at 120 within
    // blocks starting at 500 is indexed as 620.
    const qsizetype rowsStart = out.pos();
    for (size_t b = 0; b < blocks.dbCells.size(); ++b)
        out.patch32(dbCellSlots + qsizetype(4 * b), quint32(rowsStart + blocks.dbCells[b]));
}

void XlsSheet::writeTail(BiffStream& out, bool active) const
{
    out.begin(kRecWindow2);
    out.u16(active ? 0x06B6 : 0x00B6);  // grid, headers, zeros, outline; selected and shown when active
    out.u16(0);
    out.u16(0);
    out.u16(0x0040);
    out.u16(0);
    out.u16(0);
    out.u16(0);
    out.u16(0);
    out.u16(0);
    out.end();

    out.begin(kRecSelection);
    // The active cell comes first, then a list of one range covering that same cell. Its columns
    // take one byte each, which is enough for 0 to 255.
    out.u8(3);
    out.u16(quint16(selectedRow_));
    out.u16(quint16(selectedColumn_));
    out.u16(0);
    out.u16(1);
    out.u16(quint16(selectedRow_));
    out.u16(quint16(selectedRow_));
    out.u8(quint8(selectedColumn_));
    out.u8(quint8(selectedColumn_));
    out.end();

    // 1030 ranges give two records, of 1026 and 4; without merges no record is written.
    for (size_t i = 0; i < merges_.size(); i += kMergesPerRecord) {
        const size_t n = qMin(merges_.size() - i, size_t(kMergesPerRecord));
        out.begin(kRecMergedCells);
        out.u16(quint16(n));
        for (size_t k = i; k < i + n; ++k) {
            // The record wants both rows before both columns, unlike the order of the fields in
            // Range.
            out.u16(quint16(merges_[k].r1));
            out.u16(quint16(merges_[k].r2));
            out.u16(quint16(merges_[k].c1));
            out.u16(quint16(merges_[k].c2));
        }
        out.end();
    }

    out.eof();
}
