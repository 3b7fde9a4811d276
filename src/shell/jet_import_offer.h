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
    Failed      // the conversion failed or was cancelled (message shown): the start-up ends, nothing changed
};

// What the converting child may use; beyond it the child is stopped and the file taken as damaged.
struct Limits {
#if defined(__SANITIZE_ADDRESS__)
    qint64 memoryBytes = 0;  // AddressSanitizer reserves terabytes of address space: no limit then
#else
    qint64 memoryBytes = qint64(2) << 30;  // its address space; 0 for none
#endif
    int quietSeconds = 120;                 // time without a progress line (one per table and 10,000 rows)
    int totalSeconds = 4 * 3600;            // time in all
    qint64 outputBytes = 1 << 20;           // what it prints in all
};

// Checks the database file the settings point at. A conversion killed between its renames is finished
// or undone first (and said so). The conversion runs `program --import-jet` in a child process, so that
// a damaged file cannot take the program down with it; the progress dialog can cancel it.
// `program` is the executable that converts; by default the running one, or "qinghe" in the program directory.
Outcome offer(QWidget* parent, TDataModule2& dm, const QString& program = {}, const Limits& limits = {});

// Where the old file is kept: "<file>.jet", or a dated name when that exists already.
QString keptName(const QString& path);

}  // namespace JetImportOffer
