// The print format registry screen.
#include "printing/print_format_screen.h"

#include "db/row_set.h"
#include "db/system_reason.h"
#include "printing/print_format_registry.h"
#include "report/template_file.h"
#include "services/data_module.h"
#include "services/prompts.h"
#include "widgets/data_grid.h"
#include "widgets/master_data_screen.h"
#include "widgets/print_calls.h"
#include "widgets/window_keys.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace {

MasterDataSpec registrySpec(const QString& code)
{
    MasterDataSpec s;
    s.caption = QStringLiteral("打印格式设置");
    s.table = QStringLiteral("gg_dj");
    // The ? is filled from params, so the two must be changed together.
    s.where = QStringLiteral("DM = ?");
    s.params = {code};
    s.readColumns = {"DM", "MC", "DZ"};
    s.mode = WriteMode::Held;
    s.changedBy = MasterDataSpec::ByEdit;
    s.closeQuestion = true;
    s.navigator = {};
    s.saveText = QStringLiteral("保存");
    s.exitText = QStringLiteral("退出");
    s.saved = ScreenMessage::info(QStringLiteral("保存成功！"));
    s.failed = ScreenMessage::info(QStringLiteral("保存失败！"));
    s.size = QSize(502, 241);
    // DM is read but hidden, since it is the code the rows were selected by.
    s.columns = {MasterDataColumn("DM").hide(), MasterDataColumn("MC", QStringLiteral("名称")).wide(122),
                 MasterDataColumn("DZ", QStringLiteral("位置")).wide(350)};
    s.enterAsTab = true;
    s.screenSaverKey = true;
    return s;
}

}  // namespace

// Builds a list before showFor() has set a code, so that rows(), grid() and the button accessors
// have a list to work on from the start.
TGG_DJ::TGG_DJ(TDataModule2& dm, QWidget* parent) : QDialog(parent), dm_(dm)
{
    setObjectName(QStringLiteral("TGG_DJ"));
    setWindowTitle(QStringLiteral("打印格式设置"));
    // Naming the hints one by one replaces the default set, which leaves the window without a
    // maximize button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    resize(502, 241);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    buildList();
}

TGG_DJ::~TGG_DJ() = default;

// Replaces the list with one for the current code_. The old list is deleted with its grid, rows
// and buttons, so pointers or references taken from the accessors before this call must not be
// used after it.
void TGG_DJ::buildList()
{
    // Each opening reads its rows afresh; nothing is kept between two openings.
    if (list_) {
        layout()->removeWidget(list_);
        delete list_;
    }
    list_ = new MasterDataScreen(dm_, registrySpec(code_), this);
    layout()->addWidget(list_);

    // A toolbar of flat buttons at the top, left to right: 保存, 设计, 退出.
    QHBoxLayout* bar = list_->topBar();
    // takeAt() hands the item over without deleting it, hence the delete. A new stretch follows
    // once 设计 has been added, which keeps the buttons to the left.
    if (QLayoutItem* stretch = bar->takeAt(0)) delete stretch;
    design_ = new QPushButton(QStringLiteral("设计"));
    design_->setObjectName(QStringLiteral("designButton"));
    list_->addButton(design_);
    bar->addStretch();
    const QStyle* st = style();
    const std::pair<QPushButton*, QStyle::StandardPixmap> icons[] = {
        {list_->saveButton(), QStyle::SP_DialogSaveButton},
        {design_, QStyle::SP_FileDialogDetailedView},
        {list_->exitButton(), QStyle::SP_DialogCloseButton}};
    for (auto [b, icon] : icons) {
        b->setFlat(true);
        // Buttons in a QDialog are auto-default, so Enter could press one of them while the user
        // is moving through the grid.
        b->setAutoDefault(false);
        b->setIcon(st->standardIcon(icon));
    }
    // Cuts the button's own links to the list, so that a click reaches only close() of this window
    // and the question about changes is put in closeEvent().
    disconnect(list_->exitButton(), nullptr, list_, nullptr);
    connect(list_->exitButton(), &QPushButton::clicked, this, &QWidget::close);
    connect(design_, &QPushButton::clicked, this, &TGG_DJ::design);
    connect(list_, &MasterDataScreen::screenSaverRequested, this, &TGG_DJ::screenSaverRequested);

    DataGrid* g = list_->grid();
    g->setRowsFixed(true);  // the rows are delivered with the database
    g->setEllipsisButton(QStringLiteral("DZ"));
    connect(g, &DataGrid::ellipsisClicked, this, [this](const QString& field) {
        if (field.compare(QLatin1String("DZ"), Qt::CaseInsensitive) == 0) chooseFile();
    });
}

