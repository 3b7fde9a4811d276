// The receipt printer inside the main window: 系统设置 → 小票打印机 by mouse and by keyboard, and the
// first 收款确认 of a new installation on a computer without printers.
#include "app/screens.h"
#include "core/login_test_support.h"
#include "db/row_set.h"
#include "order_test_support.h"
#include "raster_receipt_decoder.h"
#include "orders/receipt_printer_dialog.h"
#include "orders/receipt_raster.h"
#include "orders/receipt_test_page.h"
#include "orders/sales_order_form.h"
#include "report/report_object_kinds.h"
#include "services/text_codec.h"
#include "shell/main_window.h"
#include "support/fake_devices.h"
#include "support/key_input.h"
#include "support/recording_desktop_services.h"
#include "support/sqlcipher_shell.h"
#include "support/temp_program_dir.h"
#include "support/window_activation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A new installation: the program folder as installed (the shipped print formats), no print options yet.
struct NewInstallation {
    // The window is built from the data module and the desktop services, so both are declared
    // before it and outlive it. The body puts the print formats in place and sets the login step
    // before start(), then shows and activates the window.
    NewInstallation() : window(p.dm(), desktop)
    {
        ReportObjectKinds::registerStandardKinds();
        for (const QString& f : QDir(QStringLiteral(QINGHE_SOURCE_DIR "/resources/program/PrintFormat")).entryList(QDir::Files)) {
            // QFile::copy does not overwrite, so a file already there has to go first or the
            // shipped format would not replace it.
            QFile::remove(p.file("PrintFormat/" + f));
            QFile::copy(QStringLiteral(QINGHE_SOURCE_DIR "/resources/program/PrintFormat/") + f, p.file("PrintFormat/" + f));
        }
        window.setLoginStep([this] { return logInDirectly(p.dm(), "sa", "123"); });
        registerScreens(window);
        // EXPECT, because GoogleTest's fatal ASSERT returns from the function and cannot be used
        // in a constructor. A failed start is recorded and the construction goes on.
        EXPECT_TRUE(window.start());
        createLongLivedWindows(window);
        window.show();
        // The keyboard steps need an active window: without one QApplication::focusWidget() is
        // null and focus() has nothing to send keys to.
        EXPECT_TRUE(activateAndWait(&window)) << "active: " << activeWindowName();
    }
    FakeDevices devices;
    TempProgramDir p;
    RecordingDesktopServices desktop;
    TForm1 window;
};

// Opened without the Text flag, so line ends stay as they are in the file; the checks for "\r\n"
// after a setting depend on it. The marker makes an unreadable file show up in a failed
// comparison.
QString fileText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<unreadable>");
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Keeps the list order, so comparing the result checks the order of the entries as well as their
// texts.
QStringList comboItems(QComboBox* c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
    return out;
}

// A missing child is reported by name and null is returned. A function with a return value cannot
// use ASSERT, so the test does not stop here.
template <class T> T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    EXPECT_TRUE(c) << name;
    return c;
}

// Asked anew at every use, because each Tab moves the focus. The result can be null while no
// window is active.
QWidget* focus() { return QApplication::focusWidget(); }

// Runs `step` once the dialog is open (a menu may be in the way first); closes it if the step did not.
void whenDialogOpen(const std::function<void(TReceiptPrinter*)>& step)
{
    // Call this before the click or key that opens the dialog. The function returns at once, and
    // the timer finds the dialog later, from whichever event loop is then running, including the
    // dialog's own.
    auto* poll = new QTimer;
    auto* waited = new QElapsedTimer;
    waited->start();
    // The step is captured by value because this function has returned by the time it runs. What
    // the step itself captures by reference must live until then.
    QObject::connect(poll, &QTimer::timeout, [poll, waited, step] {
        auto* d = qobject_cast<TReceiptPrinter*>(QApplication::activeModalWidget());
        // The cast gives null for no modal widget and for one of another class, so polling goes on
        // for up to 5 seconds.
        if (!d && waited->elapsed() < 5000) return;
        // Stopped before the step runs: steps wait with qWait and qWaitFor, which process events,
        // and a running timer would start the same step again inside itself.
        poll->stop();
        poll->deleteLater();
        delete waited;
        if (!d) {
            ADD_FAILURE() << "the dialog did not open";
            return;
        }
        step(d);
        if (d->isVisible()) {
            ADD_FAILURE() << "the dialog stayed open";
            // The qualified call runs QDialog's own done() and skips any override, so a dialog
            // with unsaved values is closed without a question that could hold the test up.
            d->QDialog::done(QDialog::Rejected);
        }
    });
    poll->start(20);
}

}  // namespace

