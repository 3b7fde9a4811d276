/*
 * Keeps one sales order consistent while its header and lines are edited, then stores or deletes
 * it through the store. Signals of the line row set drive the rules: a changed value reprices the
 * line, a posted or removed line renews the totals. The rules write to the same row set, so
 * inRules_ is raised meanwhile to stop those writes from starting the rules again. load or clear
 * sets the state anew, and the line commands do nothing until load has succeeded. save posts the
 * open line, numbers and totals the order, then writes it.
 */
#include "orders/sales_order_document.h"

#include "db/concurrent_change.h"
#include "db/database.h"
#include "db/row_set.h"
#include "orders/document_number.h"

namespace {

// Sets a flag for the length of a scope.
struct Raised {
    // The old value is put back rather than false, so scopes can nest: a rule that raises inRules_
    // inside another leaves it raised for the outer one.
    explicit Raised(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
    ~Raised() { flag_ = before_; }
    bool& flag_;
    bool before_;
};

// Keeps the unsaved-changes flag as it was for the length of a scope.
struct KeptFlag {
    // Used for changed_ where a row set call starts an edit: editStarted sets the flag and the
    // destructor takes it back. edited_ is not covered, so hasEdits still reports the new line.
    explicit KeptFlag(bool& flag) : flag_(flag), before_(flag) {}
    ~KeptFlag() { flag_ = before_; }
    bool& flag_;
    bool before_;
};

}  // namespace

SalesOrderDocument::SalesOrderDocument(Database& db, QObject* parent)
    : QObject(parent), db_(db), store_(db), pricing_(db), lines_(std::make_unique<RowSet>(db))
{
    connect(lines_.get(), &RowSet::valueChanged, this, &SalesOrderDocument::lineValueChanged);
    // Posts made by the rules are skipped. For the clerk's own post, lineEdited_ is cleared before
    // recompute and its old value passed on, so a changed line brings the amount received back to
    // the amount due and an untouched one does not reset it.
    connect(lines_.get(), &RowSet::posted, this, [this](int) {
        if (inRules_) return;
        const bool edited = lineEdited_;
        lineEdited_ = false;
        recompute(edited);
    });
    connect(lines_.get(), &RowSet::removed, this, [this] {
        lineEdited_ = false;
        if (!inRules_) recompute(false);
    });
    // codeBefore_ is what productLookup puts back when the database cannot be asked, so it has to
    // follow the current row; with no row it is empty.
    connect(lines_.get(), &RowSet::currentChanged, this, [this](int) {
        if (!lines_->isEditing()) lineEdited_ = false;
        codeBefore_ = lines_->currentRow() < 0 ? QString() : lines_->fieldValue(QStringLiteral("BM")).toText();
    });
    // A cancelled edit shows the line as it was.
    connect(lines_.get(), &RowSet::rowChanged, this, [this](int row) {
        if (row == lines_->currentRow()) codeBefore_ = lines_->fieldValue(QStringLiteral("BM")).toText();
    });
    connect(lines_.get(), &RowSet::editStarted, this, [this] {
        if (!inRules_) changed_ = edited_ = true;
    });
}

SalesOrderDocument::~SalesOrderDocument()
{
    // The row set goes first; its last signals must not reach a half-destroyed document.
    disconnect(lines_.get(), nullptr, this, nullptr);
}

bool SalesOrderDocument::hasUnsavedChanges() const { return hasOrder_ && (changed_ || linesPending()); }

bool SalesOrderDocument::hasEdits() const { return hasOrder_ && (edited_ || linesPending()); }

bool SalesOrderDocument::linesPending() const
{
    return lines_->isOpen() && (lines_->hasPendingChanges() || (lines_->isEditing() && lines_->isRowModified()));
}

void SalesOrderDocument::load(const QString& number, const QDateTime& now)
{
    try {
        {
            Raised rules(inRules_);
            store_.openLines(*lines_, number);
        }
        const std::optional<SalesOrderHeader> stored = store_.loadHeader(number);
        SalesOrderHeader h = stored.value_or(SalesOrderHeader{});
        h.id = number;
        // An order counts as existing when its first line has a product code. With a header but no
        // such line, dates, times and flags come from the defaults and name and remark are
        // cleared, while changed_ and stored_ still record that a header was found.
        const bool existing = lines_->rowCount() > 0 && !lines_->value(0, QStringLiteral("BM")).toText().isEmpty();
        if (!existing) {
            const SalesOrderHeader d = store_.newOrderDefaults(number, now);
            h.date = d.date;
            h.time = d.time;
            h.pickupDate = d.pickupDate;
            h.pickupTime = d.pickupTime;
            h.paid = d.paid;
            h.pickedUp = d.pickedUp;
            h.customerName.clear();
            h.remark.clear();
        }
        // A stored order prices new lines at its customer's level, as the customer lookup does; a
        // customer without one (or no longer there) at 原价. A new order keeps the level shown.
        std::optional<QString> level;
        if (existing) {
            const auto customer = store_.findCustomer(h.customerCode);
            level = customer ? PriceLevel::fromCustomerPrice(customer->second).value_or(QStringLiteral("0")) : QStringLiteral("0");
        }
        header_ = h;
        if (level) level_ = *level;
        asRead_ = stored;
        // Reset here, so setNumberProposed(true) has to come after load.
        proposed_ = false;
        // A stored header is put into editing (which marks the order changed); a new one is not.
        changed_ = stored.has_value();
        edited_ = false;
        stored_ = stored.has_value();
        hasOrder_ = true;
        lineEdited_ = false;
        // The stored amount received stays until the clerk changes it or posts a changed line.
        receivedFollows_ = !existing;
    } catch (const DbError&) {
        // The lines may already be those of the new number while the header is still the old one,
        // so neither is kept; the caller gets the original error.
        clear();
        throw;
    }
    Q_EMIT totalsChanged();
}

void SalesOrderDocument::clear()
{
    {
        Raised rules(inRules_);
        lines_->close();
    }
    header_ = SalesOrderHeader{};
    asRead_.reset();
    proposed_ = false;
    hasOrder_ = false;
    changed_ = edited_ = false;
    stored_ = false;
    lineEdited_ = false;
    receivedFollows_ = true;
    Q_EMIT totalsChanged();
}

bool SalesOrderDocument::numberInUse() const
{
    return hasOrder_ && (asRead_.has_value() || (lines_->isOpen() && lines_->rowCount() > 0));
}

// Compares before it assigns, so a second call with the same field contents changes nothing; the
// form makes such calls before it asks, saves or prints.
void SalesOrderDocument::takeEdits(const HeaderEdits& e)
{
    if (!hasOrder_) return;
    SalesOrderHeader& h = header_;
    if (h.date != e.date || h.time != e.time || h.customerCode != e.customerCode || h.customerName != e.customerName ||
        h.photographer != e.photographer || h.remark != e.remark || h.pickupDate != e.pickupDate ||
        h.pickupTime != e.pickupTime)
        changed_ = edited_ = true;
    h.date = e.date;
    h.time = e.time;
    h.customerCode = e.customerCode;
    h.customerName = e.customerName;
    h.photographer = e.photographer;
    h.remark = e.remark;
    h.pickupDate = e.pickupDate;
    h.pickupTime = e.pickupTime;
}

bool SalesOrderDocument::setCustomer(const QString& code, const QString& name, const QString& level)
{
    if (!hasOrder_) return false;
    // An empty level means that none is known and leaves level_ alone. On a new order without a
    // name, the first customer does not count as a change: code 999 with its looked-up name leaves
    // changed_ as it was, replacing that name sets it.
    const bool moved = header_.customerCode != code || header_.customerName != name || (!level.isEmpty() && level != level_);
    if (moved && (stored_ || !header_.customerName.isEmpty())) changed_ = edited_ = true;
    header_.customerCode = code;
    header_.customerName = name;
    if (!level.isEmpty()) level_ = level;
    return moved;
}

void SalesOrderDocument::setReceived(const Decimal& received)
{
    if (!hasOrder_ || received == header_.totals.received) return;
    header_.totals.received = received;
    header_.totals.outstanding = OrderPricing::outstanding(header_.totals.amountDue, received);
    receivedFollows_ = false;
    changed_ = edited_ = true;
    Q_EMIT totalsChanged();
}

void SalesOrderDocument::setFlags(const QString& paid, const QString& pickedUp)
{
    header_.paid = paid;
    header_.pickedUp = pickedUp;
}

QList<LineAmounts> SalesOrderDocument::lineAmounts() const
{
    QList<LineAmounts> out;
    if (!lines_->isOpen()) return out;
    for (int r = 0; r < lines_->rowCount(); ++r) {
        auto d = [&](const char* name) { return lines_->value(r, QString::fromLatin1(name)).toDecimal(); };
        out << LineAmounts{d("JJ"), d("DJ"), d("SL"), d("JE"), d("CBE"), d("ML")};
    }
    return out;
}

// With lines worth 300 and 200 typed as received, recompute(false) keeps the 200 and leaves 100
// outstanding; recompute(true) puts the received amount back to 300. The reset lasts: later calls
// follow the amount due too, until setReceived is used.
void SalesOrderDocument::recompute(bool reset)
{
    if (!hasOrder_) return;
    OrderTotals t = OrderPricing::totals(lineAmounts());
    if (reset) receivedFollows_ = true;
    if (!receivedFollows_) {
        t.received = header_.totals.received;
        t.outstanding = OrderPricing::outstanding(t.amountDue, t.received);
    }
    header_.totals = t;
    Q_EMIT totalsChanged();
}

// ---- line rules --------------------------------------------------------------------------

void SalesOrderDocument::setLineValue(const char* name, const Value& v)
{
    Raised rules(inRules_);
    lines_->setValue(QString::fromLatin1(name), v);
}

// Skips values the rules write themselves, so productLookup can fill DJ and SL without
// lineComputation running for them. A changed JJ renews the amounts but leaves ML as it is.
void SalesOrderDocument::lineValueChanged(int, int field)
{
    if (inRules_) return;
    lineEdited_ = true;
    const QString name = lines_->field(field).name.toUpper();
    if (name == QLatin1String("BM")) productLookup();
    else if (name == QLatin1String("DJ") || name == QLatin1String("SL")) lineComputation(name, true);
    else if (name == QLatin1String("JJ")) lineComputation(name, false);
}

// Ends in one of three ways: the line is filled and priced, removed because its code or price was
// refused, or given its old code back because the database failed. The last two set lookupFailed_,
// which setProduct and addPackage read straight after setting BM; that works because the lookup
// runs inside setValue.
void SalesOrderDocument::productLookup()
{
    lookupFailed_ = false;
    const QString code = lines_->fieldValue(QStringLiteral("BM")).toText();
    std::optional<Product> product;
    try {
        // An empty code skips the query and leaves product empty, so the line is refused like one
        // with an unknown code.
        if (!code.isEmpty()) product = pricing_.findProduct(code);
    } catch (const DbError& e) {
        // Not a wrong code: the line keeps what it had, and the same code can be typed again.
        lookupFailed_ = true;
        setLineValue("BM", codeBefore_.isEmpty() ? Value() : Value(codeBefore_));
        Q_EMIT lookupError(e.reason());
        return;
    }
    QString error;
    std::optional<LineAmounts> line;
    if (product) {
        // The price the line already had is handed to priceLine, or nullopt when DJ is empty, so
        // an empty price is not taken for a price of zero.
        const Value previous = lines_->fieldValue(QStringLiteral("DJ"));
        line = OrderPricing::priceLine(*product, level_, previous.isNull() ? std::nullopt : std::optional(previous.toDecimal()),
                                       &error);
    }
    if (!line) {
        lookupFailed_ = true;
        Q_EMIT lineRefused(product ? error : QStringLiteral("您输入的编码不存！"));
        {
            // With the rules raised the removal signal does not recompute, so the totals are
            // renewed below, once the row is gone.
            Raised rules(inRules_);
            lines_->remove();
        }
        lineEdited_ = false;
        recompute(false);
        return;
    }
    codeBefore_ = code;
    setLineValue("ID", header_.id);
    setLineValue("MC", product->name.left(50));
    setLineValue("JJ", line->cost);
    setLineValue("DJ", line->price);
    setLineValue("SL", line->quantity);
    setLineValue("JE", line->amount);
    setLineValue("CBE", line->costAmount);
    setLineValue("ML", line->margin);
}

void SalesOrderDocument::lineComputation(const QString& changed, bool withMargin)
{
    auto d = [&](const char* name) { return lines_->fieldValue(QString::fromLatin1(name)).toDecimal(); };
    QString error;
    auto line = OrderPricing::computeLine(d("DJ"), d("SL"), d("JJ"), &error);
    if (!line) {
        // The value beyond the limit is taken back to none; the amounts follow.
        Q_EMIT lineRefused(error);
        {
            Raised rules(inRules_);
            lines_->setValue(changed, Value());
        }
        line = OrderPricing::computeLine(d("DJ"), d("SL"), d("JJ"));
        if (!line) return;
    }
    // An empty price or quantity stays empty rather than being written as a computed number, so a
    // value just taken back is not filled in again.
    if (lines_->fieldValue(QStringLiteral("DJ")).isDecimal()) setLineValue("DJ", line->price);
    if (lines_->fieldValue(QStringLiteral("SL")).isDecimal()) setLineValue("SL", line->quantity);
    setLineValue("JE", line->amount);
    setLineValue("CBE", line->costAmount);
    if (withMargin) setLineValue("ML", line->margin);
}

// ---- line commands -----------------------------------------------------------------------

void SalesOrderDocument::appendLine()
{
    if (!hasOrder_) return;
    KeptFlag keep(changed_);
    lines_->append();
}

void SalesOrderDocument::postLine()
{
    if (!hasOrder_ || !lines_->isOpen()) return;
    KeptFlag keep(changed_);
    lines_->post();
}

void SalesOrderDocument::removeLine()
{
    if (!hasOrder_ || lines_->currentRow() < 0) return;
    lines_->remove();
    changed_ = edited_ = true;
}

bool SalesOrderDocument::setProduct(const QString& code)
{
    if (!hasOrder_) return false;
    if (lines_->rowCount() == 0) lines_->append();
    // The same code again still re-prices the line and sets its quantity back to 1.
    if (lines_->fieldValue(QStringLiteral("BM")).toText() == code) setLineValue("BM", Value());
    // The clearing above ran under raised rules and looked nothing up. This set is meant to run
    // productLookup before it returns, so lookupFailed_ then tells the result.
    lines_->setValue(QStringLiteral("BM"), code);
    if (lookupFailed_) return false;
    lines_->post();
    return true;
}

bool SalesOrderDocument::addPackage(const QList<PackageItem>& items)
{
    if (!hasOrder_) return false;
    KeptFlag keep(changed_);
    bool all = true;
    for (const PackageItem& item : items) {
        lines_->append();
        lines_->setValue(QStringLiteral("BM"), item.productCode);
        if (lookupFailed_) {  // that line is gone again; the lines before it stay
            all = false;
            break;
        }
        lines_->setValue(QStringLiteral("SL"), item.quantity);
    }
    lines_->post();
    recompute(false);
    return all;
}

// ---- save and delete ---------------------------------------------------------------------

void SalesOrderDocument::giveNumber(const QString& number)
{
    // With the rules raised, setting ID and posting neither marks the order changed nor touches
    // the totals. Lines that already carry the number are not edited. If there are lines, the
    // first one is current afterwards.
    Raised rules(inRules_);
    header_.id = number;
    for (int r = 0; r < lines_->rowCount(); ++r)
        if (lines_->value(r, QStringLiteral("ID")).toText() != number) {
            lines_->setCurrentRow(r);
            lines_->setValue(QStringLiteral("ID"), number);
            lines_->post();
        }
    if (lines_->rowCount() > 0) lines_->setCurrentRow(0);
}

QString SalesOrderDocument::save(bool dropEmptyLines)
{
    if (!hasOrder_ || header_.id.trimmed().isEmpty()) throw DbError(noNumberMessage());
    lines_->post();  // a line in edit runs its totals first
    {
        Raised rules(inRules_);
        if (dropEmptyLines)
            for (int r = lines_->rowCount() - 1; r >= 0; --r)
                if (lines_->value(r, QStringLiteral("BM")).toText().isEmpty()) {
                    // Going from the last row up keeps the remaining indices right: removing row 2
                    // of rows 0 to 3 moves row 3 to 2, and that one was checked already.
                    lines_->setCurrentRow(r);
                    lines_->remove();
                }
    }
    const QString shown = header_.id;
    QString back = shown;  // the number a failed save leaves
    // The last save's commit failed: when that order reached the database after all, this save
    // writes over it (under the number it was stored with) instead of storing it again.
    if (const std::optional<SalesOrderHeader> stored = store_.storedAfterFailedCommit(*lines_)) {
        asRead_ = stored;
        header_.id = back = stored->id;
        stored_ = true;
        proposed_ = false;
    }
    // Every line carries the order's number.
    giveNumber(header_.id);
    lineEdited_ = false;
    // The header always agrees with the lines it is stored with; the amount received stays.
    recompute(false);
    // Each round the taken number is looked for again: on a server another counter's order may
    // be committed between the look and the insert.
    constexpr int kRounds = 100;
    for (int round = 1;; ++round) {
        try {
            asRead_ = store_.save(header_, *lines_, asRead_);
            break;
        } catch (const DocumentNumberTaken&) {
            // A number the clerk typed is not exchanged: the save ends with an error. For a
            // proposed one, rounds 1 to 99 fetch another number and try again; if round 100 also
            // meets a taken number, the loop gives up.
            if (!proposed_ || round == kRounds) {
                giveNumber(back);
                throw ConcurrentChangeError(ConcurrentChangeError::Changed, ConcurrentChangeError::orderChangedText());
            }
            try {
                giveNumber(NextDocumentNumber(db_, QStringLiteral("xsd_zb")));
            } catch (const DocumentNumberError& e) {
                // An exception thrown inside this handler skips the handlers beside it, so the
                // number has to be put back here as well.
                giveNumber(back);
                throw DbError(e.message());
            } catch (const DbError&) {
                giveNumber(back);
                throw;
            }
        } catch (const DbError&) {
            giveNumber(back);
            throw;
        }
    }
    changed_ = edited_ = false;
    stored_ = true;
    proposed_ = false;
    // The old number is returned if the order ended up under another: shown as 5 and stored as 6,
    // it returns 5.
    return header_.id == shown ? QString() : shown;
}

void SalesOrderDocument::remove()
{
    if (!hasOrder_ || header_.id.trimmed().isEmpty()) throw DbError(noNumberMessage());
    store_.remove(header_.id, asRead_, *lines_);
}
