// The preview window.
#include "report_ui/report_preview.h"

#include "db/system_reason.h"
#include "report/report_painter.h"
#include "report_ui/report_page_view.h"
#include "report_ui/report_printing.h"
#include "report_ui/report_running.h"
#include "services/prompts.h"

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QApplication>
#include <climits>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolBar>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
// zoomChoices() offers these texts, zoomShown() writes them and setZoom() compares against them,
// so all three must use the same constants.
const QString kFitPage = QStringLiteral("整页");
const QString kFitWidth = QStringLiteral("页宽");
}  // namespace

QStringList ReportPreview::zoomChoices()
{
    return {kFitPage, kFitWidth, "50%", "75%", "100%", "150%", "200%"};
}

ReportPreview::ReportPreview(Prompts& prompts, PreparedReport report, const QString& title, QWidget* parent)
    : QDialog(parent), prompts_(prompts), report_(std::move(report)), title_(title)
{
    // The widgets must exist before showReport() fills them.
    build();
    showReport();
}

// The preparation must not be null. Pages already laid out are taken over at once; if that was
// all, the preview behaves as one for a finished report and the timer never starts. deliver() does
// not run through guarded() here, so an exception from it reaches the caller of the constructor.
ReportPreview::ReportPreview(Prompts& prompts, std::unique_ptr<ReportPreparation> preparation, const QString& title,
                             QWidget* parent)
    : QDialog(parent), prompts_(prompts), title_(title), preparation_(std::move(preparation))
{
    build();
    preparation_->deliver(report_);
    if (preparation_->finished()) preparation_.reset();
    showReport();
    if (preparation_) slices_->start();
}

