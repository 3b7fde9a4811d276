#pragma once
// SalesOrderDocument: the order the sales order form holds — number, header, lines, totals, the
// amount received and the unsaved-changes flag — with the rules that keep them consistent.

#include "db/value.h"
#include "orders/document_number.h"
#include "orders/order_pricing.h"
#include "orders/sales_order_header.h"
#include "orders/sales_order_store.h"

#include <QDateTime>
#include <QObject>
#include <memory>
#include <optional>

class Database;
class RowSet;

// The header fields the clerk edits directly (everything but totals and flags).
struct HeaderEdits {
    QDate date;
    QString time;
    QString customerCode;
    QString customerName;
    QString photographer;
    QString remark;
    QDate pickupDate;
    QString pickupTime;
};

class SalesOrderDocument : public QObject {
    Q_OBJECT
public:
    explicit SalesOrderDocument(Database& db, QObject* parent = nullptr);
    ~SalesOrderDocument() override;

    bool hasOrder() const { return hasOrder_; }
    // The number of the order held; empty when there is none.
    const QString& number() const { return header_.id; }
    const SalesOrderHeader& header() const { return header_; }
    const OrderTotals& totals() const { return header_.totals; }
    RowSet& lines() const { return *lines_; }
    SalesOrderStore& store() { return store_; }
    // The unsaved-changes flag (which loading a stored header sets), or line changes still held.
    bool hasUnsavedChanges() const;
    // Something was really changed since loading or saving: a field, the amount received, a line.
    bool hasEdits() const;
    bool changedFlag() const { return changed_; }

    // Shows the order stored under `number`, or starts a new one with the company's defaults.
    // A stored header marks the order changed. A stored order takes its customer's price level
    // (原价 when the customer has none); that is no change. On DbError no order is held afterwards.
    void load(const QString& number, const QDateTime& now = QDateTime::currentDateTime());
    void clear();

    // The clerk's edits of the plain header fields; a field that differs marks the order changed.
    void takeEdits(const HeaderEdits& edits);
    // The photographer box filled by New: not a change of the clerk.
    void setPhotographer(const QString& name) { header_.photographer = name; }
    // A customer found by its code or chosen: marks the order changed when the shown name or the
    // price level moves (on a new order only when a name was shown before). Returns whether
    // anything moved.
    bool setCustomer(const QString& code, const QString& name, const QString& level);
    // The price level text that prices the lines set from now on ("0" … "5", anything else refused).
    void setPriceLevel(const QString& level) { level_ = level; }
    const QString& priceLevel() const { return level_; }

    // The amount received typed by the clerk: kept until the clerk changes it or a line the clerk
    // changed is posted. WF = ZJE − SS.
    void setReceived(const Decimal& received);
    void setFlags(const QString& paid, const QString& pickedUp);

    // Line commands. Each keeps the changed flag as it was except where noted.
    void appendLine();
    // Posts the current line: a line the clerk changed resets the amount received to the amount due.
    void postLine();
    // Removes the current line (marks the order changed); totals follow at once.
    void removeLine();
    // Sets the product of the current line (a new line when there is none) and posts it.
    // False when the product lookup refused it.
    bool setProduct(const QString& code);
    // The items of a package as lines, then one post; the changed flag keeps its value.
    // False when an item's product was refused (the lines before it stay).
    bool addPackage(const QList<PackageItem>& items);

    // Right after load: something is stored under the number (a header or lines). A number just
    // proposed by New is then another counter's, stored in the meantime: New proposes again.
    bool numberInUse() const;
    // The number shown is a proposal of NextDocumentNumber (New), not one the clerk typed.
    void setNumberProposed(bool proposed) { proposed_ = proposed; }
    bool isNumberProposed() const { return proposed_; }

    // Drops lines without a product code (when asked), gives every line the number, recomputes the
    // totals keeping the amount received, and writes header and lines in one transaction. Refused
    // (DbError) without an order or a number; on failure nothing is written and the order stays.
    // Another counter's change or deletion of the order since it was shown is refused
    // (ConcurrentChangeError). A proposed number that another counter took meanwhile is replaced by
    // the next free one: the order is stored under it and the number it had is returned (empty
    // when the number stayed).
    QString save(bool dropEmptyLines);
    // Deletes the stored order of the number, unless another counter changed it since it was shown.
    // Throws DbError (ConcurrentChangeError; also without a number).
    void remove();

    static QString renumberedMessage(const QString& from, const QString& to) { return DocumentNumber::renumberedMessage(from, to); }

    static QString noNumberMessage() { return QStringLiteral("请先输入单号或按新增"); }

Q_SIGNALS:
    // Totals or the amount received moved.
    void totalsChanged();
    // A product lookup refused a line (which is gone): the message to show.
    void lineRefused(const QString& message);
    // A product lookup could not ask the database (a lost server connection, a locked file): the
    // database's message. The line stays with the code it had before.
    void lookupError(const QString& message);

private:
    bool linesPending() const;
    void lineValueChanged(int row, int field);
    void productLookup();
    void lineComputation(const QString& changed, bool withMargin);
    void setLineValue(const char* name, const Value& v);
    QList<LineAmounts> lineAmounts() const;
    // Gives the header and every line this number.
    void giveNumber(const QString& number);
    // Totals from the lines; the amount received is reset to the amount due when `reset` or while
    // it still follows the amount due, and kept otherwise.
    void recompute(bool reset);

    Database& db_;
    SalesOrderStore store_;
    std::optional<SalesOrderHeader> asRead_;  // the stored header as read or last saved
    OrderPricing pricing_;
    std::unique_ptr<RowSet> lines_;
    SalesOrderHeader header_;
    QString level_ = QStringLiteral("0");
    bool hasOrder_ = false;
    bool changed_ = false;          // the unsaved-changes flag
    bool edited_ = false;           // a real change since loading or saving
    bool stored_ = false;           // a header of this number is stored
    bool inRules_ = false;          // the rules are setting values
    bool lineEdited_ = false;       // the current line was changed since it was last posted
    bool receivedFollows_ = true;   // the amount received is the amount due of the last reset
    bool lookupFailed_ = false;     // the last product lookup removed its line or could not run
    QString codeBefore_;            // the current line's code before the clerk changed it
    bool proposed_ = false;         // the number came from NextDocumentNumber
};
