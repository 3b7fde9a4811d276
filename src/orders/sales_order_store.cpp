/*
 * Moves a sales order between the tables xsd_zb (header) and xsd_mx (lines) and the objects the
 * form holds. A header once read comes back as asRead on save or remove; inside the transaction
 * the row is read again under lock and compared with it, so a change made meanwhile by another
 * counter stops the write. Save then writes header and lines together and returns the header as
 * re-read, which serves as the next asRead. From just before the commit until its outcome is
 * known, sent_ keeps that header so that storedAfterFailedCommit can look for it.
 */
#include "orders/sales_order_store.h"

#include "db/concurrent_change.h"
#include "db/row_set.h"
#include "db/sql_dialect.h"

namespace {

// The order matters: headerValues fills these columns by position and readHeader reads them by
// index, 0 for ID up to 16 for BZ. A new column must also go into the UPDATE and the INSERT
// placeholders in save, and into sameHeader.
const char* const kHeaderColumns = "ID, KHBM, KHMC, YG, RQ, SJ, QXRQ, QXSJ, SL, ZCB, ZJE, SS, WF, ML, SH, QX, BZ";

// Empty texts are written as null. The quantity is rounded to whole units and the amounts to two
// places, so 12.344 due is stored as 12.34.
QList<Value> headerValues(const SalesOrderHeader& h)
{
    const OrderTotals& t = h.totals;
    auto text = [](const QString& s) { return s.isEmpty() ? Value() : Value(s); };
    return {text(h.id), text(h.customerCode), text(h.customerName), text(h.photographer), Value(h.date), text(h.time),
            Value(h.pickupDate), text(h.pickupTime), t.quantity.rounded(0), t.cost.rounded(2), t.amountDue.rounded(2),
            t.received.rounded(2), t.outstanding.rounded(2), t.margin.rounded(2), text(h.paid), text(h.pickedUp),
            text(h.remark)};
}

// One differing field is enough to count as a change by another counter. Both sides should come
// from readHeader, since an unrounded amount taken from the form would not equal its stored value.
bool sameHeader(const SalesOrderHeader& a, const SalesOrderHeader& b)
{
    const OrderTotals &s = a.totals, &t = b.totals;
    return a.id == b.id && a.customerCode == b.customerCode && a.customerName == b.customerName &&
           a.photographer == b.photographer && a.date == b.date && a.time == b.time && a.pickupDate == b.pickupDate &&
           a.pickupTime == b.pickupTime && s.amountDue == t.amountDue && s.received == t.received &&
           s.outstanding == t.outstanding && s.cost == t.cost && s.quantity == t.quantity && s.margin == t.margin &&
           a.paid == b.paid && a.pickedUp == b.pickedUp && a.remark == b.remark;
}

}  // namespace

std::optional<SalesOrderHeader> SalesOrderStore::loadHeader(const QString& id) const { return readHeader(id, false); }

std::optional<SalesOrderHeader> SalesOrderStore::readHeader(const QString& id, bool lock) const
{
    // A row lock lasts only as long as its transaction, so callers pass lock = true only with a
    // Transaction open.
    Query q = db_.query(QStringLiteral("SELECT %1 FROM xsd_zb WHERE ID = ? ORDER BY rowid LIMIT 1%2")
                            .arg(QLatin1String(kHeaderColumns), lock ? SqlDialect::lockRows(db_) : QString()),
                        {id});
    if (!q.next()) return std::nullopt;
    SalesOrderHeader h;
    h.id = q.text(0);
    h.customerCode = q.text(1);
    h.customerName = q.text(2);
    h.photographer = q.text(3);
    h.date = q.date(4);
    h.time = q.text(5);
    h.pickupDate = q.date(6);
    h.pickupTime = q.text(7);
    // The initialiser follows the member order of OrderTotals (due, received, outstanding, cost,
    // quantity, margin), not the column order, hence the jumping indexes.
    h.totals = {q.decimal(10), q.decimal(11), q.decimal(12), q.decimal(9), q.decimal(8), q.decimal(13)};
    h.paid = q.text(14);
    h.pickedUp = q.text(15);
    h.remark = q.text(16);
    return h;
}

