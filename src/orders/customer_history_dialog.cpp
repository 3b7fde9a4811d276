/*
 * Shows one customer's orders in a read-only grid above four boxes of summary figures, and hands
 * back the number of the order picked. showHistory is the way in: it turns away an empty code and
 * the walk-in customer, then runs the dialog only if load succeeded. Double click and Enter both
 * end in choose, which stores the number and accepts. The grid works on a row set owned by the
 * dialog, so the two must be detached before that set is replaced or destroyed.
 */
#include "orders/customer_history_dialog.h"

#include "db/row_set.h"
#include "orders/customer_history.h"
#include "services/data_module.h"
#include "services/prompts.h"
#include "widgets/data_grid.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Only the exact text "T" gives the yes word; every other value gives the no word.
QString flagWord(const Value& v, const char* yes, const char* no)
{
    return QString::fromUtf8(v.toText() == QLatin1String("T") ? yes : no);
}

}  // namespace

// rows_ starts as an unopened set, so orders() has something to refer to even before load has run.
TKHLS::TKHLS(TDataModule2& dm, const QString& code, const QString& name, QWidget* parent)
    : QDialog(parent), dm_(dm), code_(code), rows_(std::make_unique<RowSet>(dm.db()))
{
    setObjectName(QStringLiteral("TKHLS"));
    setWindowTitle(QStringLiteral("客户历史记录"));
    setModal(true);
    resize(620, 420);

    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* customer = new QLabel(QStringLiteral("客户：%1  %2").arg(code, name), this);
    customer->setObjectName(QStringLiteral("customerLabel"));
    auto* exit = new QPushButton(QStringLiteral("退出[&E]"), this);
    exit->setObjectName(QStringLiteral("exitButton"));
    // Otherwise QDialog could treat this button as the default and Enter would close the window.
    exit->setAutoDefault(false);
    top->addWidget(customer, 1);
    top->addWidget(exit);
    root->addLayout(top);

    grid_ = new DataGrid(dm.prompts(), this);
    grid_->setObjectName(QStringLiteral("grid"));
    grid_->setReadOnly(true);
    root->addWidget(grid_, 1);

    auto* facts = new QHBoxLayout;
    auto box = [this, facts](const QString& label, const char* objectName) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(objectName));
        e->setReadOnly(true);
        e->setMaximumWidth(100);
        auto* l = new QLabel(label, this);
        l->setBuddy(e);
        facts->addWidget(l);
        facts->addWidget(e);
        return e;
    };
    first_ = box(QStringLiteral("首次来店："), "firstVisit");
    last_ = box(QStringLiteral("最近来店："), "lastVisit");
    visits_ = box(QStringLiteral("来店次数："), "visits");
    count_ = box(QStringLiteral("单据数："), "orderCount");
    facts->addStretch();
    root->addLayout(facts);

    grid_->view()->installEventFilter(this);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(grid_->view(), &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) choose(index.row());
    });
}

// The grid is a child widget, deleted by the base class after rows_ is already gone, so it must
// let go of the set first.
TKHLS::~TKHLS() { grid_->setRowSet(nullptr); }

bool TKHLS::load()
{
    // The query runs in a separate set, so a failure leaves the rows and the grid as they were.
    auto fresh = std::make_unique<RowSet>(dm_.db());
    try {
        fresh->openQuery(CustomerHistory::statement(), {code_});
    } catch (const DbError& e) {
        dm_.prompts().error(this, e.message());
        return false;
    }
    // The move assignment below destroys the old set, which the grid must no longer point to.
    grid_->setRowSet(nullptr);
    rows_ = std::move(fresh);
    struct Column { const char* field; const char* title; const char* format; };
    const Column columns[] = {{"ID", "单号", ""},       {"RQ", "开单日期", "yyyy-MM-dd"}, {"ZJE", "应收", "##0.00"},
                              {"SS", "实收", "##0.00"}, {"WF", "未付", "##0.00"},         {"SH", "收款", ""},
                              {"QX", "取相", ""}};
    QStringList names;
    for (const Column& c : columns) {
        // Labels and formats sit on the fields of the row set, so each newly loaded set needs them
        // again before the grid gets it.
        Field& f = rows_->field(rows_->fieldIndex(QString::fromLatin1(c.field)));
        f.label = QString::fromUtf8(c.title);
        f.displayFormat = QString::fromLatin1(c.format);
        names << QString::fromLatin1(c.field);
    }
    rows_->field(rows_->fieldIndex(QStringLiteral("SH"))).displayText = [](const Value& v) { return flagWord(v, "已收款", "未收款"); };
    rows_->field(rows_->fieldIndex(QStringLiteral("QX"))).displayText = [](const Value& v) { return flagWord(v, "已取相", "未取相"); };
    grid_->setRowSet(rows_.get());
    grid_->setColumns(names);
    grid_->setFooterText(QStringLiteral("ID"), QStringLiteral("合计："));
    for (const char* f : {"ZJE", "SS", "WF"}) grid_->setFooterSum(QString::fromLatin1(f));

    // With no orders both dates are invalid and print as empty text, while the two counts show 0.
    const CustomerHistory::Summary s = CustomerHistory::summarize(*rows_);
    first_->setText(s.first.toString(QStringLiteral("yyyy-MM-dd")));
    last_->setText(s.last.toString(QStringLiteral("yyyy-MM-dd")));
    visits_->setText(QString::number(s.visits));
    count_->setText(QString::number(s.orders));
    return true;
}

void TKHLS::choose(int row)
{
    // The view reports row -1 when no cell is current; the dialog then stays open with nothing
    // chosen.
    if (row < 0 || row >= rows_->rowCount()) return;
    chosen_ = rows_->value(row, QStringLiteral("ID")).toText();
    accept();
}

bool TKHLS::eventFilter(QObject* watched, QEvent* event)
{
    // Enter on a row opens it, as the double click does (the grid would move to the next cell).
    if (watched == grid_->view() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the numeric keypad carries KeypadModifier, which is masked out; combinations
        // such as Ctrl+Enter fall through to the normal handling.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            choose(grid_->view()->currentIndex().row());
            // Consumed even when choose ignored the row, so the view never sees the key.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

std::optional<QString> TKHLS::showHistory(TDataModule2& dm, QWidget* parent, const QString& code, const QString& name)
{
    if (code.trimmed().isEmpty()) {
        dm.prompts().info(parent, QStringLiteral("请先选择一位有编码的客户"));
        return std::nullopt;
    }
    if (!CustomerHistory::hasHistory(code)) {
        dm.prompts().info(parent, QStringLiteral("散客“999”的单据不按客户记录，没有历史记录"));
        return std::nullopt;
    }
    TKHLS dialog(dm, code, name, parent);
    if (!dialog.load()) return std::nullopt;
    dialog.grid()->view()->setFocus();
    dialog.exec();
    // Still nullopt unless choose ran, because rejecting the dialog leaves chosen_ unset.
    return dialog.chosenOrder();
}
