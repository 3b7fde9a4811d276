#include "spreadsheet/cov_excel.h"

#include "db/row_set.h"
#include "spreadsheet/xls_workbook.h"

#include <QDate>
#include <memory>
#include <vector>

namespace {

constexpr int kProgressStep = 500;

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

// Characters a number takes under its column's format.
int numberWidth(double v, FieldType type)
{
    switch (type) {
    case FieldType::Decimal: return int(QString::number(v, 'f', 2).size());
    case FieldType::Integer: return int(QString::number(v, 'f', 0).size()) + 1;
    case FieldType::Date:
    case FieldType::DateTime: return 10;
    case FieldType::Text: break;
    }
    return int(QString::number(v, 'g', 15).size());
}

}  // namespace

int TCovExcel::textWidth(const QString& text)
{
    int width = 0;
    for (char32_t c : text.toUcs4()) width += isWide(c) ? 2 : 1;
    return width;
}

double TCovExcel::excelSerial(const QDate& date)
{
    static const QDate kFirst(1900, 1, 1), kLast(9999, 12, 31), kLeapBug(1900, 3, 1), kBase(1899, 12, 30);
    if (!date.isValid() || date < kFirst || date > kLast) return -1;
    // Excel counts a 29 February 1900 that never was.
    return double(kBase.daysTo(date) - (date < kLeapBug ? 1 : 0));
}

bool TCovExcel::ExportDataSet()
{
    if (!DataSet) return true;
    RowSet& rows = *DataSet;
    rows.first();  // posts a pending edit, as leaving the row would

    const QList<int> fields = rows.visibleFields();
    const int n = int(fields.size());
    if (n > XlsSheet::kMaxColumns)
        throw XlsError(QStringLiteral("要导出%1列，Excel工作表最多只有%2列。").arg(n).arg(XlsSheet::kMaxColumns));

    std::unique_ptr<XlsWorkbook> book;
    int labelFormat = 0;
    std::vector<int> dataFormats;
    try {
        book = std::make_unique<XlsWorkbook>();
        XlsCellFormat label;
        label.font = book->defaultFont();
        label.thinBorder = true;
        labelFormat = book->addFormat(label);
        for (int f : fields) {
            XlsCellFormat data = label;
            data.numberFormat = numberFormatOf(rows.field(f).type);
            dataFormats.push_back(book->addFormat(data));
        }
    } catch (...) {
        throw XlsError(QStringLiteral("打开Excel失败！"));
    }

    XlsCellFormat title;
    title.font.name = TitleFont.name;
    title.font.points = TitleFont.points;
    title.hAlign = XlsHAlign::Center;
    title.vAlign = XlsVAlign::Center;
    const int titleFormat = book->addFormat(title);

    const int total = rows.rowCount();
    const int perSheet = XlsSheet::kMaxRows - kHeaderRows;
    const int sheetCount = qMax(1, (total + perSheet - 1) / perSheet);
    std::vector<int> widths(size_t(n), 0);
    for (int i = 0; i < n; ++i) widths[size_t(i)] = textWidth(rows.field(fields[i]).label);

    int done = 0;
    for (int s = 0; s < sheetCount; ++s) {
        XlsSheet& sheet = book->addSheet(QStringLiteral("Sheet%1").arg(s + 1));
        sheet.setText(0, 0, Title, titleFormat);
        for (int i = 1; i < n; ++i) sheet.setBlank(0, i, titleFormat);
        if (n > 1) sheet.mergeCells(0, 0, 0, n - 1);
        sheet.setRowFormat(0, titleFormat);
        sheet.setRowHeight(0, qMax(book->defaultFont().points, TitleFont.points) * 1.3);
        for (int i = 0; i < n; ++i) sheet.setText(1, i, rows.field(fields[i]).label, labelFormat);

        const int end = qMin(total, (s + 1) * perSheet);
        for (int record = s * perSheet; record < end; ++record) {
            const int r = kHeaderRows + record - s * perSheet;
            for (int i = 0; i < n; ++i) {
                const Value v = rows.value(record, fields[i]);
                const FieldType type = rows.field(fields[i]).type;
                const int format = dataFormats[size_t(i)];
                int width = 0;
                if (v.isNull()) {
                    sheet.setBlank(r, i, format);
                } else if (v.isInteger() || v.isDecimal()) {
                    const double x = v.isInteger() ? double(v.toInteger()) : v.toDecimal().toDouble();
                    sheet.setNumber(r, i, x, format);
                    width = numberWidth(x, type);
                } else if ((v.isDate() || v.isDateTime()) && excelSerial(v.toDate()) > 0) {
                    double serial = excelSerial(v.toDate());
                    if (v.isDateTime()) serial += v.toDateTime().time().msecsSinceStartOfDay() / 86400000.0;
                    sheet.setNumber(r, i, serial, format);
                    width = 10;
                } else {
                    const QString text = v.isDate() ? v.toDate().toString(QStringLiteral("yyyy.MM.dd")) : v.toText();
                    sheet.setText(r, i, text, format);
                    width = textWidth(text);
                }
                widths[size_t(i)] = qMax(widths[size_t(i)], width);
            }
            if (++done % kProgressStep == 0 && progress && !progress(done, total)) return false;
        }
    }
    if (progress && !progress(total, total)) return false;

    for (int s = 0; s < sheetCount; ++s) {
        XlsSheet& sheet = book->sheet(s);
        for (int i = 0; i < n; ++i)
            if (widths[size_t(i)] > 0) sheet.setColumnWidth(i, qMin(widths[size_t(i)] + 1, 255));
        sheet.select(0, 0);
    }
    book->save(FileName);
    rows.first();
    return true;
}
