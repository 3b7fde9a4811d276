/*
 * Lets the user edit the receipt printer's port, characters per line and print mode, and try them
 * before storing them. The constructor shows the values in stored_, refreshPorts fills the port
 * list and chooses defaultPort_, and two slots keep the hint labels in step with the fields. save
 * and printTestPage both take their values from shown, which checks them. stored_ changes only
 * after a successful write, and done compares the fields with it to decide whether to ask before
 * closing.
 */
#include "orders/receipt_printer_dialog.h"

#include "orders/receipt_test_page.h"
#include "platform/receipt_port.h"
#include "services/data_module.h"
#include "services/prompts.h"
#include "widgets/form_controls.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Enter in a field never presses a button of this dialog.
QPushButton* button(const QString& text, const char* name)
{
    QPushButton* b = namedButton(text, name);
    b->setAutoDefault(false);
    return b;
}

}  // namespace

TReceiptPrinter::TReceiptPrinter(TDataModule2& dm, QWidget* parent)
    : QDialog(parent), dm_(dm), stored_(ReceiptPrinterSettings::read(dm.settings()))
{
    setObjectName(QStringLiteral("TReceiptPrinter"));
    setWindowTitle(QStringLiteral("小票打印机"));

    port_ = new QComboBox;
    port_->setObjectName(QStringLiteral("comboPort"));
    port_->setEditable(true);
    // Typed text must not become a list item, because showPortKind takes a port in the list for
    // one that was found.
    port_->setInsertPolicy(QComboBox::NoInsert);
    port_->setMinimumContentsLength(24);
    port_->setToolTip(QStringLiteral("设备路径（如 /dev/usb/lp0、/dev/ttyUSB0），或 cups: 加打印队列名"));
    portKind_ = new QLabel;
    portKind_->setObjectName(QStringLiteral("labelPortKind"));
    refresh_ = button(QStringLiteral("刷新"), "btnRefresh");
    chars_ = new QLineEdit;
    chars_->setObjectName(QStringLiteral("editCharsPerLine"));
    chars_->setMaxLength(4);
    chars_->setText(QString::number(stored_.charsPerLine));
    mode_ = new QComboBox;
    mode_->setObjectName(QStringLiteral("comboMode"));
    // The enum value travels as item data, so the mode is read back independently of the order or
    // wording of the items.
    mode_->addItem(QStringLiteral("文字"), int(ReceiptPrinterSettings::Mode::Text));
    mode_->addItem(QStringLiteral("图像"), int(ReceiptPrinterSettings::Mode::Image));
    mode_->setCurrentIndex(mode_->findData(int(stored_.mode)));
    found_ = new QLabel;
    found_->setObjectName(QStringLiteral("labelFound"));
    found_->setWordWrap(true);

    // One row per setting.
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(port_, 1);
    portRow->addWidget(refresh_);
    form_ = new QFormLayout;
    form_->addRow(buddyLabel(QStringLiteral("端口："), port_), portRow);
    form_->addRow(QString(), portKind_);
    form_->addRow(buddyLabel(QStringLiteral("每行字数："), chars_), chars_);
    form_->addRow(QString(), new QLabel(QStringLiteral("58 毫米纸一般为 32，80 毫米纸为 48（一个汉字占两个）")));
    form_->addRow(buddyLabel(QStringLiteral("打印方式："), mode_), mode_);
    modeHint_ = new QLabel;
    modeHint_->setObjectName(QStringLiteral("labelModeHint"));
    form_->addRow(QString(), modeHint_);

    auto* test = button(QStringLiteral("打印测试页"), "btnTestPage");
    auto* save = button(QStringLiteral("保存"), "btnSave");
    auto* close = button(QStringLiteral("关闭"), "btnClose");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(test);
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form_);
    layout->addWidget(found_);
    layout->addLayout(buttons);

    connect(refresh_, &QPushButton::clicked, this, &TReceiptPrinter::refreshPorts);
    connect(test, &QPushButton::clicked, this, &TReceiptPrinter::printTestPage);
    connect(save, &QPushButton::clicked, this, &TReceiptPrinter::save);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(port_, &QComboBox::currentTextChanged, this, &TReceiptPrinter::showPortKind);
    connect(mode_, &QComboBox::currentIndexChanged, this, &TReceiptPrinter::showModeHint);
    connect(chars_, &QLineEdit::textChanged, this, &TReceiptPrinter::showModeHint);
    // chars_ and mode_ got their values before the signals were connected, so the hint has to be
    // filled once by hand.
    showModeHint();

    // refreshPorts keeps whatever text the field holds, so the stored port goes in first and stays
    // shown even when that printer is not found now.
    port_->setEditText(stored_.port);
    refreshPorts();
}

void TReceiptPrinter::refreshPorts()
{
    // Taken before clear, which would lose a path the user has typed.
    const QString current = port_->currentText();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QList<ReceiptPort::Found> found = ReceiptPort::find();
    QApplication::restoreOverrideCursor();
    // The system device is the fallback; the first port found that is not serial replaces it. With
    // a serial port first and another kind second, the second becomes the default, and with serial
    // ports alone the fallback stays.
    defaultPort_ = ReceiptPort::systemDevice();
    for (const ReceiptPort::Found& f : found)
        if (f.kind != ReceiptPort::Kind::Serial) {
            defaultPort_ = f.port;
            break;
        }
    {
        // Without the blocker, clearing and refilling would run showPortKind against a half-filled
        // list. The call at the end updates the label once instead.
        const QSignalBlocker block(port_);
        port_->clear();
        for (const ReceiptPort::Found& f : found) port_->addItem(f.port, f.description);
        // Adding to an empty combo box selects the first item, so the selection is undone before
        // the user's text is put back.
        port_->setCurrentIndex(-1);
        port_->setEditText(current);
    }
    found_->setText(found.isEmpty() ? QStringLiteral("没有找到小票打印机：请连接并打开打印机后按“刷新”，或直接输入设备路径。")
                                    : QStringLiteral("找到 %1 个端口。").arg(found.size()));
    showPortKind();
}

