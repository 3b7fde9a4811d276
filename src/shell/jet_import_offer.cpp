/*
 * Finds out at start-up whether the database file is an Access/Jet file and, if the user agrees,
 * converts it in a child process. offer() first settles an interrupted conversion, then detects,
 * asks, starts the child and polls it while a progress dialog runs. The child reports over two
 * text channels, which Lines cuts into lines: progress and summary on standard output, errors on
 * standard error. The converted file is swapped in only after a normal exit with code 0; the other
 * ends of the conversion remove the leftovers and return Failed.
 */
#include "shell/jet_import_offer.h"

#include "jet/jet_conversion_files.h"
#include "jet/jet_file.h"
#include "services/data_module.h"
#include "services/jet_import_command.h"
#include "services/prompts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace JetImportOffer {

namespace {

// One output channel of the child, read as it comes: whole lines, none longer than a few kilobytes.
class Lines {
public:
    // Appends the chunk and returns the lines it completes. After "ab" and then "c\nd" the calls
    // give nothing and "abc", while "d" waits. Decoding happens per whole line, so a UTF-8
    // character split between two reads is not damaged.
    QStringList take(const QByteArray& chunk)
    {
        pending_ += chunk;
        QStringList lines;
        qsizetype end;
        while ((end = pending_.indexOf('\n')) >= 0) {
            // While skipping, this newline ends the overlong line: its tail is dropped and normal
            // reading resumes with the next one.
            if (!skipping_) lines << QString::fromUtf8(pending_.left(end)).trimmed();
            skipping_ = false;
            pending_.remove(0, end + 1);
        }
        // The rest of an overlong line is dropped up to its end.
        if (pending_.size() > kLongest) {
            pending_.clear();
            skipping_ = true;
        }
        return lines;
    }
    // Gives the last line when the child ended without a newline. Call it once the channel is
    // drained; the tail of an overlong line is not returned.
    QStringList rest()
    {
        const QString last = skipping_ ? QString() : QString::fromUtf8(pending_).trimmed();
        pending_.clear();
        return last.isEmpty() ? QStringList() : QStringList{last};
    }

private:
    static constexpr qsizetype kLongest = 8192;
    QByteArray pending_;
    bool skipping_ = false;
};

}  // namespace

QString keptName(const QString& path) { return JetConversionFiles(path).keptName(); }

