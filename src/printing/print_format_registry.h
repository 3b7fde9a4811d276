#pragma once
// PrintFormatRegistry: the gg_dj row of a document code and the template path formed from its DZ.

#include "services/program_dir.h"

#include <QString>
#include <optional>

class Database;

struct PrintFormatEntry {
    QString code;  // DM
    QString name;  // MC
    QString file;  // DZ, relative to PrintFormat
};

namespace PrintFormatRegistry {

// The row whose DM equals the code (without letter case); nullopt when there is none. Throws DbError.
std::optional<PrintFormatEntry> read(Database& db, const QString& code);

// PrintFormat/ followed by the file name; "\" counts as a separator. Empty when the name is empty
// or leads out of PrintFormat (an absolute path, ".." past the folder).
QString templatePath(const ProgramDir& dir, const QString& file);

// Why a name forms no path: none chosen yet, or one outside PrintFormat.
QString unusableNameText(const QString& file);

// The message for a template file that does not exist: 打印格式文件“…”不存在！
QString missingFileText(const QString& path);

}  // namespace PrintFormatRegistry
