#pragma once
// The technicians' command `qinghe --import-jet OLD.mdb NEW.db [--password-stdin]`.

#include <QStringList>
#include <functional>

namespace JetImportCommand {

inline constexpr const char* kOption = "--import-jet";
// Progress lines on standard output start with this text.
inline constexpr const char* kProgressPrefix = "正在转换 ";
// Error lines on standard error start with this text.
inline constexpr const char* kErrorPrefix = "错误：";

// Runs the command on the arguments after the program name; the summary goes to standard output.
// `installationPassword` gives the database password when --password-stdin is not given.
// Exit code: 0 converted, 1 wrong arguments, 2 not converted.
int run(const QStringList& args, const std::function<QString()>& installationPassword);

}  // namespace JetImportCommand
