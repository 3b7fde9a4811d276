/*
 * Connects the sales order form and its pickers to the main window. The form receives callbacks
 * instead of picker windows, so a picker is fetched from the main window's kept windows at the
 * moment it is needed.
 */
#include "orders/order_windows.h"

#include "orders/customer_picker.h"
#include "orders/product_picker.h"
#include "orders/sales_order_form.h"
#include "shell/main_window.h"

namespace OrderWindows {

ChildScreen* createSalesOrderForm(TDataModule2& dm, TForm1& main)
{
    auto* form = new TXSD(dm);
    // Both callbacks hold the main window by reference, so it has to outlive the form.
    form->customerPicker = [&main] { return customerPicker(main); };
    form->productPicker = [&main] { return productPicker(main); };
    return form;
}

Tsp* productPicker(TForm1& main)
{
    return qobject_cast<Tsp*>(main.keptWindow(QStringLiteral("商品选择"), [&main] {
        auto* picker = new Tsp(main.dm(), &main);
        QObject::connect(picker, &Tsp::screenSaverRequested, &main, &TForm1::startScreenSaver);
        return picker;
    }));
}

Txzkh* customerPicker(TForm1& main)
{
    return qobject_cast<Txzkh*>(main.keptWindow(QStringLiteral("客户选择"), [&main] { return new Txzkh(main.dm(), &main); }));
}

}  // namespace OrderWindows

TXSD* OpenSalesOrder(TForm1& main, const QString& number)
{
    TXSD* form = main.openScreenAs<TXSD>(OrderWindows::salesOrderEntry());
    if (form) form->showOrder(number);
    return form;
}
