#pragma once
// The print calls of every screen: they run the report module's hooks, or say "尚未提供" without them.

#include "report/print_hooks.h"

class TDataModule2;

bool PrintByFormat(QWidget* parent, TDataModule2& dm, const QString& code, PrintMode mode,
                   const QList<ReportSource>& sources);
void ShowFormatSetup(QWidget* parent, TDataModule2& dm, const QString& code, bool modal,
                     const QList<ReportSource>& sources);
void PrintAsTable(QWidget* parent, TDataModule2& dm, RowSet& rows, const TablePrintOptions& options);