RowSet& TGG_DJ::rows() const { return list_->rows(); }
DataGrid* TGG_DJ::grid() const { return list_->grid(); }
bool TGG_DJ::isChanged() const { return list_->isChanged(); }
QPushButton* TGG_DJ::saveButton() const { return list_->saveButton(); }
QPushButton* TGG_DJ::designButton() const { return design_; }
QPushButton* TGG_DJ::exitButton() const { return list_->exitButton(); }

// Wraps the list in HeldSources, so that design() asks for the sources when it needs them instead
// of keeping plain pointers.
void TGG_DJ::showFor(const QString& code, bool modal, const QList<ReportSource>& sources)
{
    // Not modal, the screen that offered a set may close first: a set gone is no longer offered.
    showFor(code, modal, HeldSources(sources));
}

void TGG_DJ::showFor(const QString& code, bool modal, const ReportSourcesOf& sources)
{
    // When the open window may not drop its changes, it is brought to the front with its old code
    // and sources and the new request is given up. This has to come before code_ and sources_ are
    // replaced.
    if (isVisible() && !list_->queryClose()) {
        raise();
        activateWindow();
        return;
    }
    code_ = code;
    sources_ = sources;
    // Must follow the assignment of code_, which selects the rows.
    buildList();
    // Centres the window: with 1920 x 1040 available from (0, 0) the centre is (959, 519), and a
    // 502 x 241 window has its own at (250, 120), so it moves to (709, 399).
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    if (modal) {
        // Modality does not change on a window that is already shown, so it is hidden first.
        // exec() then returns only when the window is closed.
        if (isVisible()) hide();
        exec();
    } else {
        setModal(false);
        show();
        raise();
        activateWindow();
    }
}

bool TGG_DJ::save() { return list_->save(true); }

void TGG_DJ::chooseFile()
{
    RowSet& r = rows();
    if (r.currentRow() < 0) return;
    // Ends a cell edit in progress first; if its text is refused, no file is asked for.
    if (!grid()->commitEdit()) return;
    r.edit();
    const QString chosen = dm_.prompts().openFile(this, QStringLiteral("选择打印格式"), QStringLiteral("./PrintFormat"),
                                                  QStringLiteral("*.frf (*.frf)"));
    if (chosen.isEmpty()) return;
    // Only the bare name is kept: a file chosen in PrintFormat/sub is also taken into PrintFormat
    // itself under that name.
    const QString name = QFileInfo(chosen).fileName();
    // Comes before DZ is set, so a refused or failed copy leaves the old name in the row.
    if (!takeIntoPrintFormat(chosen, name)) return;
    QString error;
    if (!r.setValue(QStringLiteral("DZ"), name, &error)) dm_.prompts().warn(this, error);
}

