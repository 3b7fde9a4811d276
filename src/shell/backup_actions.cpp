/*
 * Puts the questions, progress display and result messages around DatabaseBackup, which does the
 * copying and restoring. install() hooks the commands and the exit step into the main window. Both
 * backup paths first settle the password question for server databases, then go through
 * copyWithProgress(), which turns a DbError into text so that the callers only test for an empty
 * string. Questions are asked before a progress dialog opens, because that dialog blocks the main
 * window.
 */
#include "shell/backup_actions.h"

#include "db/system_reason.h"
#include "services/data_module.h"
#include "services/database_backup.h"
#include "services/prompts.h"
#include "shell/main_window.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QProgressDialog>

namespace {

// Busy cursor for the whole copy, and a progress dialog once it takes a while.
class BusyProgress {
public:
    BusyProgress(QWidget* parent, const QString& label) : dialog_(label, QString(), 0, 100, parent)
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        dialog_.setWindowTitle(Prompts::applicationTitle());
        dialog_.setWindowModality(Qt::WindowModal);
        dialog_.setMinimumDuration(500);
        dialog_.setCancelButton(nullptr);
        // Reaching 100 does not hide the dialog; it stays until this object is destroyed, when the
        // work is really over.
        dialog_.setAutoClose(false);
        dialog_.setValue(0);
    }
    // Override cursors stack, so the one set in the constructor has to be taken back exactly once.
    // Doing it here covers early returns and exceptions too.
    ~BusyProgress()
    {
        dialog_.reset();
        QApplication::restoreOverrideCursor();
    }
    DatabaseCopy::Progress callback()
    {
        // The callback captures this and must not be called after the BusyProgress is gone.
        return [this](int done, int total) {
            // The 64-bit product avoids overflow: 30,000,000 done times 100 is 3,000,000,000,
            // above the int limit. An unknown total of 0 shows 0 percent.
            dialog_.setValue(total > 0 ? int(qint64(done) * 100 / total) : 0);
        };
    }

private:
    QProgressDialog dialog_;
};

// Empty when the copy was made; otherwise why not.
QString copyWithProgress(TForm1& main, DatabaseBackup& backup, const QString& target, const QString& sameAs = {})
{
    BusyProgress busy(&main, QStringLiteral("正在备份数据，请稍候……"));
    try {
        backup.backupTo(target, busy.callback(), sameAs);
        return {};
    } catch (const DbError& e) {
        // A known cause for this target gives its own wording; an empty reason falls back to the
        // exception's message.
        const QString reason = DatabaseBackup::backupFailureReason(e, target);
        return reason.isEmpty() ? e.message() : reason;
    }
}

