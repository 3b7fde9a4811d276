#pragma once
// SystemReason: the system's reason for a failed file operation (errno), in Chinese for the common ones.

#include <QString>

namespace SystemReason {

// "没有访问权限", "文件系统只读", "磁盘已满" ...; otherwise the system's own text.
QString of(int error);
// The same for a device (a printer port): what the clerk can check, else of(error).
QString ofDevice(int error);
// Why `path` cannot be written (access(2)); empty when it can.
QString whyNotWritable(const QString& path);
// Why `path` cannot be read; empty when it can.
QString whyNotReadable(const QString& path);
// Why writing `path` (a file, or a temporary file beside it) failed, also when the error number is
// lost (a short write): the disk full, the folder or file without the right to write, else `error`
// (errno; 0 when unknown).
QString whyWriteFailed(const QString& path, int error = 0);
// Writes `bytes` as the whole of `path`, replacing an older file only once complete (QSaveFile).
// Empty when done; otherwise why not, found before the unfinished file is removed.
QString saveWhole(const QString& path, const QByteArray& bytes);

}  // namespace SystemReason
