/*
 * Shows customers whose birthday or noted date falls in the coming days, in an editable grid with
 * a count. The constructor builds the window and runs query() once; later runs come from the
 * button or a caller. Each run turns the day count into a BirthdayRange and uses its condition and
 * values both to fill rows_ and to count. Pending edits are committed before the rows are reloaded
 * or closed, and closing only hides the window.
 */
#include "vouchers_reports/birthday_reminder.h"

#include "db/number_input.h"
#include "db/row_set.h"
#include "services/data_module.h"
#include "services/prompts.h"
#include "vouchers_reports/birthday_range.h"
#include "widgets/data_grid.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// One grid column: the table's field name, its UTF-8 heading and its width. The order of kColumns
// is the order on screen.
struct Column {
    const char* field;
    const char* title;
    int width;
};
const Column kColumns[] = {{"BM", "编码", 78},   {"MC", "姓名", 82},   {"DH", "电话", 95},
                           {"DW", "单位", 82},   {"DZ", "地址", 110},  {"SR", "生日", 74},
                           {"SRBZ", "生日备注", 65}, {"JG", "售用价格", 61}, {"BZ", "备注", 112}};

}  // namespace

// Connects days_ only after its first text is set, so checkDays does not run during construction.
TSRTX::TSRTX(TDataModule2& dm, QWidget* parent)
    : QWidget(parent, Qt::Window), dm_(dm), rows_(new RowSet(dm.db(), this))
{
    setObjectName(QStringLiteral("TSRTX"));
    setWindowTitle(QStringLiteral("生日提醒"));
    resize(794, 512);
    if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
    rows_->setWriteMode(WriteMode::Immediate);

    auto* root = new QVBoxLayout(this);
    auto* toolbar = new QHBoxLayout;
    auto* run = new QPushButton(QStringLiteral("查询[&H]"), this);
    run->setObjectName(QStringLiteral("queryButton"));
    auto* exit = new QPushButton(QStringLiteral("退出[&E]"), this);
    exit->setObjectName(QStringLiteral("exitButton"));
    // Both radio buttons share this window as parent, so Qt makes them exclusive and query() needs
    // to ask only one. Switching them changes nothing until the next query.
    bySr_ = new QRadioButton(QStringLiteral("按生日查询"), this);
    bySr_->setObjectName(QStringLiteral("bySr"));
    bySr_->setChecked(true);
    bySrbz_ = new QRadioButton(QStringLiteral("按生日备注查询"), this);
    bySrbz_->setObjectName(QStringLiteral("bySrbz"));
    for (QWidget* w : {static_cast<QWidget*>(run), static_cast<QWidget*>(exit), static_cast<QWidget*>(bySr_),
                       static_cast<QWidget*>(bySrbz_)})
        toolbar->addWidget(w);
    toolbar->addStretch();
    root->addLayout(toolbar);

    auto* criteria = new QHBoxLayout;
    days_ = new QLineEdit(QStringLiteral("1"), this);
    days_->setObjectName(QStringLiteral("daysBox"));
    count_ = new QLineEdit(this);
    count_->setObjectName(QStringLiteral("countBox"));
    count_->setReadOnly(true);
    count_->setEnabled(false);
    auto* l1 = new QLabel(QStringLiteral("查询范围："), this);
    l1->setBuddy(days_);
    auto* l2 = new QLabel(QStringLiteral("客户数量："), this);
    l2->setBuddy(count_);
    criteria->addWidget(l1);
    criteria->addWidget(days_);
    criteria->addWidget(new QLabel(QStringLiteral("天以内"), this));
    criteria->addSpacing(24);
    criteria->addWidget(l2);
    criteria->addWidget(count_);
    criteria->addStretch();
    root->addLayout(criteria);

    grid_ = new DataGrid(dm.prompts(), this);
    grid_->setObjectName(QStringLiteral("grid"));
    grid_->setRowSet(rows_);
    root->addWidget(grid_, 1);

    connect(run, &QPushButton::clicked, this, &TSRTX::query);
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    connect(days_, &QLineEdit::textChanged, this, &TSRTX::checkDays);
    // A customer deleted or added in the grid changes the count shown.
    const auto recount = [this](int) { count_->setText(QString::number(rows_->rowCount())); };
    connect(rows_, &RowSet::rowRemoved, this, recount);
    connect(rows_, &RowSet::rowInserted, this, recount);
    // Runs before a caller can replace `today`, so this first list uses the real date; a test with
    // a fixed date must call query() again.
    query();
}

