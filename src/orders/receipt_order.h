#pragma once
// ReceiptOrder: what a receipt prints of an order — header, lines in grid order, operator, time.

#include "db/decimal.h"

#include <QDateTime>
#include <QList>
#include <QString>

struct ReceiptLine {
    QString BM;   // product code
    QString MC;   // product name
    Decimal SL;   // quantity
    Decimal DJ;   // unit price
    Decimal JE;   // amount
    QString BZ;   // remark
};

struct ReceiptOrder {
    QString ID;    // order number
    QString KHBM;  // customer code
    QString KHMC;  // customer name
    Decimal ZJE;   // amount due
    Decimal SS;    // amount received
    Decimal WF;    // amount outstanding
    QString QX;    // picked up, "T" or "F"
    QList<ReceiptLine> lines;
    QString operatorCode;  // bm_yg.BM of the logged-in user
    QDateTime now;         // printing time; an invalid one means the current time
};
