#pragma once
// JetConversionFiles: the files of the start-up conversion beside the database, the renames that put the
// converted database in place, and finishing or undoing them after a kill.

#include <QString>

class JetConversionFiles {
public:
    explicit JetConversionFiles(const QString& database);

    const QString& database() const { return database_; }
    // What the converting child writes: "<database>.converted", built in "<database>.converted.importing".
    QString converted() const { return database_ + QStringLiteral(".converted"); }
    QString importing() const { return converted() + QStringLiteral(".importing"); }
    // Where the old file is kept: "<database>.jet", or a dated name when that exists already.
    QString keptName() const;
    // The kept file of the latest conversion; empty when there is none.
    QString latestKept() const;

    // Removes what an earlier, interrupted conversion left (the converted file and its partial file).
    void removeLeftovers() const;
    // Puts the converted database in place: the old file becomes `kept`, the converted file takes its
    // name. Returns an error text (nothing changed) or an empty text.
    QString swapIn(const QString& kept) const;

    enum class Recovery {
        None,       // no interrupted conversion
        Completed,  // the converted database was put in place
        Restored    // the old file was put back; the converted file, unusable, was removed
    };
    // Finishes a conversion killed between its renames (the database missing, the old file kept and the
    // converted file beside it): a converted file that opens with `password` as a complete studio
    // database with a login takes the database's name; otherwise the old file is put back.
    Recovery recover(const QString& password) const;
    // Why no new database may be made where the database is missing: a conversion's kept or converted
    // file lies beside it (the text names it); empty when none does.
    QString conversionBeside() const;

    // A complete studio database with a login, opened with `password`.
    static bool usable(const QString& file, const QString& password);

    // Test hook: called with the name of each step of swapIn ("keep", "kept", "swapped"), so that a
    // test can end the process there.
    static void (*stepHook)(const char* step);

private:
    QString database_;
};
