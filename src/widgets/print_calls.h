#pragma once
// The print calls of every screen: they run the report module's hooks, or say "尚未提供" without them.

#include "report/print_hooks.h"

class TDataModule2;

PrintOutcome PrintByFormat(QWidget* parent, TDataModule2& dm, const QString& code, PrintMode mode,
                   const QList<ReportSource>& sources);
// The sets as given, asked for later: a row set gone meanwhile is no longer offered.
ReportSourcesOf HeldSources(const QList<ReportSource>& sources);
// The sets of a window that lives while the registry is open (a modal one, or sets that stay).
void ShowFormatSetup(QWidget* parent, TDataModule2& dm, const QString& code, bool modal,
                     const QList<ReportSource>& sources);
// The sets asked from the window (parent) at every design; none once it is closed.
void ShowFormatSetup(QWidget* parent, TDataModule2& dm, const QString& code, bool modal, const ReportSourcesOf& sources);
void PrintAsTable(QWidget* parent, TDataModule2& dm, RowSet& rows, const TablePrintOptions& options);
