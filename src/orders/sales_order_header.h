#pragma once
// SalesOrderHeader: the header of one sales order (an xsd_zb row) as the order form holds it.

#include "orders/order_pricing.h"

#include <QDate>
#include <QString>

struct SalesOrderHeader {
    QString id;            // ID, the document number
    QString customerCode;  // KHBM
    QString customerName;  // KHMC
    QString photographer;  // YG
    QDate date;            // RQ
    QString time;          // SJ, "hh:mm:ss"
    QDate pickupDate;      // QXRQ
    QString pickupTime;    // QXSJ, free text
    OrderTotals totals;    // SL, ZCB, ZJE, SS, WF, ML
    QString paid;          // SH as stored: "T", "F", or empty when missing
    QString pickedUp;      // QX as stored
    QString remark;        // BZ

    // The locks follow only an exact "T".
    bool isPaid() const { return paid == QLatin1String("T"); }
    bool isPickedUp() const { return pickedUp == QLatin1String("T"); }
};

// The states of the four confirmation buttons, from the stored flags: a missing flag counts as
// "F", any other value than "F" as set.
struct ConfirmButtons {
    bool confirmPayment = true;    // "收款确认"
    bool withdrawPayment = false;  // "收款反确认"
    bool confirmPickup = false;    // "取相确认"
    bool withdrawPickup = false;   // "取相反确认"

    static ConfirmButtons fromStoredFlags(const QString& sh, const QString& qx)
    {
        const bool paid = !sh.isEmpty() && sh != QLatin1String("F");
        const bool picked = !qx.isEmpty() && qx != QLatin1String("F");
        if (!paid) return {true, false, false, false};
        if (!picked) return {false, true, true, false};
        return {false, false, false, true};
    }
    bool operator==(const ConfirmButtons&) const = default;
};
