#pragma once
// SalesOrderStore: the statements of the sales order — load, save in one transaction, delete,
// the new-order defaults and the lists the order form offers.

#include "db/database.h"
#include "orders/sales_order_header.h"

#include <QList>
#include <QStringList>
#include <optional>

class Database;
class RowSet;

// A new order's number was stored by another counter since it was shown: nothing was written.
class DocumentNumberTaken : public DbError {
public:
    explicit DocumentNumberTaken(const QString& number)
        : DbError(QStringLiteral("单号“%1”已经存在，不能重复保存").arg(number)), number_(number) {}
    const QString& number() const { return number_; }

private:
    QString number_;
};

struct PackageItem {
    QString productCode;  // bm_tx.BM
    Decimal quantity;     // bm_tx.SL
};

class SalesOrderStore {
public:
    explicit SalesOrderStore(Database& db) : db_(db) {}
    Database& database() const { return db_; }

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
    // `lines` in one transaction, and returns the header as stored. `asRead` is the header as it
    // was read when the order was shown or last saved (nullopt: none was stored). The stored
    // header is locked first and compared with it, and the stored lines with those `lines` read:
    // another counter's change or deletion meanwhile is refused (ConcurrentChangeError), a new
    // order's number stored meanwhile too (DocumentNumberTaken). On failure everything is rolled
    // back, `lines` keeps its held changes and DbError is thrown. Refused before anything is
    // written when the number is empty or a line carries another number.
    SalesOrderHeader save(const SalesOrderHeader& header, RowSet& lines, const std::optional<SalesOrderHeader>& asRead);
    // After a save whose commit failed (on a server its answer may be lost while the order is stored):
    // looks whether the header and the lines then sent are stored as sent. If so the lines take them
    // as stored (later edits stay held) and the header as stored is returned, so that the next save
    // writes over that order instead of storing it a second time; nullopt when that commit did not
    // reach the database or no save is in doubt. Throws DbError when it cannot be told (the doubt stays).
    std::optional<SalesOrderHeader> storedAfterFailedCommit(RowSet& lines);
    void forgetFailedCommit() { sent_.reset(); }
    // Deletes the header and the lines of `id` in one transaction, after the same comparison with
    // `asRead` and `lines` as a save. Throws DbError (ConcurrentChangeError), also for an empty `id`.
    void remove(const QString& id, const std::optional<SalesOrderHeader>& asRead, const RowSet& lines);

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
    // Inside the write transaction: locks the stored header of `id` and refuses to go on when it
    // or the lines are no longer as read.
    void requireAsRead(const QString& id, const std::optional<SalesOrderHeader>& asRead, const RowSet& lines);
    std::optional<SalesOrderHeader> readHeader(const QString& id, bool lock) const;
    Database& db_;
    std::optional<SalesOrderHeader> sent_;  // the header of a save whose commit failed
};