void TReceiptPrinter::showPortKind()
{
    const QString port = port_->currentText().trimmed();
    // Looks up the text itself, since typing a path does not select the matching item. The data of
    // an item is the description that refreshPorts stored with it.
    const int i = port_->findText(port);
    if (port.isEmpty())
        portKind_->setText(QStringLiteral("未选择：使用 %1").arg(defaultPort_));
    else
        portKind_->setText(i >= 0 ? port_->itemData(i).toString() : QStringLiteral("没有找到这个端口"));
}

void TReceiptPrinter::showModeHint()
{
    if (ReceiptPrinterSettings::Mode(mode_->currentData().toInt()) == ReceiptPrinterSettings::Mode::Text) {
        modeHint_->setText(QStringLiteral("打印机没有中文字库、汉字打不出来时选“图像”"));
        return;
    }
    // This runs on each keystroke, so a half-typed number is not reported; the default of 32 is
    // used for the hint instead. Typing 48 gives 576 dots and the 80 mm text, 32 gives 384 dots
    // and 58 mm.
    QString ignored;
    ReceiptPrinterSettings s;
    s.charsPerLine = ReceiptPrinterSettings::parseCharsPerLine(chars_->text(), &ignored).value_or(s.charsPerLine);
    const bool wide = s.paperDots() == ReceiptPrinterSettings::kDots80mm;
    modeHint_->setText(QStringLiteral("画成 %1 点宽的图像（%2 毫米纸），打完切纸").arg(s.paperDots()).arg(wide ? 80 : 58));
}

std::optional<ReceiptPrinterSettings> TReceiptPrinter::shown()
{
    QString error;
    // Only the number can be refused. The port is passed on as typed apart from outer blanks, and
    // an empty one is valid and means the default printer.
    const auto chars = ReceiptPrinterSettings::parseCharsPerLine(chars_->text(), &error);
    if (!chars) {
        dm_.prompts().info(this, error);
        chars_->setFocus();
        chars_->selectAll();
        return std::nullopt;
    }
    ReceiptPrinterSettings s;
    s.port = port_->currentText().trimmed();
    s.charsPerLine = *chars;
    s.mode = ReceiptPrinterSettings::Mode(mode_->currentData().toInt());
    return s;
}

bool TReceiptPrinter::save()
{
    const auto s = shown();
    if (!s) return false;
    QString error;
    // On failure stored_ keeps its old values, so closing the dialog still asks about the unsaved
    // ones.
    if (!s->write(dm_.settings(), &error)) {
        dm_.prompts().info(this, error);
        return false;
    }
    stored_ = *s;
    // Shows the number as it was stored, so full-width digits turn into plain ones.
    chars_->setText(QString::number(s->charsPerLine));
    dm_.prompts().plain(this, QStringLiteral("保存成功！"));
    return true;
}

bool TReceiptPrinter::printTestPage()
{
    const auto s = shown();
    if (!s) return false;
    QString studio;
    try {
        studio = dm_.db().scalar(QStringLiteral("SELECT GSMC FROM bm_gsxx ORDER BY rowid LIMIT 1")).toText();
    } catch (const DbError&) {
        // The page names the studio when it can.
    }
    // The default is determined afresh here and not taken from defaultPort_, which dates from the
    // last refresh.
    const QString port = s->port.isEmpty() ? ReceiptPort::defaultPort() : s->port;
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool sent = ReceiptPort(port).send(ReceiptTestPage::build(studio, *s, QDateTime::currentDateTime()), &error);
    // Restored before either message, so that the prompt does not appear under a wait cursor.
    QApplication::restoreOverrideCursor();
    if (!sent) {
        dm_.prompts().error(this, error);
        return false;
    }
    dm_.prompts().plain(this, QStringLiteral("测试页已发送到%1。").arg(ReceiptPort::shownName(port)));
    return true;
}

// The close button and Esc both go through reject, which calls done, so the question is asked here
// for either way out.
void TReceiptPrinter::done(int result)
{
    // Leaving with values that differ from the stored ones asks first.
    QString ignored;
    // The parsed number is compared, not the text, so another spelling of the stored number is no
    // change. Text that cannot be parsed becomes -1, which lies outside the accepted range and
    // therefore counts as changed.
    const auto chars = ReceiptPrinterSettings::parseCharsPerLine(chars_->text(), &ignored);
    const bool changed = port_->currentText().trimmed() != stored_.port || chars.value_or(-1) != stored_.charsPerLine
                         || mode_->currentData().toInt() != int(stored_.mode);
    if (changed) {
        const int answer = dm_.prompts().ask(this, QStringLiteral("当前还没有保存，是否现在保存？"), QStringLiteral("提示"),
                                             Prompts::Yes | Prompts::No | Prompts::Cancel, Prompts::Information);
        // Returning without QDialog::done keeps the dialog open. A failed save does the same, so
        // the values entered are not lost.
        if (answer == Prompts::Cancel) return;
        if (answer == Prompts::Yes && !save()) return;
    }
    QDialog::done(result);
}
