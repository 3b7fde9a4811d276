/*
 * Edits one row of zcd_zb, picked by the number field. A change of that field runs load(), which
 * settles unsaved edits, empties the form and then opens the stored row or appends a fresh one.
 * showFields() carries the row into the widgets and takeFields() carries them back before saving,
 * printing or designing; write() stores the row in a transaction. shownNumber_ is the number the
 * row was loaded under and can differ from the field's text while the number is being changed, so
 * saving goes by shownNumber_. hasVoucher_, changed_, isNew_ and proposed_ decide whether to ask,
 * insert or move to another number.
 */
#include "vouchers_reports/voucher_form.h"

#include "db/concurrent_change.h"
#include "db/row_set.h"
#include "db/sql_dialect.h"
#include "orders/document_number.h"
#include "orders/number_proposal.h"
#include "orders/order_pricing.h"
#include "services/data_module.h"
#include "services/prompts.h"
#include "vouchers_reports/item_chooser.h"
#include "widgets/print_calls.h"
#include "widgets/window_keys.h"

#include <QDateEdit>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kAskSave = QStringLiteral("当前还没有保存，是否现在保存？");
const QString kNoItem = QStringLiteral("请输入项目名称!");

QLabel* label(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setBuddy(buddy);
    return l;
}

}  // namespace

TZCD::TZCD(TDataModule2& dm, QWidget* parent)
    : ChildScreen(dm, parent), voucher_(new RowSet(dm.db(), this)), company_(new RowSet(dm.db(), this))
{
    setObjectName(QStringLiteral("TZCD"));
    setWindowTitle(QStringLiteral("收支单"));
    resize(initialSize());

    auto* root = new QVBoxLayout(this);
    auto* toolbar = new QHBoxLayout;
    auto button = [this, toolbar](const QString& text, const char* name, std::function<void()> action) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        // The lambda takes no parameter, so the checked flag of clicked() is dropped before the
        // action runs.
        connect(b, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
        toolbar->addWidget(b);
    };
    button(QStringLiteral("新增[&A]"), "btnNew", [this] { newVoucher(); });
    button(QStringLiteral("保存[&S]"), "btnSave", [this] { save(); });
    button(QStringLiteral("删除[&D]"), "btnDelete", [this] { deleteVoucher(); });
    button(QStringLiteral("设计[&J]"), "btnDesign", [this] { design(); });
    button(QStringLiteral("打印[&P]"), "btnPrint", [this] { print(); });
    button(QStringLiteral("退出[&E]"), "btnExit", [this] { close(); });
    toolbar->addStretch();
    root->addLayout(toolbar);

    editId_ = new QLineEdit(this);
    editId_->setObjectName(QStringLiteral("editId"));
    editId_->setMaxLength(13);
    // Holds the fields except the number, so showFields() can disable them together: without a
    // voucher the number can still be typed.
    fieldsBox_ = new QWidget(this);
    editItem_ = new QLineEdit(fieldsBox_);
    editItem_->setObjectName(QStringLiteral("editItem"));
    editItem_->setMaxLength(50);
    btnItem_ = new QToolButton(fieldsBox_);
    btnItem_->setObjectName(QStringLiteral("btnItem"));
    btnItem_->setText(QStringLiteral("..."));
    btnItem_->setAccessibleName(QStringLiteral("项目选择"));
    editDate_ = new QDateEdit(fieldsBox_);
    editDate_->setObjectName(QStringLiteral("editDate"));
    editDate_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    editDate_->setCalendarPopup(true);
    editAmount_ = new QLineEdit(fieldsBox_);
    editAmount_->setObjectName(QStringLiteral("editAmount"));
    editRemark_ = new QPlainTextEdit(fieldsBox_);
    editRemark_->setObjectName(QStringLiteral("editRemark"));
    // A plain text edit would otherwise insert a tab character, and the keyboard could not leave
    // the remark with Tab.
    editRemark_->setTabChangesFocus(true);

    auto* top = new QHBoxLayout;
    top->addWidget(label(QStringLiteral("单号："), editId_, this));
    top->addWidget(editId_);
    top->addStretch();
    root->addLayout(top);
    auto* g = new QGridLayout(fieldsBox_);
    g->setContentsMargins(0, 0, 0, 0);
    g->addWidget(label(QStringLiteral("项目："), editItem_, fieldsBox_), 0, 0);
    auto* itemRow = new QHBoxLayout;
    itemRow->addWidget(editItem_, 1);
    itemRow->addWidget(btnItem_);
    g->addLayout(itemRow, 0, 1);
    g->addWidget(label(QStringLiteral("日期："), editDate_, fieldsBox_), 1, 0);
    g->addWidget(editDate_, 1, 1);
    g->addWidget(label(QStringLiteral("金额："), editAmount_, fieldsBox_), 2, 0);
    auto* amountRow = new QHBoxLayout;
    amountRow->addWidget(editAmount_);
    amountRow->addWidget(new QLabel(QStringLiteral("元   负数为支出，正数为收入；"), fieldsBox_));
    amountRow->addStretch();
    g->addLayout(amountRow, 2, 1);
    g->addWidget(label(QStringLiteral("备注："), editRemark_, fieldsBox_), 3, 0, Qt::AlignTop);
    g->addWidget(editRemark_, 3, 1);
    root->addWidget(fieldsBox_, 1);

    // textChanged fires for setText() as well as for typing. showVoucher() relies on that to load;
    // code that must alter the number without loading blocks the field's signals first.
    connect(editId_, &QLineEdit::textChanged, this, &TZCD::numberEdited);
    connect(btnItem_, &QToolButton::clicked, this, &TZCD::chooseItem);
    for (QWidget* w : {static_cast<QWidget*>(editItem_), static_cast<QWidget*>(editAmount_), static_cast<QWidget*>(editRemark_)})
        w->installEventFilter(this);

    keys().setEnterAsTab(true);
    keys().setScreenSaverKey(true);
    // Starts without a voucher: the fields are empty and disabled and the date shows today.
    clearVoucher();
}

