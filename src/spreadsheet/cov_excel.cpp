/*
 * Exports a row set as an .xls workbook, one record at a time. Records come either from a single
 * streaming pass or from a loop over rows already held, and both feed the same writer: fields are
 * set once, records follow, then the widths are applied and the workbook is saved. The writer
 * seals a full sheet before it opens the next, so the cells of one sheet at a time stay in memory.
 * Column widths are gathered over the whole run, which is why they are set last.
 */
#include "spreadsheet/cov_excel.h"

#include "db/row_set.h"
#include "spreadsheet/xls_workbook.h"

#include <QDate>
#include <QFileInfo>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kProgressStep = 500;

// Takes whole code points, so a character beyond the 16-bit range is judged once and not as two
// surrogates.
bool isWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3)
        || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60)
        || (c >= 0xFFE0 && c <= 0xFFE6) || c >= 0x20000;
}

// Cell format of a field's data cells, by field type.
QString numberFormatOf(FieldType type)
{
    switch (type) {
    case FieldType::Date:
    case FieldType::DateTime: return QStringLiteral("yyyy.mm.dd");
    case FieldType::Decimal: return QStringLiteral("0.00");
    case FieldType::Integer: return QStringLiteral("0_ ");
    case FieldType::Text: break;
    }
    return QStringLiteral("@");
}

// Decimal digits of a whole number below 1e15.
int digits(double whole)
{
    int n = 1;
    // Each power of ten reached adds a digit: 999 passes 10 and 100 and gives 3, while 0 gives 1.
    for (double limit = 10; whole >= limit && n < 16; limit *= 10) ++n;
    return n;
}

}  // namespace

int TCovExcel::textWidth(const QString& text)
{
    int width = 0;
    for (char32_t c : text.toUcs4()) width += isWide(c) ? 2 : 1;
    return width;
}

int TCovExcel::numberWidth(double v, FieldType type)
{
    // Counted without writing it where rounding cannot carry into the whole part (or give "-0").
    const double a = std::fabs(v);
    // In a Decimal column 12.5 counts as 2 digits plus 3 for ".50", giving 5. 9.999 has a fraction
    // above 0.99 and goes on to QString::number, because it rounds to "10.00" and the shortcut
    // would give 4.
    if (std::isfinite(v) && a < 1e15 && !(std::signbit(v) && a < 1)) {
        const double whole = std::floor(a), fraction = a - whole;
        const int sign = v < 0 ? 1 : 0;
        if (type == FieldType::Decimal && fraction < 0.99) return sign + digits(whole) + 3;
        // The extra 1 is for the space that "0_ " leaves after the number, so 7 takes 2.
        if (type == FieldType::Integer && fraction == 0) return sign + digits(whole) + 1;
    }
    switch (type) {
    case FieldType::Decimal: return int(QString::number(v, 'f', 2).size());
    case FieldType::Integer: return int(QString::number(v, 'f', 0).size()) + 1;
    case FieldType::Date:
    case FieldType::DateTime: return 10;
    case FieldType::Text: break;
    }
    return int(QString::number(v, 'g', 15).size());
}

double TCovExcel::excelSerial(const QDate& date)
{
    // 1 January 1900 lies 2 days after the base and gives 2 - 1 = 1. 28 February gives 59 and 1
    // March 61, which leaves 60 unused. Valid results start at 1, so a caller can test for > 0.
    static const QDate kFirst(1900, 1, 1), kLast(9999, 12, 31), kLeapBug(1900, 3, 1), kBase(1899, 12, 30);
    if (!date.isValid() || date < kFirst || date > kLast) return -1;
    // Excel counts a 29 February 1900 that never was.
    return double(kBase.daysTo(date) - (date < kLeapBug ? 1 : 0));
}