TEST(ReceiptPrinterDialog, FromTheSystemMenuByMouseAndByKeyboard)
{
    NewInstallation run;
    run.p.db().exec("UPDATE bm_gsxx SET GSMC = ?", {QStringLiteral("青禾影楼")});
    // Both ports are added before the dialog opens, since its list and the count in its label are
    // checked before any refresh. The returned path is the text expected in the list and in the
    // messages.
    const QString usb = run.devices.add("/dev/usb/lp0");
    const QString serial = run.devices.addSerial("ttyS0", "4");
    const QString ini = run.p.file("Default.ini");

    // By mouse: the menu, its entry; the port chosen from the list, 每行字数 typed in full-width digits,
    // the test page, 保存, 关闭.
    bool shown = false;
    // Armed first and run later. An ASSERT inside this lambda leaves just the lambda, not the
    // test, so the checks after the menu click still run.
    whenDialogOpen([&](TReceiptPrinter* d) {
        shown = true;
        EXPECT_EQ(d->windowTitle(), QStringLiteral("小票打印机"));
        auto* port = child<QComboBox>(d, "comboPort");
        auto* chars = child<QLineEdit>(d, "editCharsPerLine");
        EXPECT_EQ(inputByLabel<QComboBox>(d, QStringLiteral("端口：")), port);
        EXPECT_EQ(inputByLabel(d, QStringLiteral("每行字数：")), chars);
        EXPECT_EQ(comboItems(port), QStringList({usb, serial}));
        // No port has been saved yet, so the box is empty although two ports were found: the
        // dialog does not pick one by itself.
        EXPECT_EQ(port->currentText(), QString());
        EXPECT_EQ(child<QLabel>(d, "labelFound")->text(), QStringLiteral("找到 2 个端口。"));
        EXPECT_EQ(chars->text(), "32");

        port->showPopup();
        QAbstractItemView* list = port->view();
        // Item views take mouse events on their viewport, and visualRect() is in viewport
        // coordinates. Row 0 is the USB port, as the list comparison above established.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
        EXPECT_EQ(port->currentText(), usb);
        EXPECT_EQ(child<QLabel>(d, "labelPortKind")->text(), QStringLiteral("USB 打印机"));
        QTest::mouseDClick(chars, Qt::LeftButton);
        // With the old 32 selected, typing replaces it; otherwise the new digits would be added to
        // it.
        chars->selectAll();
        typeText(chars, QStringLiteral("４８"));

        QTest::mouseClick(child<QPushButton>(d, "btnTestPage"), Qt::LeftButton);
        EXPECT_EQ(run.p.prompts.texts(), QStringList{QStringLiteral("测试页已发送到“%1”。").arg(usb)});
        const QByteArray page = fileBytes(usb);
        EXPECT_TRUE(page.startsWith("\x1B\x40\x1C\x26" + TextCodec::toGbk(QStringLiteral("青禾影楼")) + "\r\n"));
        // The full-width digits must have been understood as 48: the ruler is exactly 48
        // characters long. After saving, the field shows them as plain digits.
        EXPECT_TRUE(page.contains("....+....1....+....2....+....3....+....4....+...\r\n"));
        EXPECT_TRUE(page.endsWith(ReceiptTestPage::kCut));
        EXPECT_FALSE(fileText(ini).contains("lptzs"));  // the page uses what is shown, unsaved

        run.p.prompts.clear();
        QTest::mouseClick(child<QPushButton>(d, "btnSave"), Qt::LeftButton);
        EXPECT_EQ(run.p.prompts.texts(), QStringList{QStringLiteral("保存成功！")});
        EXPECT_EQ(chars->text(), "48");
        // Cleared so that the check after closing sees just the prompts that closing itself
        // raised.
        run.p.prompts.clear();
        QTest::mouseClick(child<QPushButton>(d, "btnClose"), Qt::LeftButton);
        EXPECT_FALSE(d->isVisible());
        EXPECT_TRUE(run.p.prompts.texts().isEmpty());  // nothing left unsaved: no question
    });
    QMenu* system = run.window.findChild<QMenu*>(QStringLiteral("系统设置"));
    ASSERT_TRUE(system);
    QMenuBar* bar = run.window.menuBar();
    // Queued before the menu bar is clicked, so it runs from the event loop once events are
    // processed. It then waits for the menu to be visible, because the entry's position is needed
    // for the click.
    QTimer::singleShot(0, [&] {
        QAction* entry = run.window.menuEntry(QStringLiteral("小票打印机"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return system->isVisible(); }));
        QTest::mouseClick(system, Qt::LeftButton, {}, system->actionGeometry(entry).center());
    });
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(system->menuAction()).center());
    // Processes events until the step has begun. The flag is set on the step's first line, so this
    // also fails when the entry opens no receipt printer dialog.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown; }, 5000));
    QTest::qWait(50);
    // Reads the file itself, not the dialog, so the values must have been written to disk with CR
    // LF line ends.
    EXPECT_TRUE(fileText(ini).contains(QStringLiteral("lpt=%1\r\n").arg(usb)));
    EXPECT_TRUE(fileText(ini).contains("lptzs=48\r\n"));

    // By keyboard: Alt into the menu bar, Enter opens 系统设置, Down to 小票打印机, Enter. The saved values
    // are shown; a bad 每行字数 is refused with its message, a good one saved; Esc asks about nothing saved.
    shown = false;
    run.p.prompts.clear();
    whenDialogOpen([&](TReceiptPrinter* d) {
        shown = true;
        auto* port = child<QComboBox>(d, "comboPort");
        auto* chars = child<QLineEdit>(d, "editCharsPerLine");
        EXPECT_EQ(port->currentText(), usb);
        EXPECT_EQ(chars->text(), "48");
        // The port box is editable, so the focus may be on a widget inside it; the test accepts
        // that. The null check covers the moment before the dialog becomes active.
        EXPECT_TRUE(QTest::qWaitFor([&] { return focus() && port->isAncestorOf(focus()); }));
        // The Tab presses fix the order port, 刷新, 每行字数, 打印方式, 打印测试页, 保存. A control added in
        // between shifts every later press, and Space would then hit another control.
        QTest::keyClick(focus(), Qt::Key_Tab);  // 刷新
        QTest::keyClick(focus(), Qt::Key_Tab);
        EXPECT_EQ(focus(), chars);
        // Reaching a line edit by Tab selects its text, so this replaces the saved 48.
        typeText(chars, "abc");
        QTest::keyClick(focus(), Qt::Key_Tab);  // 打印方式
        QTest::keyClick(focus(), Qt::Key_Tab);  // 打印测试页
        QTest::keyClick(focus(), Qt::Key_Tab);
        EXPECT_EQ(focus(), child<QPushButton>(d, "btnSave"));
        QTest::keyClick(focus(), Qt::Key_Space);
        ASSERT_EQ(run.p.prompts.texts().size(), 1);
        EXPECT_TRUE(run.p.prompts.texts().first().contains(QStringLiteral("每行字数"))) << run.p.prompts.texts().first().toStdString();
        // After a refusal the focus is back on the faulty field, and the typing that follows
        // relies on it. The next message quotes “15” alone, so “abc” must have been replaced.
        EXPECT_EQ(focus(), chars);
        typeText(chars, "15");
        QTest::keyClick(focus(), Qt::Key_Return);  // Enter presses no button of its own
        QTest::keyClick(chars, Qt::Key_Tab);
        QTest::keyClick(focus(), Qt::Key_Tab);
        QTest::keyClick(focus(), Qt::Key_Tab);
        QTest::keyClick(focus(), Qt::Key_Space);
        // 15 is the value just below the lower limit of 16. 42 is inside the range and is accepted
        // next.
        EXPECT_EQ(run.p.prompts.texts().last(), QStringLiteral("每行字数只能是16到80的整数，“15”无效！"));
        typeText(chars, "42");
        QTest::keyClick(chars, Qt::Key_Tab);
        QTest::keyClick(focus(), Qt::Key_Tab);
        QTest::keyClick(focus(), Qt::Key_Tab);
        QTest::keyClick(focus(), Qt::Key_Space);
        EXPECT_EQ(run.p.prompts.texts().last(), QStringLiteral("保存成功！"));
        // Counted instead of cleared: Esc after a successful save must add no further prompt.
        const int before = int(run.p.prompts.records.size());
        QTest::keyClick(focus(), Qt::Key_Escape);
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(run.p.prompts.records.size(), before);
    });
    QTest::keyClick(&run.window, Qt::Key_Alt);
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(QTest::qWaitFor([&] { return system->isVisible(); }));
        // Six presses fit the present order of the menu. An entry added or removed above this one
        // changes the number, and the check of the active entry below shows that before Enter
        // opens something else.
        for (int i = 0; i < 6; ++i) QTest::keyClick(system, Qt::Key_Down);
        EXPECT_EQ(system->activeAction(), run.window.menuEntry(QStringLiteral("小票打印机")));
        QTest::keyClick(system, Qt::Key_Return);
    });
    // Alt alone has moved the keyboard into the menu bar; Enter opens the menu selected there,
    // which has to be 系统设置.
    QTest::keyClick(bar, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown; }, 5000));
    QTest::qWait(50);
    // The two refused values must have left no trace: the file holds the last accepted one.
    EXPECT_TRUE(fileText(ini).contains("lptzs=42\r\n"));
}

