#pragma once
// The technicians' command `qinghe --copy-database FROM TO [--password-stdin]`: a studio's data between file and server.

#include <QStringList>
#include <functional>

namespace DatabaseCopyCommand {

inline constexpr const char* kOption = "--copy-database";
// Progress lines on standard output start with this text.
inline constexpr const char* kProgressPrefix = "正在复制 ";
// Error lines on standard error start with this text.
inline constexpr const char* kErrorPrefix = "错误：";

// Reads a credential-store entry; empty when there is none.
using StoredSecret = std::function<QString(const QString& key)>;

// Runs the command on the arguments after the program name; the summary goes to standard output.
// Passwords: with --password-stdin two lines of standard input (FROM's, then TO's; empty for none),
// otherwise the credential store's entry for a file (TDataModule2::databasePasswordKey()) or for a
// server (serverPasswordKey()). Never on the command line.
// Exit code: 0 copied, 1 wrong arguments, 2 not copied.
int run(const QStringList& args, const StoredSecret& stored);

}  // namespace DatabaseCopyCommand
