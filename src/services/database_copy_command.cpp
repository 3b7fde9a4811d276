/*
 * Turns the arguments of the copy command into one DatabaseTransfer::run call and its outcome into
 * output and an exit code. Arguments are settled before any password is read, and both passwords
 * before the transfer opens a database. Progress and the summary go to standard output, refusals
 * and errors to standard error.
 */
#include "services/database_copy_command.h"

#include "db/database.h"
#include "services/data_module.h"
#include "services/database_transfer.h"

#include <QTextStream>
#include <QUrl>
#include <QUrlQuery>

namespace DatabaseCopyCommand {

namespace {

// A password written into a server address would end up in the shell's history and the process list.
bool carriesPassword(const QString& location)
{
    // A file path is not parsed as an address, so a path containing "?password=" is accepted.
    if (!Database::isServerUri(location)) return false;
    const QUrl url(location);
    if (!url.password().isEmpty()) return true;
    const QUrlQuery query(url);
    // The password may also stand in the query part, in any letter case, as in "?PASSWORD=x".
    for (const auto& item : query.queryItems())
        if (item.first.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0) return true;
    return false;
}

}  // namespace

int run(const QStringList& args, const StoredSecret& stored)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList locations = args;
    // Options may stand anywhere and be repeated; what remains must be exactly source and target,
    // in that order.
    const bool fromStdin = locations.removeAll(QStringLiteral("--password-stdin")) > 0;
    locations.removeAll(QString::fromLatin1(kOption));
    const bool unknownOption = std::any_of(locations.begin(), locations.end(),
                                           [](const QString& a) { return a.startsWith(QLatin1String("--")); });
    if (locations.size() != 2 || unknownOption) {
        err << kErrorPrefix << "用法：qinghe --copy-database 来源 目标 [--password-stdin]\n"
            << "  来源、目标：数据库文件的路径，或数据库服务器的地址 postgresql://用户@主机:端口/数据库名\n"
            << "  --password-stdin：从标准输入读两行密码（先来源、后目标，没有密码的一行留空）\n";
        return 1;
    }
    const QString& from = locations[0];
    const QString& to = locations[1];
    if (carriesPassword(from) || carriesPassword(to)) {
        err << kErrorPrefix << "服务器地址里不能写密码：密码取自凭据存储中的“" << TDataModule2::serverPasswordKey()
            << "”，或用 --password-stdin 从标准输入给出\n";
        return 1;
    }
    auto storedFor = [&](const QString& location) {
        if (!stored) return QString();
        return stored(Database::isServerUri(location) ? TDataModule2::serverPasswordKey()
                                                      : TDataModule2::databasePasswordKey());
    };
    QString fromPassword;
    QString toPassword;
    if (fromStdin) {
        QTextStream in(stdin);
        // At the end of the input readLine gives a null string, which counts as no password.
        fromPassword = in.readLine();
        toPassword = in.readLine();
    } else {
        fromPassword = storedFor(from);
        toPassword = storedFor(to);
    }
    try {
        const TransferSummary summary = DatabaseTransfer::run(from, fromPassword, to, toPassword,
            [&](int index, int count, const QString& table) {
                // The index starts at 0, so the first of 12 tables is shown as 1/12.
                out << kProgressPrefix << index + 1 << '/' << count << "：" << table << '\n';
                out.flush();
            });
        out << summary.text(from, to) << '\n';
        return 0;
    } catch (const DbError& e) {
        // Pushes out buffered progress lines so that they precede the error.
        out.flush();
        err << kErrorPrefix << e.message() << '\n';
    }
    return 2;
}

}  // namespace DatabaseCopyCommand
