#pragma once
// BackupActions: the main window's backup and restore commands and its backups on exit.

#include <QString>

class TForm1;

namespace BackupActions {

// "账套备份": save dialog, the chosen name with ".bak", "备份成功！" or "备份失败，请重试！".
// From the button the dialog starts in backup/ under the working directory.
void backupByHand(TForm1& main, bool fromButton);
// "账套恢复": open dialog, checks, the open screens closed and opened again on the restored rows.
void restore(TForm1& main);
// The exit question, the dated copy and the weekday copy; false when 取消 keeps the program open.
bool exitBackups(TForm1& main);
// Registers the entries, the button and the exit step with the main window.
void install(TForm1& main);

}  // namespace BackupActions