// The result tells whether the name may be stored in DZ, which is also true in cases where nothing
// is copied.
bool TGG_DJ::takeIntoPrintFormat(const QString& chosen, const QString& name)
{
    // The registry names files inside PrintFormat only: a template from elsewhere is copied there.
    const QString target = PrintFormatRegistry::templatePath(dm_.dir(), name);
    // On Linux a backslash can be part of a file name, but templatePath() reads it as a separator:
    // a\b.frf would then mean b.frf in the folder a.
    if (target.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
        dm_.prompts().warn(this, PrintFormatRegistry::unusableNameText(name));
        return false;
    }
    const QFileInfo source(chosen);
    if (!source.exists()) return true;  // nothing to copy: looked for by its name in PrintFormat
    // Canonical paths follow links, so a file reached by another route is not copied onto itself.
    // They are empty for missing files, which is why both are checked for existence first.
    if (QFileInfo::exists(target) && source.canonicalFilePath() == QFileInfo(target).canonicalFilePath()) return true;
    QString error;
    // Loaded only as a test that it is a usable template; the copy below takes the file's bytes as
    // they are.
    if (!TemplateFile::load(chosen, &error)) {
        dm_.prompts().warn(this, error);
        return false;
    }
    QFile in(chosen);
    if (!in.open(QIODevice::ReadOnly)) {
        dm_.prompts().warn(this, QStringLiteral("打印格式文件“%1”无法读取：%2").arg(name, in.errorString()));
        return false;
    }
    const QByteArray bytes = in.readAll();
    if (QFileInfo::exists(target)) {
        QFile there(target);
        // Equal contents need no question. A target that cannot be read is treated like one that
        // differs.
        if (there.open(QIODevice::ReadOnly) && there.readAll() == bytes) return true;
        // 否 keeps the one there and names it, 取消 changes nothing.
        const int answer = dm_.prompts().ask(this, QStringLiteral("PrintFormat文件夹中已有“%1”，是否用所选的文件替换？").arg(name),
                                             QStringLiteral("提示"), Prompts::Yes | Prompts::No | Prompts::Cancel);
        // Yes goes on to the copy. No returns true, so the name is stored and refers to the file
        // already there; Cancel returns false and DZ stays as it was.
        if (answer != Prompts::Yes) return answer == Prompts::No;
    }
    QDir().mkpath(QFileInfo(target).absolutePath());
    // An empty text means success; otherwise it is the reason shown to the user.
    const QString why = SystemReason::saveWhole(target, bytes);
    if (!why.isEmpty()) {
        dm_.prompts().warn(this, QStringLiteral("打印格式文件“%1”无法复制到PrintFormat文件夹：%2").arg(name, why));
        return false;
    }
    return true;
}

void TGG_DJ::design()
{
    // Takes over a cell still being edited, so the designer opens the name now in the row, saved
    // or not.
    if (!grid()->commitEdit()) return;
    RowSet& r = rows();
    // Without a current row the name stays empty, which leads to the message to choose a file
    // first.
    const QString file = r.currentRow() < 0 ? QString() : r.fieldValue(QStringLiteral("DZ")).toText();
    const QString path = PrintFormatRegistry::templatePath(dm_.dir(), file);
    if (path.isEmpty()) {
        dm_.prompts().warn(this, PrintFormatRegistry::unusableNameText(file));
        return;
    }
    if (!designer) {
        dm_.prompts().plain(this, QStringLiteral("尚未提供"));
        return;
    }
    // The sources are fetched at this moment, not when the window was opened; without a supplier
    // the designer gets an empty list.
    designer(this, path, sources_ ? sources_() : QList<ReportSource>{});
}

void TGG_DJ::closeEvent(QCloseEvent* event)
{
    // The exit button and the title bar's close button both end up here. A refusal keeps the
    // window open with its changes.
    if (!list_->queryClose()) {
        event->ignore();
        return;
    }
    // The window is kept for the run; its rows are let go until the next opening.
    list_->rows().close();
    event->accept();
    QDialog::closeEvent(event);
}

// QDialog answers Esc with reject(), which would hide the window without the question asked in
// closeEvent().
void TGG_DJ::keyPressEvent(QKeyEvent* event)
{
    // Esc does not close the window.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