void ReportPreview::build()
{
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(title_.isEmpty() ? QStringLiteral("预览") : QStringLiteral("预览 - %1").arg(title_));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    resize(900, 680);

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("previewToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);

    auto* zoomLabel = new QLabel(QStringLiteral("缩放："));
    zoom_ = new QComboBox;
    zoom_->setObjectName(QStringLiteral("zoomBox"));
    zoom_->setEditable(true);
    zoom_->addItems(zoomChoices());
    // Percentages typed by hand are applied without being added to the list.
    zoom_->setInsertPolicy(QComboBox::NoInsert);
    zoomLabel->setBuddy(zoom_);
    bar->addWidget(zoomLabel);
    bar->addWidget(zoom_);
    bar->addSeparator();

    addCommand(bar, QStringLiteral("首页"), "firstPage", QKeySequence(Qt::CTRL | Qt::Key_Home));
    addCommand(bar, QStringLiteral("上一页"), "priorPage", QKeySequence(Qt::Key_PageUp));
    auto* pageLabel = new QLabel(QStringLiteral("页码："));
    page_ = new QSpinBox;
    page_->setObjectName(QStringLiteral("pageBox"));
    page_->setMinimum(1);
    pageLabel->setBuddy(page_);
    pages_ = new QLabel;
    pages_->setObjectName(QStringLiteral("pageCount"));
    bar->addWidget(pageLabel);
    bar->addWidget(page_);
    bar->addWidget(pages_);
    addCommand(bar, QStringLiteral("下一页"), "nextPage", QKeySequence(Qt::Key_PageDown));
    addCommand(bar, QStringLiteral("末页"), "lastPage", QKeySequence(Qt::CTRL | Qt::Key_End));
    bar->addSeparator();
    addCommand(bar, QStringLiteral("打开"), "openReport", QKeySequence::Open);
    addCommand(bar, QStringLiteral("保存"), "saveReport", QKeySequence::Save);
    addCommand(bar, QStringLiteral("打印"), "printReport", QKeySequence::Print);
    pageSetupAction_ = addCommand(bar, QStringLiteral("页面设置"), "pageSetup");
    // Stays hidden until setPageSetup() supplies a function.
    pageSetupAction_->setVisible(false);
    bar->addSeparator();
    auto* findLabel = new QLabel(QStringLiteral("查找："));
    findText_ = new QLineEdit;
    findText_->setObjectName(QStringLiteral("findText"));
    findText_->setMaximumWidth(140);
    findLabel->setBuddy(findText_);
    bar->addWidget(findLabel);
    bar->addWidget(findText_);
    addCommand(bar, QStringLiteral("查找"), "find", QKeySequence::Find);
    bar->addSeparator();
    addCommand(bar, QStringLiteral("帮助"), "help", QKeySequence::HelpContents);
    addCommand(bar, QStringLiteral("关闭"), "closePreview");

    view_ = new ReportPageView(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(view_, 1);

    auto* status = new QWidget;
    status->setObjectName(QStringLiteral("prepareStatus"));
    auto* statusLayout = new QHBoxLayout(status);
    statusLayout->setContentsMargins(6, 2, 6, 2);
    auto* progressLabel = new QLabel(QStringLiteral("正在准备报表…"));
    progress_ = new QProgressBar;
    progress_->setObjectName(QStringLiteral("prepareProgress"));
    progress_->setAccessibleName(QStringLiteral("正在准备报表…"));
    cancel_ = new QPushButton(QStringLiteral("取消"));
    cancel_->setObjectName(QStringLiteral("cancelPrepare"));
    statusLayout->addWidget(progressLabel);
    statusLayout->addWidget(progress_, 1);
    statusLayout->addWidget(cancel_);
    status->setVisible(bool(preparation_));
    layout->addWidget(status);
    slices_ = new QTimer(this);
    // With interval 0 the timer fires whenever the event loop has nothing else waiting, so the
    // window stays usable between slices.
    slices_->setInterval(0);
    connect(slices_, &QTimer::timeout, this, &ReportPreview::prepareSlice);
    connect(cancel_, &QPushButton::clicked, this, &ReportPreview::cancelPreparation);

    // Finds the actions by the object names given to addCommand() above; a name changed in one
    // place only would yield null and leave the command unconnected.
    const auto command = [this](const char* name) { return findChild<QAction*>(QString::fromLatin1(name)); };
    connect(command("firstPage"), &QAction::triggered, this, &ReportPreview::firstPage);
    connect(command("priorPage"), &QAction::triggered, this, &ReportPreview::priorPage);
    connect(command("nextPage"), &QAction::triggered, this, &ReportPreview::nextPage);
    connect(command("lastPage"), &QAction::triggered, this, &ReportPreview::lastPage);
    connect(command("openReport"), &QAction::triggered, this, &ReportPreview::openReport);
    connect(command("saveReport"), &QAction::triggered, this, &ReportPreview::saveReport);
    connect(command("printReport"), &QAction::triggered, this, &ReportPreview::printReport);
    connect(pageSetupAction_, &QAction::triggered, this, &ReportPreview::runPageSetup);
    connect(command("find"), &QAction::triggered, this, [this] {
        if (findText_->text().isEmpty()) findText_->setFocus();
        else find(findText_->text());
    });
    connect(findText_, &QLineEdit::returnPressed, this, [this] { find(findText_->text()); });
    connect(command("help"), &QAction::triggered, this, &ReportPreview::showHelp);
    connect(command("closePreview"), &QAction::triggered, this, &QDialog::accept);
    // Covers a choice from the list; the connection below covers Return after typing.
    connect(zoom_, &QComboBox::textActivated, this, &ReportPreview::setZoom);
    connect(zoom_->lineEdit(), &QLineEdit::returnPressed, this, [this] { setZoom(zoom_->currentText()); });
    // The box counts from 1, the pages from 0.
    connect(page_, &QSpinBox::editingFinished, this, [this] { showPage(page_->value() - 1); });
    connect(view_, &ReportPageView::currentPageChanged, this, &ReportPreview::pageShown);
    connect(view_, &ReportPageView::zoomChanged, this, &ReportPreview::zoomShown);

    // A replaceable default: a caller may assign another function, for example one that picks a
    // printer without a dialog.
    choosePrinter = [](QPrinter& printer, QWidget* parent) {
        QPrintDialog dialog(&printer, parent);
        dialog.setWindowTitle(QStringLiteral("打印"));
        return dialog.exec() == QDialog::Accepted;
    };
    // Comes after the connections, so the zoomChanged signal already writes the mode into the zoom
    // box.
    view_->setZoomMode(ReportPageView::ZoomMode::FitWidth);
}

ReportPreview::~ReportPreview()
{
    // The page box loses the focus and the page view signals while the children go: no handler may
    // run on a half-destroyed preview.
    for (QObject* child : findChildren<QObject*>()) disconnect(child, nullptr, this, nullptr);
}

QAction* ReportPreview::addCommand(QToolBar* bar, const QString& text, const QString& name, const QKeySequence& key)
{
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    if (!key.isEmpty()) {
        a->setShortcut(key);
        // The key works wherever the focus is within this window.
        a->setShortcutContext(Qt::WindowShortcut);
    }
    bar->addAction(a);
    return a;
}

void ReportPreview::setPageSetup(std::function<std::optional<PreparedReport>(QWidget*)> setup)
{
    // An empty function hides the command again. Assigning the public member directly would leave
    // the action's visibility as it was.
    pageSetup = std::move(setup);
    pageSetupAction_->setVisible(bool(pageSetup));
}

void ReportPreview::showReport()
{
    // The view points at the member report_, so every replacement of its content must be followed
    // by showReport() or pagesChanged().
    view_->setReport(&report_);
    showProgress();
    // Hits of the former report mean nothing in this one; the next search starts from the page
    // shown.
    lastFind_.clear();
    lastHit_ = -1;
    // Written again now that showProgress() has set the new maximum: the signal from setReport()
    // came while the box could still clamp to the old one, and an empty report sends none.
    pageShown(view_->currentPage());
    zoomShown();
}

void ReportPreview::showProgress()
{
    // At least 1, the minimum of the box, even without pages.
    page_->setMaximum(std::max(1, report_.pageCount()));
    // The trailing dots tell that the count is still growing.
    pages_->setText(preparation_ ? QStringLiteral("/ %1…").arg(report_.pageCount())
                                 : QStringLiteral("/ %1").arg(report_.pageCount()));
    if (preparation_) {
        // A maximum of 0 would turn the bar into a busy indicator. The value below is capped
        // because a progress bar ignores values beyond its maximum.
        progress_->setMaximum(std::max(1, preparation_->rowsTotal()));
        progress_->setValue(std::min(preparation_->rowsDone(), preparation_->rowsTotal()));
    }
    if (auto* status = findChild<QWidget*>(QStringLiteral("prepareStatus"))) status->setVisible(bool(preparation_));
}

// Runs on each timer tick. Small steps repeat until the work is done or 30 ms have passed; the
// clock is read after a step, so a slice may overrun by the length of one step.
void ReportPreview::prepareSlice()
{
    if (!preparation_) return;
    QElapsedTimer slice;
    slice.start();
    const int before = report_.pageCount();
    bool changed = false;
    // After a failure guarded() has already destroyed the preparation, so nothing below may touch
    // it.
    if (!guarded([&] {
            while (!preparation_->step(50) && slice.elapsed() < 30) {}
            changed = preparation_->deliver(report_);
        }))
        return;
    if (preparation_->finished()) dropPreparation();
    // Without new or redone pages the view is spared a layout, and only the progress moves.
    if (changed) {
        view_->pagesChanged();
        if (before != report_.pageCount()) lastHit_ = -1;
    }
    showProgress();
}

// Pages already delivered stay in report_. It may also be called when nothing is being prepared,
// as openReport() and runPageSetup() do.
void ReportPreview::dropPreparation()
{
    slices_->stop();
    preparation_.reset();
}

// The message waits until the stack of the work is unwound, so objects such as the busy cursor are
// gone by then. Only exceptions derived from std::exception are handled; others pass through.
bool ReportPreview::guarded(const std::function<void()>& work)
{
    QString failure;
    try {
        work();
        return true;
    } catch (const std::exception& e) {
        failure = ReportRunning::failureText(e);
    }
    // Dropped before the message, so the timer cannot start another slice while it is open.
    dropPreparation();
    failed_ = true;
    prompts_.error(this, failure);
    reject();
    return false;
}

bool ReportPreview::finishPreparation()
{
    // Nothing left to do counts as success, unless the preparation ended in a failure earlier.
    if (!preparation_) return !failed_;
    if (!guarded([this] {
            const ReportRunning::BusyCursor cursor;  // gone before a failure is said
            while (!preparation_->step(INT_MAX)) {}
            preparation_->deliver(report_);  // the finished report in place of the pages so far
        }))
        return false;
    // Must precede showProgress(), which takes a live preparation to mean that pages are still to
    // come.
    dropPreparation();
    view_->pagesChanged();
    showProgress();
    return true;
}

void ReportPreview::cancelPreparation()
{
    // A second call, or one after the last slice, neither closes the preview nor marks it as
    // cancelled.
    if (!preparation_) return;
    dropPreparation();
    cancelled_ = true;
    reject();
}

int ReportPreview::currentPage() const { return view_->currentPage(); }

void ReportPreview::showPage(int page) { view_->setCurrentPage(page); }
void ReportPreview::firstPage() { showPage(0); }
// On the first page this asks for -1, which the view clamps to 0; nextPage() relies on the same
// clamp at the other end.
void ReportPreview::priorPage() { showPage(currentPage() - 1); }
void ReportPreview::nextPage() { showPage(currentPage() + 1); }
void ReportPreview::lastPage()
{
    // Which page is the last is only known once everything is laid out.
    if (!finishPreparation()) return;
    showPage(report_.pageCount() - 1);
}

// Page 0 appears as 1. For an empty report -1 arrives, and the box stays at its minimum of 1.
void ReportPreview::pageShown(int page)
{
    const QSignalBlocker block(page_);
    page_->setValue(page + 1);
}

void ReportPreview::zoomShown()
{
    const QSignalBlocker block(zoom_);
    switch (view_->zoomMode()) {
    case ReportPageView::ZoomMode::FitPage: zoom_->setCurrentText(kFitPage); break;
    case ReportPageView::ZoomMode::FitWidth: zoom_->setCurrentText(kFitWidth); break;
    case ReportPageView::ZoomMode::Percent:
        // Only the text is rounded: after three wheel notches from 100 % the box reads 133% while
        // the view keeps 133.1 %.
        zoom_->setCurrentText(QStringLiteral("%1%").arg(qRound(view_->zoomPercent())));
        break;
    }
}

// Accepts "75", "75%" and "75 %": the sign is cut off first and the space left before it trimmed
// after. The view bounds the number, so "1000" ends at 500 %, and its signal corrects the box.
void ReportPreview::setZoom(const QString& text)
{
    const QString t = text.trimmed();
    if (t == kFitPage) return view_->setZoomMode(ReportPageView::ZoomMode::FitPage);
    if (t == kFitWidth) return view_->setZoomMode(ReportPageView::ZoomMode::FitWidth);
    QString number = t;
    if (number.endsWith(QLatin1Char('%'))) number.chop(1);
    bool ok = false;
    const double percent = number.trimmed().toDouble(&ok);
    if (!ok || percent <= 0) {
        // Puts the zoom in force back in place of text that is no positive number.
        zoomShown();
        return;
    }
    view_->setZoomPercent(percent);
}

bool ReportPreview::printReport()
{
    if (!finishPreparation()) return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title_);
    // Set before the choice, so that a print dialog starts with the full page range.
    printer.setFromTo(1, report_.pageCount());
    ReportPrinting::applyPrinterSetup(printer);
    // An empty choosePrinter prints without asking.
    if (choosePrinter && !choosePrinter(printer, this)) return false;
    QString error;
    if (!ReportPrinting::print(report_, printer, &error)) {
        prompts_.error(this, error);
        return false;
    }
    // Set only after a successful print, and kept even if a later one fails or another report is
    // opened.
    printed_ = true;
    return true;
}

bool ReportPreview::saveReport()
{
    if (!finishPreparation()) return false;
    const QString path = prompts_.saveFile(this, QStringLiteral("保存报表"), title_,
                                           QStringLiteral("报表文件 (*.frp);;PDF 文件 (*.pdf)"), QStringLiteral("frp"));
    if (path.isEmpty()) return false;
    QString error;
    // The suffix of the path decides the format, in any letter case: "a.PDF" becomes a PDF,
    // anything else a report file.
    if (QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0) {
        if (ReportPainter::writePdf(report_, path, &error, title_)) return true;
    } else {
        // The report is written to memory first, so if write() fails the file on disk has not been
        // touched.
        QBuffer bytes;
        bytes.open(QIODevice::WriteOnly);
        if (!report_.write(bytes)) {
            error = QStringLiteral("报表文件“%1”无法保存。").arg(QDir::toNativeSeparators(path));
        } else {
            // An empty reason means that the file was saved.
            const QString why = SystemReason::saveWhole(path, bytes.data());
            if (why.isEmpty()) return true;
            error = QStringLiteral("报表文件“%1”无法保存：%2").arg(QDir::toNativeSeparators(path), why);
        }
    }
    prompts_.error(this, error);
    return false;
}

bool ReportPreview::openReport()
{
    const QString path = prompts_.openFile(this, QStringLiteral("打开报表"), QString(), QStringLiteral("报表文件 (*.frp)"));
    if (path.isEmpty()) return false;
    QFile file(path);
    // Read into a local report: until it proves readable and has pages, the report shown and any
    // running preparation stay as they are.
    PreparedReport opened;
    QString error;
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("报表文件“%1”无法打开。").arg(QDir::toNativeSeparators(path));
    } else if (opened.read(file, &error)) {
        if (opened.isEmpty()) {
            error = QStringLiteral("报表文件“%1”没有页。").arg(QDir::toNativeSeparators(path));
        } else {
            // Has to go before report_ is replaced, or the next slice would deliver pages of the
            // old report into the opened one.
            dropPreparation();
            report_ = std::move(opened);
            // Only the last suffix is dropped: "stock.may.frp" gives "stock.may", later proposed
            // as the file name and used as the print job's name.
            title_ = QFileInfo(path).completeBaseName();
            showReport();
            return true;
        }
    }
    // read() may fail without giving a text, so a general one stands in.
    prompts_.error(this, error.isEmpty() ? QStringLiteral("报表文件无法读取。") : error);
    return false;
}