TZCD::~TZCD() = default;

void TZCD::showVoucher(const QString& number)
{
    // QLineEdit sends no textChanged when the text stays the same, so showing the same number
    // again has to load explicitly to read the row afresh.
    if (editId_->text() == number) {
        load(number);
        return;
    }
    editId_->setText(number);
}

// The result can be ignored here, because a refused load() has already put the old number back
// into the field.
void TZCD::numberEdited(const QString& number) { load(number); }

// False means just one thing, that the changed voucher stays on screen. After a database error the
// result is still true: the message was shown and the form is left without a voucher.
bool TZCD::load(const QString& number)
{
    if (hasVoucher_ && changed_ && !askToSave(false)) {
        // The form stays as it was, with the number it shows.
        const QSignalBlocker block(editId_);
        // Signals are blocked because putting the old number back would otherwise fire textChanged
        // and start another load() on top of this one.
        editId_->setText(shownNumber_);
        return false;
    }
    // Clearing comes before the empty check and the read, so an empty number or a failed read
    // leaves hasVoucher_ false and the fields disabled.
    clearVoucher();
    shownNumber_ = number;
    // The source of the number is unknown here; newVoucher() sets the flag again once its number
    // has been loaded.
    proposed_ = false;
    if (number.isEmpty()) return true;
    try {
        voucher_->openTable(QStringLiteral("zcd_zb"), QStringLiteral("ID = ?"), {}, {number},
                            {"ID", "XM", "RQ", "JE", "BZ"});
        // Remembered for write() and deleteVoucher(): no row at load time means that one found
        // later under this number came from elsewhere.
        isNew_ = voucher_->rowCount() == 0;
        if (isNew_) {
            voucher_->append();
            voucher_->setValue(QStringLiteral("RQ"), today());
        } else if (voucher_->fieldValue(QStringLiteral("XM")).toText().isEmpty()) {
            // A stored row without an item gets today's date as a fresh one does. This touches the
            // row set alone; the table is not written before write().
            voucher_->edit();
            voucher_->setValue(QStringLiteral("RQ"), today());
        }
    } catch (const DbError& e) {
        voucher_->close();
        dm().prompts().error(this, e.message());
        return true;
    }
    hasVoucher_ = true;
    // The date filled in above does not count as a change by the user, so leaving an untouched new
    // voucher asks nothing.
    changed_ = false;
    showFields();
    return true;
}

