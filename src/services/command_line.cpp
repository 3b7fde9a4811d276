/*
 * Turns the program's arguments into one action and builds the texts that go with it. An empty
 * list means a normal start. The conversion and copy options count only in first place, with the
 * rest left to those commands; otherwise every argument has to be known. The texts end with a line
 * break, so they can be written out as they are.
 */
#include "services/command_line.h"

#include "services/app_info.h"
#include "services/database_copy_command.h"
#include "services/jet_import_command.h"
#include "services/prompts.h"

#include <algorithm>

CommandLine::Parsed CommandLine::parse(const QStringList& arguments)
{
    if (arguments.isEmpty()) return {};
    const QString& first = arguments.first();
    if (first == QLatin1String(JetImportCommand::kOption)) return {Action::ImportJet, {}};
    if (first == QLatin1String(DatabaseCopyCommand::kOption)) return {Action::CopyDatabase, {}};
    bool help = false;
    // Help wins in either order: "--version -h" gives Help. An unknown argument ends the loop at
    // once, even after --help.
    for (const QString& a : arguments) {
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) help = true;
        else if (a != QLatin1String("--version")) return {Action::Unknown, a};
    }
    return {help ? Action::Help : Action::Version, {}};
}

namespace {
// Columns on a terminal: a Chinese character takes two.
int displayWidth(const QString& text)
{
    // "（不带选项）" has 6 characters and counts as 12 columns.
    int width = 0;
    for (const QChar c : text) width += c.unicode() >= 0x1100 ? 2 : 1;
    return width;
}
}  // namespace

QString CommandLine::usage()
{
    struct Line {
        const char* option;
        const char* text;
    };
    static const Line kLines[] = {
        {"（不带选项）", "启动程序，先登录"},
        {"--import-jet 旧数据库.mdb 新数据库.db", "把早期版本的 Access/Jet 数据库转换为新数据库"},
        {"--copy-database 来源 目标", "在数据库文件和数据库服务器之间复制影楼的数据"},
        {"--password-stdin", "与上面两项同用：从标准输入读密码"},
        {"-h, --help", "显示本用法后退出"},
        {"--version", "显示版本后退出"},
    };
    int column = 0;
    // The widest option sets the column, here 37 for the --import-jet line. "--version" takes 9,
    // so it is followed by 37 - 9 + 2 = 30 spaces.
    for (const Line& line : kLines) column = std::max(column, displayWidth(QString::fromUtf8(line.option)));
    QString text = QStringLiteral("用法：qinghe [选项]\n");
    for (const Line& line : kLines) {
        const QString option = QString::fromUtf8(line.option);
        text += QStringLiteral("  ") + option + QString(column - displayWidth(option) + 2, QLatin1Char(' '))
              + QString::fromUtf8(line.text) + QLatin1Char('\n');
    }
    text += QStringLiteral("程序目录：环境变量 QINGHE_HOME 指定的文件夹；否则程序所在的文件夹（可写时）；"
                           "否则 ~/.local/share/qinghe\n");
    return text;
}

QString CommandLine::versionLine()
{
    return Prompts::applicationTitle() + QLatin1Char(' ') + AppInfo::version() + QLatin1Char('\n');
}

QString CommandLine::unknownText(const QString& argument)
{
    return QStringLiteral("未知的选项：%1\n").arg(argument) + usage();
}