// Detaches the rows while both objects still exist; as child objects they are deleted later by the
// base class, and rows_ may go before the grid.
TSRTX::~TSRTX() { grid_->setRowSet(nullptr); }

// Runs on each change of the text, so typing 150 passes at 1 and 15, then prompts and falls back
// to 1. That setText calls this slot again, with a value that passes.
void TSRTX::checkDays(const QString& text)
{
    const std::optional<int> typed = NumberInput::wholeNumber(text);
    const int n = typed.value_or(0);
    if (!typed) {
        dm_.prompts().plain(this, QStringLiteral("请输入1至100之间的整数！"));
        days_->setText(QStringLiteral("1"));
        return;
    }
    if (n < 1 || n > 100) {
        dm_.prompts().plain(this, QStringLiteral("输入天数有误！\n请输入1至100之间的整数！"));
        days_->setText(QStringLiteral("1"));
        days_->setFocus();
    }
}

void TSRTX::query()
{
    // A cell edit that cannot be committed stops the query and leaves the current list standing.
    if (!grid_->commitEdit()) return;
    const int n = NumberInput::wholeNumber(days_->text()).value_or(1);
    // The range counts today: 3 days from 30 December run from "12-30" to "01-01", and the
    // condition then takes both ends of the year.
    const BirthdayRange range = BirthdayRange::of(today(), n < 1 ? 1 : n);
    const QString where = range.condition(dm_.db(), bySrbz_->isChecked() ? QStringLiteral("SRBZ") : QStringLiteral("SR"));
    qint64 count = 0;
    try {
        // A row still being edited is written before openTable replaces the rows.
        if (rows_->isEditing()) rows_->post();
        rows_->openTable(QStringLiteral("bm_kh"), where, QStringLiteral("rowid"), range.params());
        count = dm_.db().scalar(QStringLiteral("SELECT count(*) AS js FROM bm_kh WHERE ") + where, range.params()).toInteger();
    } catch (const DbError& e) {
        // After a database error both list and count are emptied, so results of an earlier query
        // do not pass for this one.
        rows_->close();
        count_->clear();
        dm_.prompts().error(this, e.message());
        return;
    }
    QStringList names;
    for (const Column& c : kColumns) {
        const int f = rows_->fieldIndex(QString::fromLatin1(c.field));
        if (f >= 0) rows_->field(f).label = QString::fromUtf8(c.title);
        names << QString::fromLatin1(c.field);
    }
    // Fields outside kColumns stay in the row set but are hidden; names are compared without
    // letter case.
    for (int f = 0; f < rows_->fieldCount(); ++f)
        if (!names.contains(rows_->field(f).name, Qt::CaseInsensitive)) rows_->field(f).visible = false;
    grid_->setColumns(names);
    for (const Column& c : kColumns) grid_->setColumnWidth(QString::fromLatin1(c.field), c.width);
    count_->setText(QString::number(count));
}

void TSRTX::closeEvent(QCloseEvent* event)
{
    // A changed customer is written first; a refused one keeps the window open.
    if (!grid_->commitAndPost()) return event->ignore();
    rows_->close();
    count_->clear();
    {
        // Blocked signals keep checkDays out of this reset.
        const QSignalBlocker block(days_);
        days_->setText(QStringLiteral("1"));
    }
    // Ignoring the event and hiding keeps the window alive for reuse. When shown again it has no
    // rows until query() runs.
    event->ignore();
    hide();
}