TEST(ReceiptPrinterDialog, PrintModeByMouseAndByKeyboardSavedReadBackAndTheTestPageInTheModeShown)
{
    NewInstallation run;
    run.p.db().exec("UPDATE bm_gsxx SET GSMC = ?", {QStringLiteral("青禾影楼")});
    const QString usb = run.devices.add("/dev/usb/lp0");
    const QString ini = run.p.file("Default.ini");
    QMenu* system = run.window.findChild<QMenu*>(QStringLiteral("系统设置"));
    ASSERT_TRUE(system);
    QMenuBar* bar = run.window.menuBar();

    // By mouse: 图像 from the list, the test page is an image of the paper's width with the cut, 保存.
    bool shown = false;
    whenDialogOpen([&](TReceiptPrinter* d) {
        shown = true;
        auto* mode = child<QComboBox>(d, "comboMode");
        EXPECT_EQ(inputByLabel<QComboBox>(d, QStringLiteral("打印方式：")), mode);
        EXPECT_EQ(comboItems(mode), QStringList({QStringLiteral("文字"), QStringLiteral("图像")}));
        EXPECT_EQ(mode->currentText(), QStringLiteral("文字"));
        auto* port = child<QComboBox>(d, "comboPort");
        port->showPopup();
        QAbstractItemView* ports = port->view();
        QTest::mouseClick(ports->viewport(), Qt::LeftButton, {}, ports->visualRect(ports->model()->index(0, 0)).center());
        EXPECT_EQ(port->currentText(), usb);
        QTest::mouseClick(mode, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return mode->view()->isVisible(); }));
        QTest::qWait(QApplication::doubleClickInterval() + 50);  // a list opened by a click takes no click at once
        QAbstractItemView* modes = mode->view();
        // Row 1 is 图像, row 0 文字. The saved lptms has the same numbers, 1 for image and 0 for text.
        QTest::mouseClick(modes->viewport(), Qt::LeftButton, {}, modes->visualRect(modes->model()->index(1, 0)).center());
        EXPECT_EQ(mode->currentText(), QStringLiteral("图像"));
        auto* hint = child<QLabel>(d, "labelModeHint");
        // Both widths come to 12 dots a character: 32 * 12 = 384 and 48 * 12 = 576. The hint
        // follows the field as it changes, before anything is saved.
        EXPECT_EQ(hint->text(), QStringLiteral("画成 384 点宽的图像（58 毫米纸），打完切纸"));
        auto* chars = child<QLineEdit>(d, "editCharsPerLine");
        chars->setText("48");
        EXPECT_EQ(hint->text(), QStringLiteral("画成 576 点宽的图像（80 毫米纸），打完切纸"));
        // Back to 32, so that the test page is 384 dots wide, as the checks below expect.
        chars->setText("32");

        QTest::mouseClick(child<QPushButton>(d, "btnTestPage"), Qt::LeftButton);
        EXPECT_EQ(run.p.prompts.texts(), QStringList{QStringLiteral("测试页已发送到“%1”。").arg(usb)});
        const DecodedRaster page = decodeRaster(fileBytes(usb));
        // An empty error means that every band was complete and all had the same width, so the
        // rows form one image.
        EXPECT_TRUE(page.error.isEmpty()) << page.error.toStdString();
        // Just the reset comes before the image; the text page also sends 1C 26 here. After the
        // image come a three-line feed and the cut.
        EXPECT_EQ(page.before, QByteArray("\x1B\x40"));
        EXPECT_EQ(page.after, QByteArray("\x1B\x64\x03") + ReceiptTestPage::kCut);
        // Draws the reference with the same width and characters per line as the dialog shows.
        // Other values would change the size of the image and make the comparison meaningless.
        const ReceiptRaster raster(384, 32);
        EXPECT_EQ(page.image.width(), 384);
        EXPECT_EQ(page.image.height(), 9 * raster.lineDots());  // the nine lines of the page
        const QImage name = raster.draw({QStringLiteral("青禾影楼")});
        // name.rect() starts at the top left corner, so this cuts the first line out of the page.
        // QImage equality also requires equal formats, hence the conversion.
        EXPECT_EQ(page.image.copy(name.rect()).convertToFormat(QImage::Format_Mono), name);
        EXPECT_FALSE(fileText(ini).contains("lptms"));  // the page uses what is shown, unsaved

        run.p.prompts.clear();
        QTest::mouseClick(child<QPushButton>(d, "btnSave"), Qt::LeftButton);
        EXPECT_EQ(run.p.prompts.texts(), QStringList{QStringLiteral("保存成功！")});
        QTest::mouseClick(child<QPushButton>(d, "btnClose"), Qt::LeftButton);
        EXPECT_FALSE(d->isVisible());
    });
    QTimer::singleShot(0, [&] {
        QAction* entry = run.window.menuEntry(QStringLiteral("小票打印机"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return system->isVisible(); }));
        QTest::mouseClick(system, Qt::LeftButton, {}, system->actionGeometry(entry).center());
    });
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(system->menuAction()).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown; }, 5000));
    QTest::qWait(50);
    EXPECT_TRUE(fileText(ini).contains("lptms=1\r\n"));
    // A fresh IniFile reads the file from disk, so this shows that the saved value survives and is
    // read back as image mode, independent of the settings the window holds.
    EXPECT_EQ(ReceiptPrinterSettings::read(IniFile(ini)).mode, ReceiptPrinterSettings::Mode::Image);

    // By keyboard: 图像 read back; Up gives 文字; Esc asks about it (取消 stays); the test page is text
    // again; 保存.
    shown = false;
    run.p.prompts.clear();
    whenDialogOpen([&](TReceiptPrinter* d) {
        shown = true;
        auto* mode = child<QComboBox>(d, "comboMode");
        EXPECT_EQ(mode->currentText(), QStringLiteral("图像"));
        auto* port = child<QComboBox>(d, "comboPort");
        EXPECT_TRUE(QTest::qWaitFor([&] { return focus() && port->isAncestorOf(focus()); }));
        for (int i = 0; i < 3; ++i) QTest::keyClick(focus(), Qt::Key_Tab);  // 刷新, 每行字数, 打印方式
        EXPECT_EQ(focus(), mode);
        // Up on a closed combo box moves to the previous entry without opening the list. That
        // leaves an unsaved change, which the Esc below needs for its question to appear.
        QTest::keyClick(mode, Qt::Key_Up);
        EXPECT_EQ(mode->currentText(), QStringLiteral("文字"));
        EXPECT_EQ(child<QLabel>(d, "labelModeHint")->text(), QStringLiteral("打印机没有中文字库、汉字打不出来时选“图像”"));
        // The answer is set before the key is pressed, because the question comes up while the key
        // press is being handled.
        run.p.prompts.answer(Prompts::Cancel);
        QTest::keyClick(mode, Qt::Key_Escape);
        EXPECT_EQ(run.p.prompts.texts(), QStringList{QStringLiteral("当前还没有保存，是否现在保存？")});
        EXPECT_TRUE(d->isVisible());

        run.p.prompts.clear();
        // The device file already holds the image page and the next page is appended to it.
        // Skipping that many bytes leaves the new page alone; otherwise startsWith() would look at
        // the old one.
        const qsizetype before = fileBytes(usb).size();
        // Cancelling left the focus on 打印方式, so one Tab reaches the test page button and one more
        // reaches 保存.
        QTest::keyClick(focus(), Qt::Key_Tab);
        EXPECT_EQ(focus(), child<QPushButton>(d, "btnTestPage"));
        QTest::keyClick(focus(), Qt::Key_Space);
        EXPECT_EQ(run.p.prompts.texts(), QStringList{QStringLiteral("测试页已发送到“%1”。").arg(usb)});
        const QByteArray page = fileBytes(usb).mid(before);
        EXPECT_TRUE(page.startsWith("\x1B\x40\x1C\x26" + TextCodec::toGbk(QStringLiteral("青禾影楼")) + "\r\n"));
        EXPECT_TRUE(page.endsWith(ReceiptTestPage::kCut));

        run.p.prompts.clear();
        QTest::keyClick(focus(), Qt::Key_Tab);
        QTest::keyClick(focus(), Qt::Key_Space);
        EXPECT_EQ(run.p.prompts.texts(), QStringList{QStringLiteral("保存成功！")});
        QTest::keyClick(focus(), Qt::Key_Escape);
        EXPECT_FALSE(d->isVisible());
    });
    QTest::keyClick(&run.window, Qt::Key_Alt);
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(QTest::qWaitFor([&] { return system->isVisible(); }));
        for (int i = 0; i < 6; ++i) QTest::keyClick(system, Qt::Key_Down);
        QTest::keyClick(system, Qt::Key_Return);
    });
    QTest::keyClick(bar, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown; }, 5000));
    QTest::qWait(50);
    // Text mode is written out as 0; going back to it does not remove the key.
    EXPECT_TRUE(fileText(ini).contains("lptms=0\r\n"));
    EXPECT_EQ(ReceiptPrinterSettings::read(IniFile(ini)).mode, ReceiptPrinterSettings::Mode::Text);
}

