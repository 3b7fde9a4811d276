#pragma once
// OrderWindows: the sales order form and its two pickers as windows of the main window.

#include <QString>

class ChildScreen;
class TDataModule2;
class TForm1;
class TXSD;
class Tsp;
class Txzkh;

namespace OrderWindows {

// The main window's entry of the form ("照相开单" opens it as well).
inline QString salesOrderEntry() { return QStringLiteral("销售单"); }
// Factory of that entry: the form, using the main window's long-lived pickers.
ChildScreen* createSalesOrderForm(TDataModule2& dm, TForm1& main);
// The long-lived pickers, created hidden on the first request.
Tsp* productPicker(TForm1& main);
Txzkh* customerPicker(TForm1& main);

}  // namespace OrderWindows

// Opening a stored order from another screen: opens the form as the main window does (or brings
// it forward) and writes the number into its number field. Null when the form cannot be opened.
TXSD* OpenSalesOrder(TForm1& main, const QString& number);
