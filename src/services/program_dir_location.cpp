/*
 * Decides which folder holds the program's data and fills it with the delivered files. ofProcess()
 * collects environment and paths, choose() picks the folder from them, deliveredDir() finds the
 * files that came with the program, and layOut() creates the subfolders and copies what is absent.
 * choose() takes its inputs and the write test as arguments, so it can be run without touching the
 * real environment.
 */
#include "services/program_dir_location.h"

#include "db/system_reason.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <cerrno>

namespace {
// An installed package keeps its delivered files in <prefix>/share/qinghe beside <prefix>/bin.
QString installedShare(const QString& executableDir)
{
    // For /usr/bin this gives /usr/share/qinghe.
    return QDir::cleanPath(executableDir + QStringLiteral("/../share/qinghe"));
}

bool sameFolder(const QString& a, const QString& b)
{
    // The canonical path resolves symbolic links and is empty for a missing path, so two missing
    // folders do not count as the same.
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

QString cannotCreate(const QString& path, const QString& reason)
{
    return QStringLiteral("无法建立程序目录“%1”：%2").arg(QDir::toNativeSeparators(path), reason);
}

// Why a folder could not be made: a file in the way, or the nearest existing folder takes no writes.
QString whyNoFolder(const QString& path, int error)
{
    // Climbs to the nearest existing ancestor; the root, whose parent path is itself, ends the
    // loop.
    QFileInfo up(path);
    while (!up.exists() && up.absoluteFilePath() != up.absolutePath()) up.setFile(up.absolutePath());
    if (up.exists() && !up.isDir())
        return QStringLiteral("“%1”是文件，不是文件夹").arg(QDir::toNativeSeparators(up.absoluteFilePath()));
    const QString reason = SystemReason::whyNotWritable(up.absoluteFilePath());
    // The error number from the failed call serves only when the folder itself shows no reason.
    return reason.isEmpty() ? SystemReason::of(error) : reason;
}
}  // namespace

ProgramDirLocation::Inputs ProgramDirLocation::ofProcess()
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    return {env.value(QStringLiteral("QINGHE_HOME")), env.value(QStringLiteral("XDG_DATA_HOME")),
            QDir::homePath(), QCoreApplication::applicationDirPath()};
}

bool ProgramDirLocation::isWritable(const QString& dir) { return SystemReason::whyNotWritable(dir).isEmpty(); }

QString ProgramDirLocation::choose(const Inputs& in, const std::function<bool(const QString&)>& writable)
{
    // A folder named explicitly wins and is not tested for writing; layOut() reports it if its
    // subfolders cannot be made.
    if (!in.qingheHome.isEmpty()) return QDir(in.qingheHome).absolutePath();
    // Without a share folder beside it, a writable executable folder holds the data itself. An
    // installed package skips this even when its bin folder is writable, as it is for root.
    if (!QFileInfo(installedShare(in.executableDir)).isDir() && writable(in.executableDir))
        return QDir(in.executableDir).absolutePath();
    // A relative XDG_DATA_HOME is to be ignored.
    const QString data = QDir::isAbsolutePath(in.xdgDataHome) ? in.xdgDataHome
                                                               : in.home + QStringLiteral("/.local/share");
    // With XDG_DATA_HOME unset and the home folder /home/u, the result is
    // /home/u/.local/share/qinghe.
    return QDir::cleanPath(data + QStringLiteral("/qinghe"));
}

QString ProgramDirLocation::deliveredDir(const QString& executableDir)
{
    const QString share = installedShare(executableDir);
    return QFileInfo(share).isDir() ? share : QDir(executableDir).absolutePath();
}

QString ProgramDirLocation::layOut(const QString& dir, const QString& delivered)
{
    for (const char* sub : {"data", "backup", "PrintFormat"}) {
        const QString path = QDir(dir).filePath(QString::fromLatin1(sub));
        // Cleared so that a value left by an earlier call is not reported as the reason.
        errno = 0;
        if (!QDir().mkpath(path)) return cannotCreate(dir, whyNoFolder(path, errno));
    }
    // When the program runs from its data folder the files are already in place, and without a
    // delivered folder there is nothing to copy.
    if (sameFolder(dir, delivered) || !QFileInfo(delivered).isDir()) return {};
    // The templates and receipt format (with their subfolders) and the pictures of the top folder.
    QStringList files;
    QDirIterator templates(QDir(delivered).filePath(QStringLiteral("PrintFormat")), QDir::Files,
                           QDirIterator::Subdirectories);
    while (templates.hasNext()) files << QDir(delivered).relativeFilePath(templates.next());
    const QStringList pictures = {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png"),
                                  QStringLiteral("*.bmp")};
    files << QDir(delivered).entryList(pictures, QDir::Files);
    for (const QString& file : std::as_const(files)) {
        const QString target = QDir(dir).filePath(file);
        // A file already there is left alone, so changed templates survive later starts and only
        // absent files are added.
        if (QFileInfo::exists(target)) continue;
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile source(QDir(delivered).filePath(file));
        // The first failed copy ends the work; files copied before it stay, and the next run skips
        // them.
        if (!source.copy(target)) return cannotCreate(target, SystemReason::whyWriteFailed(target));
    }
    return {};
}