// Closes the row and blanks the widgets, but leaves the number field, shownNumber_, isNew_,
// proposed_ and sentNumber_ alone; callers set those that matter to them.
void TZCD::clearVoucher()
{
    voucher_->close();
    hasVoucher_ = false;
    changed_ = false;
    showFields();
}

void TZCD::showFields()
{
    // Disabling the box can take the focus from a field; the flag stops eventFilter() from
    // counting that as an edit.
    showing_ = true;
    const auto v = [this](const char* name) { return hasVoucher_ ? voucher_->fieldValue(QString::fromLatin1(name)) : Value(); };
    editItem_->setText(v("XM").toText());
    editDate_->setDate(hasVoucher_ ? v("RQ").toDate() : today());
    const Value amount = v("JE");
    // A null amount shows as an empty field, not as 0.00; a stored 12.5 shows as 12.50.
    editAmount_->setText(amount.isNull() ? QString() : amount.toDecimal().toString(2));
    lastAmount_ = editAmount_->text();
    editRemark_->setPlainText(v("BZ").toText());
    fieldsBox_->setEnabled(hasVoucher_);
    colourAmount();
    showing_ = false;
}

// Checks the amount and rewrites it with two decimals, so 12.5 becomes 12.50. An empty amount is
// accepted. Refused text is replaced by the last accepted one, the field gets the focus and the
// result is false; quiet suppresses the message and nothing else.
bool TZCD::takeAmount(bool quiet)
{
    const QString text = editAmount_->text().trimmed();
    if (text.isEmpty()) {
        lastAmount_.clear();
        colourAmount();
        return true;
    }
    QString error;
    const auto d = OrderPricing::parseAmount(text, QStringLiteral("金额"), &error);
    if (!d) {
        if (!quiet) dm().prompts().info(this, error);
        editAmount_->setText(lastAmount_);
        colourAmount();
        editAmount_->setFocus();
        return false;
    }
    editAmount_->setText(d->toString(2));
    lastAmount_ = editAmount_->text();
    colourAmount();
    return true;
}

void TZCD::colourAmount()
{
    const auto d = Decimal::parse(editAmount_->text().trimmed());
    QPalette p = editAmount_->palette();
    // Negative amounts are expenses and turn red: -5 is red, 0 and unreadable text are not. The
    // normal colour comes from the form's palette because the field's own may still hold the red
    // of the previous amount.
    p.setColor(QPalette::Text, d && *d < Decimal() ? QColor(Qt::red) : palette().color(QPalette::Text));
    editAmount_->setPalette(p);
}

// Copies the widgets into the row set without writing to the database. The chain of setValue()
// calls stops at the first refused value, whose message is shown; values before it are already in
// the row.
bool TZCD::takeFields()
{
    if (!hasVoucher_) return false;
    if (!takeAmount(false)) return false;
    // After takeAmount() the text is either empty, stored as null, or its own two-decimal form,
    // which is why the parse below is dereferenced unchecked.
    const QString amount = editAmount_->text().trimmed();
    QString error;
    // The number the voucher was loaded under: the field may already hold the next one.
    const bool ok = voucher_->setValue(QStringLiteral("ID"), shownNumber_, &error)
        && voucher_->setValue(QStringLiteral("XM"), editItem_->text(), &error)
        && voucher_->setValue(QStringLiteral("RQ"), editDate_->date(), &error)
        && voucher_->setValue(QStringLiteral("JE"), amount.isEmpty() ? Value() : Value(*Decimal::parse(amount)), &error)
        && voucher_->setValue(QStringLiteral("BZ"), editRemark_->toPlainText(), &error);
    if (!ok) dm().prompts().info(this, error);
    return ok;
}

