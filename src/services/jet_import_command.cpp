/*
 * Turns the command-line arguments into one call of JetImport::runFile and its outcome into text
 * and an exit code. Progress and the summary go to standard output, failures to standard error
 * under the common prefix, so a calling program can tell them apart. The hook for a stuck libmdb
 * is set before the conversion starts, because it ends the process without coming back here.
 */
#include "services/jet_import_command.h"

#include "db/database.h"
#include "jet/libmdb_output.h"
#include "jet/mdb_jet_source.h"
#include "services/jet_import.h"

#include <QTextStream>
#include <cstdio>
#include <unistd.h>

namespace JetImportCommand {

int run(const QStringList& args, const std::function<QString()>& installationPassword)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList files = args;
    // removeAll returns how many it took out, so the option may stand anywhere among the
    // arguments, even twice.
    const bool fromStdin = files.removeAll(QStringLiteral("--password-stdin")) > 0;
    files.removeAll(QString::fromLatin1(kOption));
    if (files.size() != 2) {
        err << kErrorPrefix << "用法：qinghe --import-jet 旧数据库.mdb 新数据库.db [--password-stdin]\n";
        return 1;
    }
    QString password;
    if (fromStdin) {
        QTextStream in(stdin);
        password = in.readLine();
    } else if (installationPassword) {
        password = installationPassword();
    }
    // libmdb kept in one call by a damaged file, printing: the conversion ends here as damaged (the
    // program that started it removes the partial file).
    static QByteArray stuckText;
    // Built beforehand and static, since the hook below captures nothing and still needs the
    // file's name.
    stuckText = QByteArray(kErrorPrefix) + MdbJetSource::damagedText(files[0]).toUtf8() + '\n';
    LibmdbOutput::whenStuck = [](int standardError, const QByteArray& printed) {
        const QByteArray text = stuckText + "libmdb: " + printed.left(500).trimmed() + '\n';
        // Writes straight to the given descriptor; _exit then skips destructors and stream
        // buffers, and 2 is the same code as for a caught error.
        [[maybe_unused]] const ssize_t written = ::write(standardError, text.constData(), size_t(text.size()));
        ::_exit(2);
    };
    try {
        const JetImportSummary summary = JetImport::runFile(files[0], files[1], password,
            [&](int index, int count, const QString& table) {
                // The index counts from 0, so the first of 12 tables shows as 1/12.
                out << kProgressPrefix << index + 1 << '/' << count << "：" << table << '\n';
                out.flush();
            });
        out << summary.text(files[0], files[1]) << '\n';
        return 0;
    } catch (const JetError& e) {
        err << kErrorPrefix << e.message() << '\n';
        if (!e.detail().isEmpty()) err << "libmdb: " << e.detail().left(500) << '\n';
    } catch (const DbError& e) {
        err << kErrorPrefix << e.message() << '\n';
    }
    return 2;
}

}  // namespace JetImportCommand
