#pragma once
// JetFile: recognises an Access/Jet or ACE database file by its header.

#include <QString>

namespace JetFile {

enum class Kind { None, Jet3, Jet4, Ace };

// What the file's first page says it is; None for any other file (or one that cannot be read).
Kind detect(const QString& path);
// The page size of the kind (2048 for Jet 3, 4096 otherwise).
int pageSize(Kind kind);

}  // namespace JetFile