// On a server without a backup password, backup files are plain database files. The first backup asks
// once whether to set one (the credential-store entry) or tells plainly that they are not encrypted;
// the choice is kept ([server] UnencryptedBackups in Default.ini, or the entry itself).
void settleServerBackupPassword(TForm1& main)
{
    TDataModule2& dm = main.dm();
    // The question comes up only for a server database with neither a stored password nor an
    // earlier 否 in the settings; each of these three checks ends the function quietly.
    if (!dm.isServer()) return;
    const QString key = TDataModule2::databasePasswordKey();
    if (dm.credentials().read(key).has_value()) return;
    if (dm.settings().readFlag(QStringLiteral("server"), QStringLiteral("UnencryptedBackups"), false)) return;
    Prompts& prompts = dm.prompts();
    const int answer = prompts.ask(&main,
                                   QStringLiteral("数据库在服务器上，备份文件还没有密码。是否现在为备份文件设置密码？\n"
                                                  "是：设置密码，以后的备份文件都用它加密；\n否：备份文件不加密。"),
                                   QStringLiteral("提示"), Prompts::Yes | Prompts::No, Prompts::Question);
    QString refused;
    if (answer == Prompts::Yes) {
        const QString password = prompts.askPassword(&main, QStringLiteral("备份文件的密码"), QStringLiteral("备份文件的密码："));
        // The repeat is asked only after a non-empty first entry, so cancelling the first box does
        // not bring up a second.
        const QString repeat = password.isEmpty() ? QString()
                                                  : prompts.askPassword(&main, QStringLiteral("备份文件的密码"),
                                                                        QStringLiteral("再次输入备份文件的密码："));
        // The first failing step sets refused and falls through to the notice below. write() is
        // reached only with two equal, non-empty entries, and only its success returns early,
        // without the notice that files are unencrypted.
        if (password.isEmpty()) {
            refused = QStringLiteral("没有输入密码，备份文件的密码没有设置。");
        } else if (repeat != password) {
            refused = QStringLiteral("两次输入的密码不一致，备份文件的密码没有设置。");
        } else if (!dm.credentials().write(key, password)) {
            refused = QStringLiteral("无法写入系统的密码存储，备份文件的密码没有设置。");
        } else {
            prompts.info(&main, QStringLiteral("备份文件的密码已设置，以后的备份文件都用它加密。\n"
                                               "在其他收款台恢复这些备份时需要输入这个密码。"));
            return;
        }
    }
    const QString plainly = QStringLiteral("备份文件没有加密：数据库在服务器上，备份文件是普通的数据库文件，"
                                           "谁拿到备份文件都能读出其中的全部单据和登录密码的散列。"
                                           "请把备份文件存放在安全的地方；以后可以在 系统设置 → 数据库密码 中为备份文件设置密码。");
    // 否 is kept; a password that was not set is asked for again at the next backup.
    QString text = refused.isEmpty() ? plainly : refused + '\n' + plainly;
    // The short circuit matters: after a failed attempt to set a password the flag is not written,
    // so the next backup asks again. If writing the flag fails, the same box also says that the
    // choice was not kept.
    if (refused.isEmpty() && !dm.settings().writeFlag(QStringLiteral("server"), QStringLiteral("UnencryptedBackups"), true)) {
        const QString why = dm.settings().writeError();
        text += QStringLiteral("\n这个选择无法记入 Default.ini（%1），下次备份时还会询问。")
                    .arg(why.isEmpty() ? SystemReason::whyWriteFailed(dm.dir().file(QStringLiteral("Default.ini"))) : why);
    }
    prompts.info(&main, text);
}

// The headline, and the reason on a second line.
QString withReason(const QString& headline, const QString& reason)
{
    return reason.isEmpty() ? headline : headline + '\n' + reason;
}

}  // namespace

void BackupActions::backupByHand(TForm1& main, bool fromButton)
{
    TDataModule2& dm = main.dm();
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    // On 7 March 2025 the button proposes backup/20250307 under the working directory, the menu
    // entry just 20250307.
    const QString proposed = fromButton ? QDir::current().filePath(QStringLiteral("backup/") + day) : day;
    const QString chosen = dm.prompts().saveFile(&main, QStringLiteral("账套备份"), proposed,
                                                 QStringLiteral("保存为 (*.bak) (*)"), QString());
    if (chosen.isEmpty()) return;
    // Asked after the file dialog, so cancelling that dialog ends the command without a password
    // question.
    settleServerBackupPassword(main);
    DatabaseBackup backup(dm);
    const QString failure = copyWithProgress(main, backup, DatabaseBackup::handTarget(chosen));
    if (failure.isEmpty())
        dm.prompts().plain(&main, QStringLiteral("备份成功！"));
    else
        dm.prompts().plain(&main, withReason(QStringLiteral("备份失败，请重试！"), failure));
}

