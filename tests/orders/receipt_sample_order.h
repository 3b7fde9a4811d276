#pragma once
// The order the receipt tests print: two-character customer, three lines (one with a remark, one free).
#include "orders/receipt_order.h"

inline ReceiptOrder sampleReceiptOrder()
{
    ReceiptOrder o;
    o.ID = "2024111800001";
    o.KHBM = "001";
    o.KHMC = "张三";
    o.ZJE = Decimal::of("468.78");
    o.SS = Decimal::of("400");
    o.WF = Decimal::of("68.78");
    o.QX = "F";
    o.operatorCode = "007";
    o.now = QDateTime(QDate(2024, 11, 18), QTime(14, 5, 9));
    o.lines = {{"A001", "十寸水晶相框", Decimal::of("2"), Decimal::of("6.25"), Decimal::of("12.5"), "加急"},
               {"A002", "证件照", Decimal::of("1.5"), Decimal::of("304.52"), Decimal::of("456.78"), ""},
               {"A003", "相册", Decimal::of("1"), Decimal::of("0"), Decimal::of("0"), ""}};
    return o;
}
