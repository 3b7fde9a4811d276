#pragma once
// ReadOnlyPath: makes a file or folder unwritable for the test (also for root, by chattr +i) and undoes it.

#include <QFile>
#include <QProcess>
#include <QString>
#include <sys/stat.h>
#include <unistd.h>

class ReadOnlyPath {
public:
    explicit ReadOnlyPath(const QString& path) : path_(path)
    {
        const QByteArray native = QFile::encodeName(path);
        struct stat st {};
        if (::stat(native.constData(), &st) != 0) return;
        mode_ = st.st_mode & 07777;
        ::chmod(native.constData(), mode_ & ~0222);
        // Root writes through any mode: the immutable flag stops it too.
        if (::geteuid() == 0) immutable_ = QProcess::execute("chattr", {"+i", path}) == 0;
        ok_ = ::access(native.constData(), W_OK) != 0;
    }
    ~ReadOnlyPath()
    {
        if (immutable_) QProcess::execute("chattr", {"-i", path_});
        if (mode_) ::chmod(QFile::encodeName(path_).constData(), mode_);
    }
    ReadOnlyPath(const ReadOnlyPath&) = delete;
    ReadOnlyPath& operator=(const ReadOnlyPath&) = delete;
    // False when this system offers no way to make the path unwritable.
    bool ok() const { return ok_; }

private:
    QString path_;
    mode_t mode_ = 0;
    bool immutable_ = false;
    bool ok_ = false;
};
