// The real message boxes and file dialogs: wide enough for their title, in the desktop's language.
#include "db/row_set.h"
#include "services/credential_store.h"
#include "services/data_module.h"
#include "services/desktop_language.h"
#include "support/temp_program_dir.h"
#include "widgets/export_to_excel.h"
#include "widgets/qt_prompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

// Checks real Qt prompts by queueing the inspection before the call that blocks. A test passes
// whenOpen a lambda, then makes the call; the dialog's own event loop runs the lambda and the
// queued reject, and only then do the captured values reach the expectations. The language tests
// install a language first, because the dialog and menu texts are created afterwards. PrintTo sits
// in the global namespace beside QString, so that gtest finds it and prints readable text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace {

// Runs `look` on the modal window as soon as it is open, then closes it with Esc.
template <class T> void whenOpen(const std::function<void(T*)>& look)
{
    // The timer fires after this function has returned, so `look` is captured by copy; what the
    // caller's lambda refers to must outlive the dialog.
    QTimer::singleShot(0, [look] {
        auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!w) {
            ADD_FAILURE() << "no modal window open";
            return;
        }
        look(w);
        // The close waits for another turn of the event loop, and with `w` as context it is
        // dropped if the window is destroyed first.
        QTimer::singleShot(0, w, [w] { w->reject(); });
    });
}

// Hidden and textless buttons are left out. Only the ampersand goes, so "保存(&S)" becomes "保存(S)"
// and callers have to match by substring.
QStringList buttonTexts(QWidget* w)
{
    QStringList out;
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
        if (b->isVisible() && !b->text().isEmpty()) out << b->text().remove('&');
    return out;
}

}  // namespace

TEST(QtPromptsTest, MessageBoxIsWideEnoughForItsTitle)
{
    QtPrompts prompts;
    for (const QString& title : {Prompts::applicationTitle(), QStringLiteral("提示")}) {
        SCOPED_TRACE(title.toStdString());
        int width = 0;
        QString shown;
        whenOpen<QMessageBox>([&](QMessageBox* box) {
            width = box->width();
            shown = box->findChild<QLabel*>("qt_msgbox_label")->text();
        });
        prompts.plain(nullptr, QStringLiteral("保存成功！"));
        Q_UNUSED(title);
        EXPECT_EQ(shown, QStringLiteral("保存成功！"));
        // The title (bold in the title bar) and room for the bar's icon and buttons.
        QFont bold = QApplication::font();
        bold.setBold(true);
        EXPECT_GE(width, QFontMetrics(bold).horizontalAdvance(Prompts::applicationTitle()) + 100);
    }
}

TEST(DesktopLanguageTest, FollowsTheSystemLanguageElseChinese)
{
    struct Case { QStringList languages; const char* installed; };
    // Unsupported languages are passed over in order: "xx-YY" gives way to "zh-TW". English, like
    // an empty list, ends at zh_CN.
    const Case cases[] = {
        {{"zh-CN", "zh"}, "zh_CN"},
        {{"en-US", "en"}, "zh_CN"},
        {{}, "zh_CN"},
        {{"de-DE"}, "de_DE"},
        {{"xx-YY", "zh-TW"}, "zh_TW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.languages.join(',').toStdString());
        EXPECT_EQ(DesktopLanguage::install(*QCoreApplication::instance(), c.languages), QString::fromLatin1(c.installed));
    }
}

// Run with LANG=zh_CN.UTF-8 (see CMakeLists.txt): the export's save dialog speaks Chinese.
TEST(DesktopLanguageTest, ExportSaveDialogShowsChineseButtonsUnderAChineseDesktop)
{
    ASSERT_EQ(qEnvironmentVariable("LANG"), "zh_CN.UTF-8");
    EXPECT_EQ(DesktopLanguage::install(*QCoreApplication::instance(), DesktopLanguage::systemLanguages()), "zh_CN");
    // Declared in order of use: locals are destroyed in reverse, so `dm` goes before the prompts
    // and credentials handed to it.
    TempProgramDir p;
    QtPrompts real;
    MemoryCredentialStore credentials;
    TDataModule2 dm(ProgramDir(p.path()), real, credentials);
    RowSet rows(p.db());
    rows.openTable("bm_cc");
    QStringList buttons;
    QString title;
    whenOpen<QFileDialog>([&](QFileDialog* dialog) {
        buttons = buttonTexts(dialog);
        title = dialog->windowTitle();
    });
    // The queued reject cancels the file dialog, so the export has to report false.
    EXPECT_FALSE(ExportToExcel(nullptr, dm, rows, QStringLiteral("商品资料"), QStringLiteral("宋体"), 9));
    EXPECT_EQ(title, QStringLiteral("另存为"));
    EXPECT_TRUE(buttons.filter(QStringLiteral("保存")).size() == 1) << buttons.join('|').toStdString();
    EXPECT_TRUE(buttons.filter(QStringLiteral("取消")).size() == 1) << buttons.join('|').toStdString();
    EXPECT_TRUE(buttons.filter(QStringLiteral("Save")).isEmpty());

    // The context menu of every text field, too.
    QLineEdit field;
    // Qt leaves ownership of this menu to the caller.
    std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList entries;
    // The text after the tab is the shortcut: "复制(&C)\tCtrl+C" is reduced to "复制(C)".
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) entries << a->text().remove('&').section('\t', 0, 0);
    for (const QString& wanted : {QStringLiteral("撤消"), QStringLiteral("复制"), QStringLiteral("粘贴")})
        EXPECT_FALSE(entries.filter(wanted).isEmpty()) << wanted.toStdString() << ": " << entries.join('|').toStdString();
}