// Runs in a fixed order: choose the file, examine it, let the open screens agree, restore, reopen
// the screens, report. Up to the restore call each step can stop the command with the screens
// still open.
void BackupActions::restore(TForm1& main)
{
    TDataModule2& dm = main.dm();
    const QString chosen = dm.prompts().openFile(&main, QStringLiteral("账套恢复"),
                                                 QDir::current().filePath(QStringLiteral("backup")),
                                                 QStringLiteral("打开 (*.bak) (*)"));
    if (chosen.isEmpty()) return;
    DatabaseBackup backup(dm);
    // Every question comes before the progress dialog, which would take the keyboard from it: the
    // chosen file's password, then the open screens' own close questions.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The wait cursor is lifted while the password box is open and set again afterwards, so that
    // the single restore after examine() balances the count whether or not the callback ran.
    const DatabaseBackup::RestoreSource source = backup.examine(chosen, [&] {
        QApplication::restoreOverrideCursor();
        const QString typed = dm.prompts().askPassword(&main, QStringLiteral("数据库密码"),
                                                       QStringLiteral("备份文件的数据库密码："));
        QApplication::setOverrideCursor(Qt::WaitCursor);
        return typed;
    });
    QApplication::restoreOverrideCursor();
    // Cancelling ends without a message; only a file that failed the examination gets one.
    if (source.cancelled) return;
    if (!source.ok) {
        dm.prompts().plain(&main, withReason(QStringLiteral("恢复失败，请重试!"), source.reason));
        return;
    }
    if (!main.screensAgreeToClose()) return;
    QStringList reopen;
    bool closed = false;
    DatabaseBackup::RestoreResult result;
    {
        // The inner block destroys the progress dialog and its wait cursor before screens are
        // reopened and the result is shown.
        BusyProgress busy(&main, QStringLiteral("正在恢复数据，请稍候……"));
        // Screens are closed only when restore() calls back. If it fails before that, closed stays
        // false, the screens are still there and nothing is reopened.
        result = backup.restore(
            source,
            [&] {
                // They agreed above; nothing can have changed under the progress dialog since.
                main.closeScreens(&reopen, false);
                main.dropKeptWindows();
                closed = true;
                return true;
            },
            busy.callback());
    }
    if (result.stopped) return;
    // Screens come back after a failed restore too, as long as the database is open for them to
    // read.
    if (closed && dm.db().isOpen())
        for (const QString& entry : reopen) main.openScreen(entry);
    dm.prompts().plain(&main, result.ok ? QStringLiteral("成功恢复数据！")
                                        : withReason(QStringLiteral("恢复失败，请重试!"), result.reason));
}

// Only 是 makes the dated copy, while the weekday copy follows every answer. The return value
// depends on the answer alone, so a failed backup is reported but does not keep the program open.
bool BackupActions::exitBackups(TForm1& main)
{
    TDataModule2& dm = main.dm();
    Prompts& prompts = dm.prompts();
    const int answer = prompts.ask(&main, QStringLiteral("退出时备份数据吗（是-备份；否-不备份；取消-不退出）？"),
                                   QStringLiteral("提示"), Prompts::Yes | Prompts::No | Prompts::Cancel,
                                   Prompts::Information);
    settleServerBackupPassword(main);
    DatabaseBackup backup(dm);
    const QDate today = QDate::currentDate();
    QString dated;
    if (answer == Prompts::Yes) {
        QString bf;
        try {
            // If the setting cannot be read, bf stays empty and exitTarget() chooses from that;
            // fallback then tells whether the user must hear of another folder.
            bf = backup.backupFolderSetting();
        } catch (const DbError&) {
        }
        bool fallback = false;
        const QString target = backup.exitTarget(bf, today, &fallback);
        if (fallback) prompts.plain(&main, QStringLiteral("备份路径错，自动备份到软件安装目录下面\"backup\""));
        const QString failure = copyWithProgress(main, backup, target);
        // dated is set only after a successful copy, so the weekday backup below is never pointed
        // to a dated file that was not completed.
        if (failure.isEmpty()) dated = target;
        else prompts.plain(&main, withReason(QStringLiteral("备份失败！"), failure));
    }
    const QString failure = copyWithProgress(main, backup, backup.weekdayTarget(today), dated);
    if (!failure.isEmpty()) prompts.plain(&main, withReason(QStringLiteral("备份失败，请重试！"), failure));
    return answer != Prompts::Cancel;
}

// The handlers hold main by reference, so none may run after the window is destroyed.
void BackupActions::install(TForm1& main)
{
    main.registerAction(QStringLiteral("账套备份"), [&main] { backupByHand(main, false); });
    main.registerAction(TForm1::backupButtonEntry(), [&main] { backupByHand(main, true); });
    main.registerAction(QStringLiteral("账套恢复"), [&main] { restore(main); });
    main.setExitStep([&main] { return exitBackups(main); });
}
