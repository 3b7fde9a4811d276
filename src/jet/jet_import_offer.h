#pragma once
// JetImportOffer: at start-up, offers to convert an Access/Jet database file, and converts it with progress.

#include <QString>

class QWidget;
class TDataModule2;

namespace JetImportOffer {

enum class Outcome {
    NotJet,     // the file is not an Access/Jet file: open it as usual
    Converted,  // the file now holds the converted database; the old one is kept beside it
    Declined,   // the user said 否: the start-up ends, nothing changed
    Failed      // the conversion failed (message shown): the start-up ends, nothing changed
};

// Checks the database file the settings point at. The conversion runs `program --import-jet` in a child
// process, so that a damaged file cannot take the program down with it.
// `program` is the executable that converts; by default the running one, or "qinghe" in the program directory.
Outcome offer(QWidget* parent, TDataModule2& dm, const QString& program = {});

// Where the old file is kept: "<file>.jet", or a dated name when that exists already.
QString keptName(const QString& path);

}  // namespace JetImportOffer