TEST(ReceiptPrinterDialog, LeavingWithUnsavedValuesAsksAndAPrinterThatIsNotThereIsTold)
{
    FakeDevices devices;
    TempProgramDir p;
    TReceiptPrinter d(p.dm());
    // Shown with show(), which returns at once, so this test drives the dialog directly and needs
    // no polling timer.
    d.show();
    EXPECT_EQ(d.findChild<QLabel*>("labelFound")->text(),
              QStringLiteral("没有找到小票打印机：请连接并打开打印机后按“刷新”，或直接输入设备路径。"));
    auto* port = d.findChild<QComboBox*>("comboPort");
    // With an empty port the dialog names the device it would fall back to, here /dev/lp0 below
    // the fake root, even though no such device was added.
    EXPECT_EQ(d.findChild<QLabel*>("labelPortKind")->text(), QStringLiteral("未选择：使用 %1").arg(devices.root() + "/dev/lp0"));
    port->setEditText(devices.root() + "/dev/usb/lp3");
    EXPECT_EQ(d.findChild<QLabel*>("labelPortKind")->text(), QStringLiteral("没有找到这个端口"));

    // The port typed but not saved is the one tried, and the failure is both returned and shown as
    // a critical message naming that path.
    EXPECT_FALSE(d.printTestPage());
    EXPECT_EQ(p.prompts.texts(), QStringList{QStringLiteral("无法打开小票打印机“%1”：没有这个设备（打印机没有连接，或端口选错了）\n"
                                                            "请在 系统设置 → 小票打印机 中选择打印机，或在销售单中取消“使用小票打印格式”")
                                                 .arg(devices.root() + "/dev/usb/lp3")});
    EXPECT_EQ(p.prompts.last()->icon, Prompts::Critical);

    // Plugged in now: 刷新 finds it and keeps what is typed.
    devices.add("/dev/usb/lp3");
    d.findChild<QPushButton*>("btnRefresh")->click();
    EXPECT_EQ(port->currentText(), devices.root() + "/dev/usb/lp3");
    EXPECT_EQ(d.findChild<QLabel*>("labelPortKind")->text(), QStringLiteral("USB 打印机"));

    // 取消 keeps the dialog open, 否 closes without writing, 是 saves.
    for (const int answer : {int(Prompts::Cancel), int(Prompts::No), int(Prompts::Yes)}) {
        SCOPED_TRACE(answer);
        d.show();
        p.prompts.clear();
        p.prompts.answer(answer);
        d.reject();
        // value(0) gives an empty string if no prompt came, so a missing question fails the
        // comparison instead of reading past the end of the list.
        EXPECT_EQ(p.prompts.texts().value(0), QStringLiteral("当前还没有保存，是否现在保存？"));
        EXPECT_EQ(d.isVisible(), answer == Prompts::Cancel);
        EXPECT_EQ(p.dm().settings().readString("xsd", "lpt"), answer == Prompts::Yes ? devices.root() + "/dev/usb/lp3" : QString());
        // Enters the path again, so the 是 round starts with an unsaved value whatever 否 left in
        // the box.
        if (answer == Prompts::No) port->setEditText(devices.root() + "/dev/usb/lp3");
    }
}