namespace {

// Fills the workbook row by row: sheets are added as the records come, each with the title and labels.
class SheetWriter {
public:
    SheetWriter(XlsWorkbook& book, const QString& title, const XlsFont& titleFont) : book_(book), title_(title)
    {
        XlsCellFormat label;
        label.font = book.defaultFont();
        label.thinBorder = true;
        labelFormat_ = book.addFormat(label);
        XlsCellFormat t;
        t.font.name = titleFont.name;
        t.font.points = titleFont.points;
        t.hAlign = XlsHAlign::Center;
        t.vAlign = XlsVAlign::Center;
        titleFormat_ = book.addFormat(t);
        // The title row is 1.3 times as high as the larger font: a 20-point title with a 12-point
        // default gives 26 points.
        titlePoints_ = qMax(book.defaultFont().points, titleFont.points) * 1.3;
    }

    // The visible fields, in order.
    void setFields(const std::vector<const Field*>& fields)
    {
        const int n = int(fields.size());
        if (n > XlsSheet::kMaxColumns)
            throw XlsError(QStringLiteral("要导出%1列，Excel工作表最多只有%2列。").arg(n).arg(XlsSheet::kMaxColumns));
        // Only pointers are kept, so the caller's fields must stay in place until the last record
        // is written. Call this once: formats, labels and widths are appended, and a second call
        // would put them out of step with fields_.
        fields_ = fields;
        for (const Field* f : fields_) {
            XlsCellFormat data;
            data.font = book_.defaultFont();
            data.thinBorder = true;
            data.numberFormat = numberFormatOf(f->type);
            formats_.push_back(book_.addFormat(data));
            labels_ << f->label;
            widths_.push_back(TCovExcel::textWidth(f->label));
        }
    }

    // One record; `valueOf(i)` gives the value of the i-th visible field.
    template <typename ValueOf> void addRecord(const ValueOf& valueOf)
    {
        // Records start at row 2, so a sheet takes 65534 of them and the next record opens another
        // sheet.
        if (!sheet_ || row_ == XlsSheet::kMaxRows) startSheet();
        for (int i = 0; i < int(fields_.size()); ++i) writeCell(i, valueOf(i));
        ++row_;
    }

    void finish()
    {
        if (!sheet_) startSheet();  // no records: the title and the labels
        sheet_->seal();
        for (int s = 0; s < book_.sheetCount(); ++s) {
            XlsSheet& sheet = book_.sheet(s);
            // widths_ now covers the records of all sheets, so each sheet gets the same columns;
            // sealed sheets still accept widths. A width of 10 is set as 11. A column with an
            // empty label and nothing but nulls has width 0 and keeps the default.
            for (int i = 0; i < int(fields_.size()); ++i)
                if (widths_[size_t(i)] > 0) sheet.setColumnWidth(i, qMin(widths_[size_t(i)] + 1, 255));
            sheet.select(0, 0);
        }
    }

private:
    void startSheet()
    {
        const int n = int(fields_.size());
        if (sheet_) sheet_->seal();  // a full sheet is written away and freed
        sheet_ = &book_.addSheet(QStringLiteral("Sheet%1").arg(book_.sheetCount() + 1));
        sheet_->setText(0, 0, title_, titleFormat_);
        for (int i = 1; i < n; ++i) sheet_->setBlank(0, i, titleFormat_);
        // A single column is left unmerged, since mergeCells rejects a range of one cell.
        if (n > 1) sheet_->mergeCells(0, 0, 0, n - 1);
        sheet_->setRowFormat(0, titleFormat_);
        sheet_->setRowHeight(0, titlePoints_);
        for (int i = 0; i < n; ++i) sheet_->setText(1, i, labels_[i], labelFormat_);
        row_ = TCovExcel::kHeaderRows;
    }

