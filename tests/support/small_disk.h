#pragma once
// SmallDisk: a tiny tmpfs mounted on a folder for the test, to provoke "disk full"; needs root.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <unistd.h>

class SmallDisk {
public:
    // Mounts a tmpfs of `kib` KiB on `folder` (made when missing) and leaves `freeKib` of it free.
    SmallDisk(const QString& folder, int kib, int freeKib = -1) : folder_(folder)
    {
        QDir().mkpath(folder);
        if (::geteuid() != 0) return;
        mounted_ = QProcess::execute("mount", {"-t", "tmpfs", "-o", QStringLiteral("size=%1k").arg(kib), "tmpfs", folder}) == 0;
        if (!mounted_ || freeKib < 0) return;
        QFile filler(QDir(folder).filePath(".filler"));
        if (!filler.open(QIODevice::WriteOnly)) return;
        filler.write(QByteArray(qint64(kib - freeKib) * 1024, 'x'));
    }
    ~SmallDisk()
    {
        if (mounted_) QProcess::execute("umount", {"-l", folder_});
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    // False when this system lets the test mount nothing (not root, no right to mount).
    bool ok() const { return mounted_; }

private:
    QString folder_;
    bool mounted_ = false;
};
