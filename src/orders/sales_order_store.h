#pragma once
// SalesOrderStore: the statements of the sales order — load, save in one transaction, delete,
// the new-order defaults and the lists the order form offers.

#include "orders/sales_order_header.h"

#include <QList>
#include <QStringList>
#include <optional>

class Database;
class RowSet;

struct PackageItem {
    QString productCode;  // bm_tx.BM
    Decimal quantity;     // bm_tx.SL
};

class SalesOrderStore {
public:
    explicit SalesOrderStore(Database& db) : db_(db) {}

    // The stored header of `id`, or nullopt. Throws DbError.
    std::optional<SalesOrderHeader> loadHeader(const QString& id) const;
    // Opens `lines` (held mode) on the xsd_mx rows of `id` in their stored order. Throws DbError.
    void openLines(RowSet& lines, const QString& id) const;
    // The stored SH and QX of `id` (empty texts when missing or not stored).
    std::pair<QString, QString> storedFlags(const QString& id) const;

    // Header defaults of a new order from the first bm_gsxx row: date and time now, pickup date
    // QXTS days later (0 when missing), pickup time QXSJ, flags "F", empty name and remark.
    SalesOrderHeader newOrderDefaults(const QString& id, const QDateTime& now) const;

    // Writes the header (update of the stored row, or insert) and then every held change of
    // `lines` in one transaction. On failure everything is rolled back, `lines` keeps its held
    // changes and DbError is thrown. Refused before anything is written when the number is empty
    // or a line carries another number.
    void save(const SalesOrderHeader& header, RowSet& lines);
    // Deletes the header and the lines of `id` in one transaction. Throws DbError, also for an empty `id`.
    void remove(const QString& id);

    // The names of bm_yg in table order (missing names as empty texts).
    QStringList employeeNames() const;
    // The names of bm_txlb in table order.
    QStringList packageNames() const;
    // The items of the first package with that name, in table order; empty when there is none.
    QList<PackageItem> packageItems(const QString& packageName) const;
    // A customer's name and price level name (MC, JG), or nullopt.
    std::optional<std::pair<QString, QString>> findCustomer(const QString& code) const;

private:
    static void requireNumber(const QString& id);
    Database& db_;
};