// Shows no message itself: on false the reason is in failure_ and the caller reports it. On
// success the number field, shownNumber_ and the stored row agree.
bool TZCD::write()
{
    renumbered_.clear();
    const QString shown = shownNumber_;
    // Differs from shown once a lost commit turns out to be stored: from then on a failure must
    // fall back to the number that voucher really has.
    QString back = shown;  // the number a failed save leaves
    // Keeps shownNumber_ and the row's ID in step; changing one alone would store the voucher
    // under a number the form does not show.
    auto giveNumber = [this](const QString& number) {
        shownNumber_ = number;
        voucher_->setValue(QStringLiteral("ID"), number);
    };
    // The last save's commit failed: when that voucher reached the database after all, this save
    // writes over it instead of storing it again.
    if (!sentNumber_.isEmpty()) {
        try {
            if (voucher_->isEditing()) voucher_->post();
            Transaction tx(dm().db());
            Query locked = dm().db().query(QStringLiteral("SELECT ID FROM zcd_zb WHERE ID = ?") + SqlDialect::lockRows(dm().db()),
                                           {sentNumber_});
            // The rows themselves are not needed; the query is read to its end for the lock it
            // takes before the comparison below.
            while (locked.next()) {}
            const bool stored = voucher_->hasUnconfirmedUpdates()
                && voucher_->appliedAreStored(QStringLiteral("ID = ?"), {sentNumber_});
            tx.commit();
            if (stored) {
                voucher_->adoptApplied();
                giveNumber(back = sentNumber_);
                // The voucher is in the table now, so the loop below must neither look for a clash
                // with it nor give it another number.
                isNew_ = proposed_ = false;
            }
            // Cleared whether the row was found or not, since the question is answered. After a
            // DbError it stays set and the next save asks again.
            sentNumber_.clear();
        } catch (const DbError& e) {
            failure_ = e.withReason(QStringLiteral("保存失败！"));
            return false;
        }
    }
    // Each round tries one number in its own transaction and leaves the loop on success. A taken
    // number falls through to the end of the round, which fetches another, with 100 rounds at
    // most.
    for (int round = 1;; ++round) {
        try {
            Transaction tx(dm().db());
            if (voucher_->isEditing()) voucher_->post();
            // A new voucher's number may have been stored by another counter since New.
            const bool taken = isNew_ && proposed_ &&
                dm().db().scalar(QStringLiteral("SELECT count(*) FROM zcd_zb WHERE ID = ?"), {shownNumber_}).toInteger() > 0;
            // Only a proposed number of a new voucher is looked up and replaced. A number the
            // clerk typed goes straight to the insert, and a clash is reported instead of being
            // renumbered.
            if (!taken) {
                voucher_->applyUpdates();
                sentNumber_ = shownNumber_;  // until the commit is known
                // If this throws, sentNumber_ keeps the number and the next save first finds out
                // whether the row arrived. The row set is told of the success only after the
                // commit.
                tx.commit();
                sentNumber_.clear();
                voucher_->commitUpdates();
                break;
            }
        } catch (const ConcurrentChangeError& e) {
            giveNumber(back);
            failure_ = e.kind() == ConcurrentChangeError::Deleted ? ConcurrentChangeError::orderDeletedText()
                                                                  : ConcurrentChangeError::orderChangedText();
            return false;
        } catch (const DbError& e) {
            // On a server the other voucher may be committed between the look and the insert.
            if (!(isNew_ && proposed_ && e.isConstraint()) || round == 100) {
                // Reached for errors another number cannot cure, or in the last round. A
                // constraint error on a proposed number continues below instead.
                giveNumber(back);
                failure_ = e.withReason(QStringLiteral("保存失败！"));
                return false;
            }
        }
        // The number is taken: the next free one.
        if (round == 100) {
            giveNumber(back);
            failure_ = QStringLiteral("保存失败！");
            return false;
        }
        try {
            giveNumber(NextDocumentNumber(dm().db(), QStringLiteral("zcd_zb"), today()));
        } catch (const DocumentNumberError& e) {
            giveNumber(back);
            failure_ = e.message();
            return false;
        } catch (const DbError& e) {
            giveNumber(back);
            failure_ = e.withReason(QStringLiteral("保存失败！"));
            return false;
        }
    }
    // Say 5 was taken and 6 was stored: renumbered_ becomes 5 and the field shows 6. Signals are
    // blocked because a load() here would reread the row that was just saved.
    if (shownNumber_ != shown) {
        renumbered_ = shown;
        const QSignalBlocker block(editId_);
        editId_->setText(shownNumber_);
    }
    isNew_ = proposed_ = false;
    return true;
}

