/*
 * Runs one conversion from the command line and reports it as text. Progress and the summary go to
 * standard output and errors to standard error, with prefixes by which JetImportOffer picks them
 * out. The exit code is 0 when done, 1 for wrong arguments and 2 for a failed import.
 */
#include "jet/jet_import_command.h"

#include "db/database.h"
#include "jet/jet_import.h"

#include <QTextStream>
#include <cstdio>

namespace JetImportCommand {

int run(const QStringList& args, const std::function<QString()>& installationPassword)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList files = args;
    // removeAll returns how many it removed, so the options may stand anywhere; exactly two paths
    // must remain.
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
    try {
        const JetImportSummary summary = JetImport::runFile(files[0], files[1], password,
            [&](int index, int count, const QString& table) {
                out << kProgressPrefix << index + 1 << '/' << count << "：" << table << '\n';
                // Standard output into a pipe is buffered, so without the flush the parent would
                // see progress late. The index starts at 0: index 2 of 12 is printed as 3/12.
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