Outcome offer(QWidget* parent, TDataModule2& dm, const QString& program, const Limits& limits)
{
    const QString path = dm.databasePath();
    const JetConversionFiles files(path);
    const QString name = QFileInfo(path).absoluteFilePath();
    // A missing credential entry becomes an empty password, which serves both the recovery and the
    // child.
    const QString password = dm.credentials().read(TDataModule2::databasePasswordKey()).value_or(QString());
    Prompts& prompts = dm.prompts();
    // A conversion killed between its two renames left no file under the database's name.
    switch (files.recover(password)) {
    case JetConversionFiles::Recovery::Completed:
        prompts.info(parent, QStringLiteral("上次的数据库转换在最后一步被中断，现已完成：转换好的数据库已放到“%1”，"
                                            "原数据库文件保留为：%2")
                                 .arg(name, QFileInfo(files.latestKept()).fileName()));
        break;
    case JetConversionFiles::Recovery::Restored:
        prompts.warn(parent, QStringLiteral("上次的数据库转换被中断，转换的结果不完整，已放回原数据库文件“%1”。").arg(name));
        break;
    case JetConversionFiles::Recovery::None: break;
    }
    // Detection must follow the recovery: a restored Jet file is then offered for conversion
    // again, and an interrupted swap no longer hides the file.
    if (JetFile::detect(path) == JetFile::Kind::None) return Outcome::NotJet;
    if (prompts.ask(parent, QStringLiteral("检测到早期版本的数据库文件“%1”，是否转换为本系统的数据库？").arg(name),
                    QStringLiteral("提示"), Prompts::Yes | Prompts::No) != Prompts::Yes) {
        prompts.warn(parent, QStringLiteral("数据库文件“%1”未转换，程序无法使用它，将退出。").arg(name));
        return Outcome::Declined;
    }

    QString converter = program;
    if (converter.isEmpty()) {
        // The running executable converts when it lies directly in the program directory;
        // otherwise "qinghe" in that directory is taken. A caller's own program skips both.
        const QFileInfo self(QCoreApplication::applicationFilePath());
        converter = self.absolutePath() == QFileInfo(dm.dir().root()).absoluteFilePath() ? self.absoluteFilePath()
                                                                                          : dm.dir().file(QStringLiteral("qinghe"));
    }
    files.removeLeftovers();
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    // A damaged file can make libmdb allocate without end: the child's address space is limited. A child
    // whose program was killed ends too, so that it never writes beside the next start's conversion.
    const rlim_t memory = rlim_t(limits.memoryBytes);
    // This runs in the forked child before exec, where only async-signal-safe calls are allowed,
    // so the limit is computed beforehand and captured by value. Both settings survive the exec.
    child.setChildProcessModifier([memory] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (memory > 0) {
            const rlimit limit{memory, memory};
            ::setrlimit(RLIMIT_AS, &limit);
        }
    });
    child.start(converter, {QString::fromLatin1(JetImportCommand::kOption), path, files.converted(),
                          QStringLiteral("--password-stdin")});
    QString failure;
    bool cancelled = false;
    // Up to ten seconds are allowed for the start. On failure the code goes straight to the common
    // clean-up and message at the end.
    if (!child.waitForStarted(10000)) {
        failure = QStringLiteral("无法启动转换程序：%1").arg(child.errorString());
    } else {
        // The password goes through standard input because a command line can be read in the
        // process list. Closing the channel afterwards gives the child its end of input.
        child.write(password.toUtf8() + '\n');
        child.closeWriteChannel();

        // A range of 0 to 0 shows a busy bar until the first progress line brings the number of
        // tables.
        QProgressDialog progress(QStringLiteral("正在转换数据库…"), QStringLiteral("取消"), 0, 0, parent);
        progress.setWindowTitle(Prompts::applicationTitle());
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(0);
        // Without these two the dialog would reset or hide itself on reaching its maximum, while
        // the child may still be working.
        progress.setAutoReset(false);
        progress.setAutoClose(false);
        progress.show();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        static const QRegularExpression step(QStringLiteral("^%1(\\d+)/(\\d+)：(.*)$").arg(JetImportCommand::kProgressPrefix));
        const QString errorPrefix = QString::fromUtf8(JetImportCommand::kErrorPrefix);
        Lines out, err;
        QStringList summary;
        QString childError;
        qint64 printed = 0;
        // Sorts output lines: a progress line moves the bar, other text joins the summary, up to
        // 200 lines. A step "3/12" sets the maximum to 12 and the value to 2, since the third
        // table is only beginning. Returns whether a whole line came, which counts as a sign of
        // life.
        auto useOut = [&](const QStringList& lines) {
            for (const QString& line : lines) {
                const auto m = step.match(line);
                if (m.hasMatch()) {
                    progress.setMaximum(m.captured(2).toInt());
                    progress.setValue(m.captured(1).toInt() - 1);
                    progress.setLabelText(QStringLiteral("正在转换数据表 %1…").arg(m.captured(3)));
                } else if (!line.isEmpty() && summary.size() < 200) {
                    summary << line;
                }
            }
            return !lines.isEmpty();
        };
        // Keeps the first line that carries the error prefix. Other error output is ignored here,
        // though its bytes count towards the output limit.
        auto useErr = [&](const QStringList& lines) {
            for (const QString& line : lines)
                if (childError.isEmpty() && line.startsWith(errorPrefix)) childError = line.mid(errorPrefix.size()).trimmed();
        };
        QElapsedTimer total, quiet;
        total.start();
        quiet.start();
        for (;;) {
            // waitForFinished() also returns false for a process that has already ended, hence the
            // second test. The state is taken before the reads, so the reads after a finish
            // collect the last output.
            const bool finished = child.waitForFinished(50) || child.state() == QProcess::NotRunning;
            const QByteArray o = child.readAllStandardOutput();
            const QByteArray e = child.readAllStandardError();
            printed += o.size() + e.size();
            // Only lines on standard output restart the quiet clock; a stream of warnings on
            // standard error does not pass for progress.
            if (useOut(out.take(o))) quiet.restart();
            useErr(err.take(e));
            if (finished) {
                useOut(out.rest());
                useErr(err.rest());
                break;
            }
            if (printed > limits.outputBytes) {
                failure = QStringLiteral("数据库文件“%1”已损坏，转换程序输出了过多的警告，已停止转换。").arg(name);
                break;
            }
            // The seconds are widened before the multiplication so that a large limit cannot
            // overflow int. With the defaults the bounds are 120,000 ms of silence and 14,400,000
            // ms in all.
            if (quiet.elapsed() > qint64(limits.quietSeconds) * 1000 || total.elapsed() > qint64(limits.totalSeconds) * 1000) {
                failure = QStringLiteral("数据库文件“%1”已损坏，转换程序长时间没有进展，已停止转换。").arg(name);
                break;
            }
            // Lets the dialog repaint and delivers a click on its cancel button, which the next
            // test reads.
            QApplication::processEvents();
            if (progress.wasCanceled()) {
                cancelled = true;
                break;
            }
        }
        // Reached with a live child only after a stop or a cancel. It must be gone before its
        // files are removed, or it could still be writing them.
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished(10000);
        }
        QApplication::restoreOverrideCursor();
        progress.close();

        // These come first because a child killed above also reports an abnormal exit and would
        // otherwise be called a damaged file.
        if (cancelled || !failure.isEmpty()) {
            // stopped above
        } else if (child.exitStatus() != QProcess::NormalExit) {
            failure = QStringLiteral("数据库文件“%1”已损坏，无法转换。").arg(name);
        } else if (child.exitCode() != 0) {
            failure = childError.isEmpty() ? QStringLiteral("数据库文件“%1”无法转换。").arg(name) : childError;
        } else if (!QFileInfo::exists(files.converted())) {
            failure = QStringLiteral("数据库文件“%1”无法转换。").arg(name);
        } else {
            // The kept name is chosen just before the swap and reused in the message, so both
            // speak of the same file. An empty result from swapIn() means success.
            const QString kept = files.keptName();
            failure = files.swapIn(kept);
            if (failure.isEmpty()) {
                summary << QStringLiteral("原数据库文件已保留为：%1").arg(QFileInfo(kept).fileName());
                prompts.info(parent, summary.join('\n'));
                return Outcome::Converted;
            }
        }
    }
    files.removeLeftovers();
    if (cancelled) prompts.info(parent, QStringLiteral("转换已取消，原数据库文件未作任何修改。"));
    else prompts.warn(parent, failure + QStringLiteral("\n原数据库文件未作任何修改。"));
    return Outcome::Failed;
}

}  // namespace JetImportOffer