void TZCD::tellRenumbered()
{
    if (!renumbered_.isEmpty())
        dm().prompts().message(this, QStringLiteral("提示"), DocumentNumber::renumberedMessage(renumbered_, shownNumber_),
                               Prompts::Information, Prompts::Ok);
}

// The item is required and checked first, then the fields are copied, then written. changed_ is
// cleared only after write() succeeds, so a failed save still asks on closing.
bool TZCD::save()
{
    if (!hasVoucher_) return false;
    if (editItem_->text().isEmpty()) {
        dm().prompts().info(this, kNoItem);
        return false;
    }
    if (!takeFields()) return false;
    if (!write()) {
        dm().prompts().message(this, QStringLiteral("提示"), failure_, Prompts::NoIcon, Prompts::Ok);
        return false;
    }
    changed_ = false;
    shownNumber_ = editId_->text();
    tellRenumbered();
    dm().prompts().message(this, QStringLiteral("提示"), QStringLiteral("保存成功！"), Prompts::NoIcon, Prompts::Ok);
    return true;
}

// The result tells whether the caller may go on. Cancel gives false and No gives true without
// saving. Yes gives true once written, and false when the item is missing or a field is refused.
bool TZCD::askToSave(bool closing)
{
    const int answer = dm().prompts().ask(this, kAskSave, QStringLiteral("提示"), Prompts::Yes | Prompts::No | Prompts::Cancel,
                                          Prompts::Information);
    if (answer == Prompts::Cancel) return false;
    if (answer == Prompts::No) return true;
    if (editItem_->text().isEmpty()) {
        dm().prompts().info(this, kNoItem);
        return false;
    }
    if (!takeFields()) return false;
    if (write()) {
        changed_ = false;
        tellRenumbered();
        return true;
    }
    dm().prompts().message(this, QStringLiteral("提示"), failure_, Prompts::NoIcon, Prompts::Ok);
    // Closing goes on without the changes; another number waits until the voucher is put right.
    return closing;
}

bool TZCD::queryClose()
{
    // Without a number there is nothing to save under, so the question is skipped.
    if (editId_->text().isEmpty()) changed_ = false;
    if (!hasVoucher_ || !changed_) return true;
    return askToSave(true);
}

void TZCD::newVoucher()
{
    const std::optional<QString> next = NumberProposal::next(this, dm().prompts(), dm().db(), QStringLiteral("zcd_zb"), today());
    if (!next) return;
    // The user can refuse this in the unsaved-changes question, or the read can fail; the flag
    // below is therefore set only if the proposed number is really the one shown.
    showVoucher(*next);
    // Only a proposal: another counter may save under it first (the save then takes the next one).
    proposed_ = hasVoucher_ && shownNumber_ == *next;
    if (hasVoucher_) editItem_->setFocus();
}