TEST(FirstPayment, OnANewInstallationWithoutPrintersTheFirstConfirmationSucceeds)
{
    NewInstallation run;
    // Gives the order line something to look up by the code A6. Of the two numbers, the 6 must
    // come out as the order's total at the end.
    run.p.db().exec("INSERT INTO bm_cc (BM, CC, JJ, DJ) VALUES ('A6', ?, 1, 6)", {QStringLiteral("6寸相片")});
    QTest::mouseClick(run.window.findChild<QPushButton*>("btnXsd"), Qt::LeftButton);  // 照相开单
    auto* form = qobject_cast<TXSD*>(run.window.openedScreen(QStringLiteral("销售单")));
    ASSERT_TRUE(form);
    // No device was added, so both print options start unticked. With a printer present they would
    // start ticked, and confirming would try to print.
    EXPECT_TRUE(child<QCheckBox>(form, "checkDirect")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(form, "checkPrintOnConfirm")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(form, "checkReceipt")->isChecked());
    EXPECT_TRUE(run.p.prompts.texts().isEmpty());

    QTest::mouseClick(child<QPushButton>(form, "btnNew"), Qt::LeftButton);
    child<QLineEdit>(form, "editCustomerName")->setFocus();
    child<QLineEdit>(form, "editCustomerName")->selectAll();
    typeText(child<QLineEdit>(form, "editCustomerName"), QStringLiteral("王小明"));
    DataGrid* grid = form->grid();
    grid->setFocus();
    QTest::keyClick(grid->view(), Qt::Key_Insert);
    // Insert has added a line; the cell is chosen in that current row and its editor opened,
    // because the code has to be typed into the editor, not into the grid.
    grid->setCurrentCell(form->lines().currentRow(), "BM");
    grid->view()->edit(grid->view()->currentIndex());
    auto* cell = qobject_cast<QLineEdit*>(grid->editor());
    ASSERT_TRUE(cell);
    typeText(cell, "A6");
    QTest::keyClick(cell, Qt::Key_Return);
    // Return commits the code, and the name found for A6 fills the other column. This confirms the
    // lookup before the payment is made.
    EXPECT_EQ(form->lines().value(0, "MC").toText(), QStringLiteral("6寸相片"));

    run.p.prompts.clear();
    QTest::mouseClick(child<QPushButton>(form, "btnConfirmPayment"), Qt::LeftButton);
    // Exactly one prompt: a message about a missing printer before or after the success would fail
    // here.
    EXPECT_EQ(run.p.prompts.texts(), QStringList{QStringLiteral("收款确认成功！")});
    const QString number = form->number();
    // Queries the database at its location instead of asking the form, so the order must really be
    // stored. The shell joins the columns with “|”.
    EXPECT_EQ(SqlcipherShell::run(run.p.databaseLocation(),
                                  QStringLiteral("SELECT KHMC, SH, ZJE FROM xsd_zb WHERE ID = '%1';").arg(number)),
              QStringLiteral("王小明|T|6"));

    // Closing writes what the clerk saw.
    QTest::mouseClick(child<QPushButton>(form, "btnExit"), Qt::LeftButton);
    const QString ini = fileText(run.p.file("Default.ini"));
    // One T and two F, like the one ticked and two unticked boxes at the start: the settings are
    // written even though the clerk changed none of them.
    EXPECT_TRUE(ini.contains("yl=T\r\n") && ini.contains("skdy=F\r\n") && ini.contains("gdxp=F\r\n")) << ini.toStdString();
}
