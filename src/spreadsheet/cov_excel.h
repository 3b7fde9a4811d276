#pragma once
// TCovExcel: writes a row set into an .xls file — merged title row, label row, one row per record.

#include "db/value.h"
#include "spreadsheet/xls_cell_format.h"

#include <QDate>
#include <QString>
#include <functional>

class RowSet;

class TCovExcel {
public:
    // Rows written per sheet besides the title and label rows; later records go on to the next
    // sheet, which repeats the title and the labels.
    static constexpr int kHeaderRows = 2;

    RowSet* DataSet = nullptr;  // nothing is written without one
    QString FileName;
    QString Title;
    XlsFont TitleFont;          // only name and size are used

    // Called every few hundred records with the records written and their total (0 while a set
    // that was not read streams); false stops the export and nothing is written.
    std::function<bool(int done, int total)> progress;

    // Builds and saves the workbook; an existing file is replaced. A set that holds a statement it
    // has not read (not open) is read and written in one pass and stays unread. Throws XlsError ("打开Excel失败！"
    // when the workbook cannot be set up, otherwise the reason) or DbError (a pending edit of the
    // row set that cannot be posted). Returns false when stopped through `progress`.
    bool ExportDataSet();

    // Width of a text in digit widths: East Asian wide characters count double.
    static int textWidth(const QString& text);
    // Characters a number takes under the format of its column's type (as QString::number writes it).
    static int numberWidth(double v, FieldType type);
    // Excel's serial day number (1900 system) of a date; -1 when Excel cannot show it.
    static double excelSerial(const QDate& date);
};