bool ReportPreview::find(const QString& text)
{
    if (text.isEmpty()) return false;
    // Otherwise text on pages not yet laid out would be reported as missing.
    if (!finishPreparation()) return false;
    QList<ReportPageView::Highlight> hits;
    // Collects hits in page order, which the search for the starting hit below relies on. An item
    // counts once, however often it contains the text, and its whole rectangle is highlighted.
    for (int p = 0; p < report_.pageCount(); ++p)
        for (const PreparedItem& item : report_.pages[size_t(p)].items)
            if (const auto* t = std::get_if<PreparedText>(&item))
                if (t->text.contains(text, Qt::CaseInsensitive)) hits << ReportPageView::Highlight{p, t->rect};
    if (hits.isEmpty()) {
        view_->setHighlights({});
        lastFind_.clear();
        prompts_.info(this, QStringLiteral("没有找到“%1”。").arg(text), QStringLiteral("查找"));
        return false;
    }
    int next = 0;
    // The same text again moves on by one and wraps: with three hits, index 2 is followed by 0.
    // The comparison heeds case, so "Abc" after "abc" starts a new search.
    if (text == lastFind_ && lastHit_ >= 0) {
        next = (lastHit_ + 1) % int(hits.size());
    } else {
        const int from = currentPage();
        // With hits on pages 0, 0 and 4, a search from page 2 picks index 2; from page 5 none is
        // left, so it begins again at index 0.
        for (next = 0; next < hits.size() && hits[next].page < from; ++next) {}
        if (next == hits.size()) next = 0;
    }
    lastFind_ = text;
    lastHit_ = next;
    view_->setHighlights(hits, next);
    // No scrolling when the hit is on the current page, which would otherwise jump to its top.
    if (hits[next].page != currentPage()) showPage(hits[next].page);
    return true;
}

