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

}  // namespace SystemReason