    // The value's own type picks the kind of cell, while the column's type picks the format. A
    // text in a Decimal column is therefore still stored as text.
    void writeCell(int i, const Value& v)
    {
        const FieldType type = fields_[size_t(i)]->type;
        const int format = formats_[size_t(i)];
        int width = 0;
        // The blank keeps the cell's border, and width 0 leaves the column as wide as it was.
        if (v.isNull()) {
            sheet_->setBlank(row_, i, format);
        } else if (v.isInteger() || v.isDecimal()) {
            const double x = v.isInteger() ? double(v.toInteger()) : v.toDecimal().toDouble();
            sheet_->setNumber(row_, i, x, format);
            width = TCovExcel::numberWidth(x, type);
        } else if ((v.isDate() || v.isDateTime()) && TCovExcel::excelSerial(v.toDate()) > 0) {
            double serial = TCovExcel::excelSerial(v.toDate());
            // The time of day becomes a fraction of a day: 18:00 adds 64800000 / 86400000 = 0.75.
            if (v.isDateTime()) serial += v.toDateTime().time().msecsSinceStartOfDay() / 86400000.0;
            sheet_->setNumber(row_, i, serial, format);
            width = 10;
        } else {
            const QString text = v.isDate() ? v.toDate().toString(QStringLiteral("yyyy.MM.dd")) : v.toText();
            sheet_->setText(row_, i, text, format);
            width = TCovExcel::textWidth(text);
        }
        widths_[size_t(i)] = qMax(widths_[size_t(i)], width);
    }

    XlsWorkbook& book_;
    QString title_;
    int labelFormat_ = 0, titleFormat_ = 0;
    double titlePoints_ = 0;
    std::vector<const Field*> fields_;
    QStringList labels_;
    std::vector<int> formats_;
    std::vector<int> widths_;
    XlsSheet* sheet_ = nullptr;
    int row_ = 0;
};

}  // namespace

bool TCovExcel::ExportDataSet()
{
    if (!DataSet) return true;
    RowSet& rows = *DataSet;
    // A set holding a statement it has not read is read and written in one pass, never held.
    const bool streamed = !rows.isOpen() && rows.hasStatement();
    if (!streamed) rows.first();  // posts a pending edit, as leaving the row would

    std::unique_ptr<XlsWorkbook> book;
    std::unique_ptr<SheetWriter> writer;
    // Whatever goes wrong during setup is reported with this one message; errors raised later pass
    // through unchanged.
    try {
        book = std::make_unique<XlsWorkbook>();
        book->setSpoolFolder(QFileInfo(FileName).absolutePath());
        writer = std::make_unique<SheetWriter>(*book, Title, TitleFont);
    } catch (...) {
        throw XlsError(QStringLiteral("打开Excel失败！"));
    }

    bool stopped = false;
    if (streamed) {
        std::vector<Field> fields;
        std::vector<int> shown;
        int done = 0;
        rows.streamRows(
            [&](const std::vector<Field>& f) {
                // The writer keeps pointers to the fields, so they are copied into a vector that
                // outlives this callback.
                fields = f;
                std::vector<const Field*> visible;
                for (int i = 0; i < int(fields.size()); ++i)
                    if (fields[size_t(i)].visible) {
                        // Maps visible columns to field indexes: with the second of three fields
                        // hidden, shown is {0, 2} and column 1 reads value 2.
                        shown.push_back(i);
                        visible.push_back(&fields[size_t(i)]);
                    }
                writer->setFields(visible);
            },
            [&](const PackedRow& row) {
                writer->addRecord([&](int i) { return row.value(shown[size_t(i)]); });
                if (++done % kProgressStep == 0 && progress && !progress(done, 0)) {
                    // Returning false ends the read, and the flag keeps the code below from saving
                    // a partial workbook.
                    stopped = true;
                    return false;
                }
                return true;
            });
        // After a stop, progress is not called again. Otherwise this last call can still cancel,
        // because the save comes after it.
        if (stopped || (progress && !progress(done, done))) return false;
        writer->finish();
        book->save(FileName);
        return true;
    }

    const QList<int> fields = rows.visibleFields();
    std::vector<const Field*> visible;
    for (int f : fields) visible.push_back(&rows.field(f));
    writer->setFields(visible);
    const int total = rows.rowCount();
    for (int record = 0; record < total; ++record) {
        writer->addRecord([&](int i) { return rows.value(record, fields[i]); });
        if ((record + 1) % kProgressStep == 0 && progress && !progress(record + 1, total)) return false;
    }
    // With 1000 records progress is called at 500, at 1000 and once more here, where false still
    // prevents the save.
    if (progress && !progress(total, total)) return false;
    writer->finish();
    book->save(FileName);
    rows.first();
    return true;
}