void ReportPreview::runPageSetup()
{
    if (!pageSetup) return;
    std::optional<PreparedReport> again;
    QString failure;
    try {
        again = pageSetup(this);
    } catch (const std::exception& e) {
        failure = ReportRunning::failureText(e);  // the pages shown stay
    }
    if (!failure.isEmpty()) prompts_.error(this, failure);
    // Reached without a report both after a cancel and after a failure; the old pages and a
    // running preparation go on in either case.
    if (!again) return;
    if (again->isEmpty()) {
        prompts_.info(this, QStringLiteral("没有可打印的内容。"));
        return;
    }
    // The new layout takes the place of the whole report, so slices of the old one must not be
    // delivered over it.
    dropPreparation();
    report_ = std::move(*again);
    showReport();
}

void ReportPreview::showHelp()
{
    // Toolbar captions are spelled out in this text, so one renamed in build() has to be changed
    // here too.
    prompts_.info(this,
                  QStringLiteral("缩放：选择整页、页宽或百分比，也可按住Ctrl转动鼠标滚轮。\n"
                                 "翻页：首页、上一页、下一页、末页，或在“页码：”中输入页码。\n"
                                 "打印：选择打印机后打印。保存：存为报表文件(*.frp)或PDF文件。打开：打开保存的报表文件。\n"
                                 "查找：在“查找：”中输入文字后按回车，找到的文字以黄色标出，再按回车找下一处。"),
                  QStringLiteral("帮助"));
}

void ReportPreview::keyPressEvent(QKeyEvent* event)
{
    // Plain Home and End complement the shortcuts with Ctrl. While the find box has the focus they
    // are left alone, since there they move the text cursor.
    if (event->key() == Qt::Key_Home && event->modifiers() == Qt::NoModifier && !findText_->hasFocus()) return firstPage();
    if (event->key() == Qt::Key_End && event->modifiers() == Qt::NoModifier && !findText_->hasFocus()) return lastPage();
    QDialog::keyPressEvent(event);
}
