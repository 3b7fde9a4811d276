#pragma once
// ExportToExcel: the export buttons' service — asks for a file name and writes the row set as .xls.

#include <QString>

class QWidget;
class RowSet;
class TDataModule2;

// Offers the save dialog with the title as file name and writes the rows that pass the filter.
// `grid` (the screen's grid, optional) does not repaint while the file is written. Cancelling
// writes nothing and shows nothing; a failure is shown in the error box. True when written.
bool ExportToExcel(QWidget* parent, TDataModule2& dm, RowSet& rows, const QString& title,
                   const QString& fontName, int fontSize, QWidget* grid = nullptr);