void SalesOrderStore::openLines(RowSet& lines, const QString& id) const
{
    // Held mode keeps line edits in the RowSet until save applies them within its own transaction.
    lines.setWriteMode(WriteMode::Held);
    lines.openTable(QStringLiteral("xsd_mx"), QStringLiteral("ID = ?"), QStringLiteral("rowid"), {id});
}

std::pair<QString, QString> SalesOrderStore::storedFlags(const QString& id) const
{
    Query q = db_.query("SELECT SH, QX FROM xsd_zb WHERE ID = ? ORDER BY rowid LIMIT 1", {id});
    // Two empty texts, which ConfirmButtons::fromStoredFlags takes as unpaid and not picked up.
    if (!q.next()) return {};
    return {q.text(0), q.text(1)};
}

SalesOrderHeader SalesOrderStore::newOrderDefaults(const QString& id, const QDateTime& now) const
{
    SalesOrderHeader h;
    h.id = id;
    h.date = now.date();
    h.time = now.time().toString(QStringLiteral("HH:mm:ss"));
    h.paid = h.pickedUp = QStringLiteral("F");
    Query q = db_.query("SELECT QXTS, QXSJ FROM bm_gsxx ORDER BY rowid LIMIT 1");
    const bool found = q.next();
    // QXTS 3 on 30 January gives 2 February; a value of 40000 counts as 36500.
    h.pickupDate = h.date.addDays(found ? std::clamp<qint64>(q.integer(0), -36500, 36500) : 0);
    h.pickupTime = found ? q.text(1) : QString();
    return h;
}

void SalesOrderStore::requireNumber(const QString& id)
{
    // Trimming serves this test only: a number of blanks is refused, but any other is used with
    // its blanks as typed.
    if (id.trimmed().isEmpty()) throw DbError(QStringLiteral("请先输入单号或按新增"));
}

void SalesOrderStore::requireAsRead(const QString& id, const std::optional<SalesOrderHeader>& asRead, const RowSet& lines)
{
    // The header row is the order's lock: every save and delete of the order takes it first.
    const std::optional<SalesOrderHeader> now = readHeader(id, true);
    if (asRead && !now)
        throw ConcurrentChangeError(ConcurrentChangeError::Deleted, ConcurrentChangeError::orderDeletedText());
    if (!asRead && now) throw DocumentNumberTaken(id);
    // The two checks above leave both headers set or both empty, so asRead can be dereferenced
    // whenever now is set.
    if (now && !sameHeader(*now, *asRead))
        throw ConcurrentChangeError(ConcurrentChangeError::Changed, ConcurrentChangeError::orderChangedText());
    // An equal header does not prove equal lines: another counter may have swapped a product
    // without altering any total.
    if (!lines.storedRowsAre(QStringLiteral("ID = ?"), {id})) {
        // On a server each statement sees what is committed when it starts: another counter's
        // new order under the number may have been committed just after its header was looked for.
        if (!now && readHeader(id, false)) throw DocumentNumberTaken(id);
        throw ConcurrentChangeError(ConcurrentChangeError::Changed, ConcurrentChangeError::orderChangedText());
    }
}

SalesOrderHeader SalesOrderStore::save(const SalesOrderHeader& header, RowSet& lines, const std::optional<SalesOrderHeader>& asRead)
{
    requireNumber(header.id);
    // No line may be written under another number, or under none.
    for (int r = 0; r < lines.rowCount(); ++r)
        if (lines.value(r, QStringLiteral("ID")).toText() != header.id) throw DbError(QStringLiteral("销售明细的单号与单据不符"));
    QList<Value> values = headerValues(header);
    Transaction tx(db_);
    requireAsRead(header.id, asRead, lines);
    if (asRead) {
        // The 17 header values are followed by the number once more for the WHERE clause.
        db_.exec("UPDATE xsd_zb SET ID = ?, KHBM = ?, KHMC = ?, YG = ?, RQ = ?, SJ = ?, QXRQ = ?, QXSJ = ?, SL = ?, ZCB = ?, "
                 "ZJE = ?, SS = ?, WF = ?, ML = ?, SH = ?, QX = ?, BZ = ? WHERE ID = ?",
                 values + QList<Value>{header.id});
    } else {
        try {
            db_.exec(QStringLiteral("INSERT INTO xsd_zb (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)").arg(kHeaderColumns),
                     values);
        } catch (const DbError& e) {
            // The unique number: another counter's order under it, not committed when it was looked for.
            if (e.isConstraint()) throw DocumentNumberTaken(header.id);
            throw;
        }
    }
    // The lines count as sent but unconfirmed until commitUpdates below, so a failed commit loses
    // none of the held changes.
    lines.applyUpdates();
    // Read back because the stored form can differ from the header passed in, through rounding for
    // instance. Returning the passed header instead could make the next save fail as changed by
    // another counter.
    const std::optional<SalesOrderHeader> stored = readHeader(header.id, false);
    if (!stored) throw DbError(QStringLiteral("销售单没有保存"));
    // Kept until the commit is known to have failed or succeeded.
    sent_ = *stored;
    tx.commit();
    sent_.reset();
    lines.commitUpdates();
    return *stored;
}

