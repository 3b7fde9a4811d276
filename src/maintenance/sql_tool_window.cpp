/*
 * Builds a window with a statement pane above a result pane and runs the typed text against the
 * data module's database. Buttons and keys lead to the same methods: execute() hands the statement
 * to SqlToolRunner and turns the outcome into either text in the result pane or a message. Opening
 * and saving share one remembered script path, so a file that was opened is also the one saved to.
 * Leaving the tool only hides it, and both panes keep their text.
 */
#include "maintenance/sql_tool_window.h"

#include "db/system_reason.h"
#include "maintenance/sql_tool_runner.h"
#include "services/data_module.h"
#include "services/prompts.h"
#include "services/text_codec.h"

#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>

TSQL_YJ::TSQL_YJ(TDataModule2& dm, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint),
      dm_(dm)
{
    setObjectName("TSQL_YJ");
    setWindowTitle(QStringLiteral("数据分析工具"));
    resize(720, 520);

    QFont mono(QStringLiteral("宋体"));
    mono.setPixelSize(12);
    mono.setStyleHint(QFont::TypeWriter);
    mono.setFixedPitch(true);

    statement_ = new QPlainTextEdit;
    statement_->setObjectName("statementPane");
    statement_->setAccessibleName(QStringLiteral("语句"));
    statement_->setFont(mono);
    statement_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    result_ = new QPlainTextEdit;
    result_->setObjectName("resultPane");
    result_->setAccessibleName(QStringLiteral("结果"));
    result_->setFont(mono);
    result_->setLineWrapMode(QPlainTextEdit::NoWrap);
    result_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    result_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* bar = new QHBoxLayout;
    // A null slot marks the exit button, which is connected to hide() instead of a method of this
    // class.
    struct B { const char* caption; const char* name; void (TSQL_YJ::*slot)(); };
    const B buttons[] = {{"打 开", "btnOpen", &TSQL_YJ::openScript}, {"保 存", "btnSave", &TSQL_YJ::saveScript},
                         {"执 行", "btnExecute", &TSQL_YJ::execute}, {"删 除", "btnClear", &TSQL_YJ::clearResults},
                         {"退 出", "btnExit", nullptr}};
    for (const B& b : buttons) {
        auto* button = new QPushButton(QString::fromUtf8(b.caption));
        button->setObjectName(b.name);
        button->setAutoDefault(false);
        bar->addWidget(button);
        if (b.slot) connect(button, &QPushButton::clicked, this, b.slot);
        else connect(button, &QPushButton::clicked, this, &QWidget::hide);
    }
    bar->addStretch();
    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(statement_);
    splitter->addWidget(result_);
    // Index 1 is the result pane; the statement pane has no stretch of its own, so extra height
    // goes to the results.
    splitter->setStretchFactor(1, 3);
    // The buttons, splitter and panes were created without a parent and become children of the
    // window through this layout. The filter loop at the end depends on that, because
    // findChildren() finds only widgets already in the tree.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(splitter, 1);

    // The window sees every key before its panes.
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

void TSQL_YJ::showTool()
{
    // Centres by the window's size without its frame: on an available area of 1920 x 1040 at the
    // origin, a 720 x 520 window moves to (959 - 359, 519 - 259) = (600, 260). Without a primary
    // screen the position is left alone.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
    activateWindow();
    statement_->setFocus();
}

bool TSQL_YJ::handleKey(QKeyEvent* key)
{
    // Both the main and the keypad Enter run the statement, whatever modifiers are held, so
    // neither puts a line break into the statement pane.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        execute();
        return true;
    }
    if (key->key() == Qt::Key_Escape) {
        hide();
        return true;
    }
    return false;
}

bool TSQL_YJ::eventFilter(QObject* watched, QEvent* event)
{
    // The type test comes first because the cast is valid only for key events. Returning true
    // stops delivery, so the focused pane or button does not handle Enter or Escape as well.
    if (event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent*>(event))) return true;
    return QWidget::eventFilter(watched, event);
}

// The filter is installed on the children but not on the window itself, so keys sent directly to
// the window are handled here.
void TSQL_YJ::keyPressEvent(QKeyEvent* event)
{
    if (!handleKey(event)) QWidget::keyPressEvent(event);
}

void TSQL_YJ::append(const QString& block)
{
    // appendPlainText() starts a new paragraph, and the added line break leaves an empty line
    // between blocks: "A" then "B" reads A, blank, B. The first block gets no leading blank line.
    result_->appendPlainText(result_->document()->isEmpty() ? block : QStringLiteral("\n") + block);
}

void TSQL_YJ::execute()
{
    // The whole pane is run, not just a selection.
    const SqlToolRunner::Result r = SqlToolRunner::run(dm_.db(), statement_->toPlainText());
    Prompts& prompts = dm_.prompts();
    switch (r.outcome) {
    case SqlToolRunner::Outcome::Nothing: break;
    case SqlToolRunner::Outcome::Appended: append(r.text); break;
    case SqlToolRunner::Outcome::NoRows: prompts.info(this, QStringLiteral("无符合条件的数据！"), QStringLiteral("提示：")); break;
    case SqlToolRunner::Outcome::Done: prompts.info(this, QStringLiteral("操作成功！"), QStringLiteral("提示：")); break;
    case SqlToolRunner::Outcome::Failed:
        prompts.info(this, r.text.isEmpty() ? QStringLiteral("命令有误！") : QStringLiteral("命令有误！\n") + r.text,
                     QStringLiteral("提示："));
        break;
    }
}

void TSQL_YJ::openScript()
{
    const QString file = dm_.prompts().openFile(this, QStringLiteral("打开"), dm_.dir().root(),
                                                QStringLiteral("文本文件 (*.txt)"));
    // An empty name means no file was chosen; the text and the remembered path stay as they are.
    if (file.isEmpty()) return;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        dm_.prompts().error(this, QStringLiteral("无法读取文件：%1（%2）").arg(file, f.errorString()));
        return;
    }
    // Set only after the file could be opened, so a failed open leaves the earlier save target in
    // place.
    scriptFile_ = file;
    statement_->setPlainText(TextCodec::decodeLocalFile(f.readAll()));
}

void TSQL_YJ::saveScript()
{
    // The name is asked for only while none is remembered; later saves overwrite the same file
    // without asking.
    if (scriptFile_.isEmpty()) {
        const QString file = dm_.prompts().saveFile(this, QStringLiteral("保存为"), dm_.dir().root(),
                                                    QStringLiteral("文本文件 (*.txt)"), QStringLiteral("txt"));
        if (file.isEmpty()) return;
        scriptFile_ = file;
    }
    // An empty reason means the file was written, which is not announced; the text is stored as
    // UTF-8.
    if (const QString why = SystemReason::saveWhole(scriptFile_, statement_->toPlainText().toUtf8()); !why.isEmpty())
        dm_.prompts().error(this, QStringLiteral("无法写入文件：%1（%2）").arg(scriptFile_, why));
}

void TSQL_YJ::clearResults() { result_->clear(); }
