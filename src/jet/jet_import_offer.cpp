/*
 * Asks whether to convert a Jet database, runs the converter as a child process and puts its
 * result in place. The password goes to the child's standard input, progress and summary come back
 * on its standard output, and the error text on its standard error. The original is renamed only
 * after the child has exited with 0 and the converted file exists. Failures after the question is
 * accepted meet at the end, where the converted file is removed and one warning is shown.
 */
#include "jet/jet_import_offer.h"

#include "core/data_module.h"
#include "jet/jet_file.h"
#include "jet/jet_import_command.h"
#include "widgets/prompts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>

namespace JetImportOffer {

QString keptName(const QString& path)
{
    const QString plain = path + QStringLiteral(".jet");
    if (!QFileInfo::exists(plain)) return plain;
    return path + QDateTime::currentDateTime().toString(QStringLiteral(".yyyyMMddHHmmss")) + QStringLiteral(".jet");
}

Outcome offer(QWidget* parent, TDataModule2& dm, const QString& program)
{
    const QString path = dm.databasePath();
    // None also covers a missing or unreadable file, so these count as NotJet.
    if (JetFile::detect(path) == JetFile::Kind::None) return Outcome::NotJet;
    Prompts& prompts = dm.prompts();
    const QString name = QFileInfo(path).absoluteFilePath();
    if (prompts.ask(parent, QStringLiteral("检测到早期版本的数据库文件“%1”，是否转换为本系统的数据库？").arg(name),
                    QStringLiteral("提示"), Prompts::Yes | Prompts::No) != Prompts::Yes) {
        prompts.warn(parent, QStringLiteral("数据库文件“%1”未转换，程序无法使用它，将退出。").arg(name));
        return Outcome::Declined;
    }

    QString converter = program;
    if (converter.isEmpty()) {
        const QFileInfo self(QCoreApplication::applicationFilePath());
        // Both sides are absolute paths, so a relative root still matches when the running program
        // lies in it.
        converter = self.absolutePath() == QFileInfo(dm.dir().root()).absoluteFilePath() ? self.absoluteFilePath()
                                                                                          : dm.dir().file(QStringLiteral("qinghe"));
    }
    const QString converted = path + QStringLiteral(".converted");
    // An old result must go first, because the file's existence is later taken as a sign of
    // success.
    QFile::remove(converted);
    QProcess child;
    // Kept apart so that error lines cannot mix with the progress and summary lines.
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(converter, {QString::fromLatin1(JetImportCommand::kOption), path, converted,
                          QStringLiteral("--password-stdin")});
    QString failure;
    if (!child.waitForStarted(10000)) {
        failure = QStringLiteral("无法启动转换程序：%1").arg(child.errorString());
    } else {
        // Sent through the pipe because a command line can be seen in the process list. The child
        // reads one line, so the newline ends the password; with none stored, an empty line is
        // sent.
        const QString password = dm.credentials().read(TDataModule2::databasePasswordKey()).value_or(QString());
        child.write(password.toUtf8() + '\n');
        child.closeWriteChannel();

        // The null button text leaves out the cancel button, and the range 0 to 0 shows a busy bar
        // until the first progress line sets a maximum.
        QProgressDialog progress(QStringLiteral("正在转换数据库…"), QString(), 0, 0, parent);
        progress.setWindowTitle(Prompts::applicationTitle());
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(0);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        static const QRegularExpression step(QStringLiteral("^%1(\\d+)/(\\d+)：(.*)$").arg(JetImportCommand::kProgressPrefix));
        QStringList summary;
        auto readLines = [&] {
            // Only whole lines are taken; a half-received one waits for the next pass.
            while (child.canReadLine()) {
                const QString line = QString::fromUtf8(child.readLine()).trimmed();
                const auto m = step.match(line);
                if (m.hasMatch()) {
                    progress.setMaximum(m.captured(2).toInt());
                    // The line "3/12" means that table 3 is starting, so the value is 2 of 12.
                    // Staying below the maximum also keeps the dialog from resetting and closing
                    // itself early.
                    progress.setValue(m.captured(1).toInt() - 1);
                    progress.setLabelText(QStringLiteral("正在转换数据表 %1…").arg(m.captured(3)));
                } else if (!line.isEmpty()) {
                    summary << line;
                }
            }
        };
        // Waiting in 50 ms slices keeps the window painted while the child works.
        while (!child.waitForFinished(50)) {
            readLines();
            QApplication::processEvents();
            // waitForFinished also returns false for a process that has already ended, for
            // instance while events were handled, so without this test the loop would not stop.
            if (child.state() == QProcess::NotRunning) break;
        }
        // Collects what arrived after the last pass; the next line takes a final piece without a
        // newline.
        readLines();
        if (!child.atEnd()) summary << QString::fromUtf8(child.readAll()).trimmed();
        QApplication::restoreOverrideCursor();
        progress.close();

        QString childError;
        // QProcess has buffered standard error until now. If several lines carry the prefix, the
        // last one is shown.
        for (const QString& line : QString::fromUtf8(child.readAllStandardError()).split('\n'))
            if (line.startsWith(QString::fromUtf8(JetImportCommand::kErrorPrefix)))
                childError = line.mid(QString::fromUtf8(JetImportCommand::kErrorPrefix).size()).trimmed();
        // A crash leaves no dependable message, so it is tested first and reported as a damaged
        // file. Next comes a non-zero exit code, with the child's own text if it gave one.
        if (child.exitStatus() != QProcess::NormalExit)
            failure = QStringLiteral("数据库文件“%1”已损坏，无法转换。").arg(name);
        else if (child.exitCode() != 0)
            failure = childError.isEmpty() ? QStringLiteral("数据库文件“%1”无法转换。").arg(name) : childError;
        else if (!QFileInfo::exists(converted))
            failure = QStringLiteral("数据库文件“%1”无法转换。").arg(name);
        else {
            // The old file must move away first, since QFile::rename refuses an existing target.
            // If the second rename fails, the first is reversed.
            const QString kept = keptName(path);
            if (!QFile::rename(path, kept)) {
                failure = QStringLiteral("无法改名数据库文件“%1”，转换未完成。").arg(name);
            } else if (!QFile::rename(converted, path)) {
                QFile::rename(kept, path);
                failure = QStringLiteral("无法写入数据库文件“%1”，转换未完成。").arg(name);
            } else {
                summary << QStringLiteral("原数据库文件已保留为：%1").arg(QFileInfo(kept).fileName());
                prompts.info(parent, summary.join('\n'));
                return Outcome::Converted;
            }
        }
    }
    QFile::remove(converted);
    prompts.warn(parent, failure + QStringLiteral("\n原数据库文件未作任何修改。"));
    return Outcome::Failed;
}

}  // namespace JetImportOffer