void TZCD::deleteVoucher()
{
    qint64 deleted = 0;
    try {
        Transaction tx(dm().db());
        const QString number = editId_->text();
        if (hasVoucher_ && number == shownNumber_) {
            // The voucher shown, as it was loaded: another counter's change, deletion or new voucher
            // under the number since then is not deleted.
            Query locked = dm().db().query(QStringLiteral("SELECT ID FROM zcd_zb WHERE ID = ?") + SqlDialect::lockRows(dm().db()), {number});
            int stored = 0;
            while (locked.next()) ++stored;
            // Separates the two messages: no row where one was loaded means it was deleted,
            // anything else that differs means it was changed.
            const bool gone = stored == 0 && !isNew_;
            if (!voucher_->storedRowsAre(QStringLiteral("ID = ?"), {number})) {
                dm().prompts().warn(this, gone ? ConcurrentChangeError::orderDeletedText() : ConcurrentChangeError::orderChangedText());
                return;
            }
        }
        deleted = dm().db().exec(QStringLiteral("DELETE FROM zcd_zb WHERE ID = ?"), {number});
        tx.commit();
    } catch (const DbError& e) {
        dm().prompts().error(this, e.message());
        return;
    }
    // The usual case is a new voucher that was never saved. The form keeps what was typed.
    if (deleted == 0) {
        dm().prompts().message(this, QStringLiteral("提示"), QStringLiteral("没有保存过这个单号的收支单，没有删除任何数据。"),
                               Prompts::NoIcon, Prompts::Ok);
        return;
    }
    dm().prompts().message(this, QStringLiteral("提示"), QStringLiteral("删除成功!"), Prompts::NoIcon, Prompts::Ok);
    {
        // With its signals on, clearing the field would run load(), which could ask whether to
        // save the voucher just deleted.
        const QSignalBlocker block(editId_);
        editId_->clear();
    }
    shownNumber_.clear();
    clearVoucher();
}

// After true the caller has to close company_ again, as design() and print() do.
bool TZCD::openCompany()
{
    try {
        company_->openTable(QStringLiteral("bm_gsxx"), {}, QStringLiteral("rowid"));
    } catch (const DbError& e) {
        dm().prompts().error(this, e.message());
        return false;
    }
    return true;
}

void TZCD::design()
{
    if (hasVoucher_ && !takeFields()) return;
    if (!openCompany()) return;
    // Modal: the data sets stay open while the template is designed.
    ShowFormatSetup(this, dm(), QStringLiteral("zcd"), true,
                    {{QStringLiteral("header"), voucher_}, {QStringLiteral("company"), company_}});
    company_->close();
}

void TZCD::print()
{
    // Copies the typed values into the row first, so the printout shows them even when they are
    // not saved. Without a voucher printing still goes on, with the row set closed.
    if (hasVoucher_ && !takeFields()) return;
    if (!openCompany()) return;
    // The report module says "打印成功" when something was printed, and why not otherwise.
    PrintByFormat(this, dm(), QStringLiteral("zcd"), PrintMode::Preview,
                  {{QStringLiteral("header"), voucher_}, {QStringLiteral("company"), company_}});
    company_->close();
}

void TZCD::chooseItem()
{
    // The shared chooser is preferred. The form's own is created at the first need and reused
    // afterwards.
    Txz_xm* chooser = itemChooser ? itemChooser() : nullptr;
    if (!chooser) {
        if (!ownChooser_) ownChooser_ = new Txz_xm(dm(), this);
        chooser = ownChooser_;
    }
    const QString name = chooser->choose();
    if (name.isEmpty()) return;
    editItem_->setText(name);
    // Setting the text from code does not pass through eventFilter(), so the change is marked
    // here.
    changed_ = true;
}

// Marks the voucher as changed when the user leaves a field, without comparing texts, and checks
// the amount at that moment. The event is passed on in every case.
bool TZCD::eventFilter(QObject* watched, QEvent* event)
{
    if (hasVoucher_ && !showing_ && WindowKeys::isFocusLeftByUser(event)) {
        if (watched == editItem_ || watched == editRemark_) changed_ = true;
        if (watched == editAmount_ && !editAmount_->text().isEmpty()) {
            changed_ = true;
            takeAmount(false);
        }
    }
    return ChildScreen::eventFilter(watched, event);
}
