/*
 * Ties a held row set to one package: choosing turns a name into a code and reopens the items
 * filtered by it, adding stamps that code on the new row, and saving sends the pending rows inside
 * one transaction.
 */
#include "orders/package_contents.h"

#include "db/database.h"
#include "db/decimal.h"
#include "db/row_set.h"

PackageContents::PackageContents(Database& db, RowSet& items) : db_(db), items_(items)
{
    items_.setWriteMode(WriteMode::Held);
    items_.afterAppend = [this](RowSet& rows) {
        if (chosen_ && !code_.isEmpty()) rows.setValue(QStringLiteral("LB"), code_);
    };
}

QStringList PackageContents::packageNames() const
{
    QStringList names;
    Query q = db_.query("SELECT MC FROM bm_txlb ORDER BY rowid");
    while (q.next()) names << q.text(0);
    return names;
}

bool PackageContents::choose(const QString& name)
{
    Query q = db_.query("SELECT BM FROM bm_txlb WHERE MC = ? ORDER BY rowid LIMIT 1", {name});
    if (!q.next()) return false;
    const QString code = q.text(0);
    items_.openTable(QStringLiteral("bm_tx"), QStringLiteral("LB = ?"), QStringLiteral("rowid"), {code});
    // Assigned only after the table has opened, so an exception above leaves the earlier code and
    // flag unchanged.
    code_ = code;
    chosen_ = true;
    return true;
}

bool PackageContents::addProduct(const QString& productCode, const QString& productName)
{
    if (!chosen_ || !items_.isOpen()) return false;
    items_.append();
    items_.setValue(QStringLiteral("BM"), productCode);
    items_.setValue(QStringLiteral("MC"), productName);
    items_.setValue(QStringLiteral("SL"), Decimal(1));
    items_.setValue(QStringLiteral("LB"), code_);
    items_.post();
    return true;
}

void PackageContents::save()
{
    if (!items_.isOpen()) return;  // no package chosen: nothing to write
    Transaction tx(db_);
    items_.applyUpdates();
    tx.commit();
    // Pending changes are let go only after the database commit; an exception before this point
    // skips it.
    items_.commitUpdates();
}