std::optional<SalesOrderHeader> SalesOrderStore::storedAfterFailedCommit(RowSet& lines)
{
    // Without a header in doubt and unconfirmed lines there is nothing to decide, and a leftover
    // header is dropped.
    if (!sent_ || !lines.hasUnconfirmedUpdates()) {
        sent_.reset();
        return std::nullopt;
    }
    const SalesOrderHeader sent = *sent_;
    Transaction tx(db_);
    // The commit wrote header and lines together or not at all.
    const std::optional<SalesOrderHeader> now = readHeader(sent.id, true);
    // The lines are compared only when the header matches. Any difference means this order, as
    // sent, is not what the database holds now.
    const bool stored = now && sameHeader(*now, sent) && lines.appliedAreStored(QStringLiteral("ID = ?"), {sent.id});
    // Should this throw, sent_ is still set and the question can be asked again.
    tx.commit();
    sent_.reset();
    if (!stored) return std::nullopt;
    lines.adoptApplied();
    return sent;
}

void SalesOrderStore::remove(const QString& id, const std::optional<SalesOrderHeader>& asRead, const RowSet& lines)
{
    requireNumber(id);
    Transaction tx(db_);
    try {
        requireAsRead(id, asRead, lines);
    } catch (const DocumentNumberTaken&) {
        // Shown as a new order, stored meanwhile by another counter: not this counter's to delete.
        throw ConcurrentChangeError(ConcurrentChangeError::Changed, ConcurrentChangeError::orderChangedText());
    }
    // Header and lines go in one transaction, so a failure between the two statements leaves no
    // lines without a header.
    db_.exec("DELETE FROM xsd_zb WHERE ID = ?", {id});
    db_.exec("DELETE FROM xsd_mx WHERE ID = ?", {id});
    tx.commit();
}

QStringList SalesOrderStore::employeeNames() const
{
    QStringList names;
    Query q = db_.query("SELECT MC FROM bm_yg ORDER BY rowid");
    while (q.next()) names << q.text(0);
    return names;
}

QStringList SalesOrderStore::packageNames() const
{
    QStringList names;
    Query q = db_.query("SELECT MC FROM bm_txlb ORDER BY rowid");
    while (q.next()) names << q.text(0);
    return names;
}

QList<PackageItem> SalesOrderStore::packageItems(const QString& packageName) const
{
    QList<PackageItem> items;
    const Value code = db_.scalar("SELECT BM FROM bm_txlb WHERE MC = ? ORDER BY rowid LIMIT 1", {packageName});
    // An unknown package name ends here with an empty list; otherwise the code found links to the
    // items through LB.
    if (code.isNull()) return items;
    Query q = db_.query("SELECT BM, SL FROM bm_tx WHERE LB = ? ORDER BY rowid", {code});
    while (q.next()) items << PackageItem{q.text(0), q.decimal(1)};
    return items;
}

std::optional<std::pair<QString, QString>> SalesOrderStore::findCustomer(const QString& code) const
{
    Query q = db_.query("SELECT MC, JG FROM bm_kh WHERE BM = ? ORDER BY rowid LIMIT 1", {code});
    // Only a missing row gives nullopt; a customer with an empty name or price level still returns
    // a pair.
    if (!q.next()) return std::nullopt;
    return std::pair{q.text(0), q.text(1)};
}
