#pragma once
// IniFile: a settings file with the usual profile semantics (Default.ini, the receipt format file).

#include <QString>
#include <QStringList>
#include <memory>

// Section and key names match without letter case; values lose surrounding blanks and one pair
// of enclosing quotes and are cut to 2047 characters; missing keys give the default. Every read
// sees the file as it is now; a write creates file, section and key, keeps every other line and
// replaces the file atomically. Each line is read as UTF-8 or, when it is not valid UTF-8, as GBK;
// UTF-16 files with a byte-order mark and CR-only line ends are read too; writes are UTF-8 with
// CR LF, and CR or LF never reaches a written name or value.
class IniFile {
public:
    static constexpr int kMaxValueLength = 2047;

    explicit IniFile(QString path) : path_(std::move(path)) {}
    const QString& path() const { return path_; }
    bool exists() const;
    // The system's reason why the existing file cannot be read; empty when it can or is missing.
    QString readError() const;
    // Why a write would fail (the file, or the folder that takes the new file); empty when it would not.
    QString writeError() const;
    // A reader that reads the file once, now, and answers every later read from that state (the
    // receipt format for one print). Meant for reading only.
    IniFile snapshot() const;

    QString readString(const QString& section, const QString& key, const QString& def = {}) const;
    // Decimal digits with an optional sign; anything else gives the default.
    int readInteger(const QString& section, const QString& key, int def) const;
    // Only exactly "T" is on; a missing key gives the default.
    bool readFlag(const QString& section, const QString& key, bool def) const;
    bool hasKey(const QString& section, const QString& key) const;
    QStringList keys(const QString& section) const;

    // Writes return false when the file cannot be written; the old file then stays as it was.
    bool writeString(const QString& section, const QString& key, const QString& value);
    bool writeInteger(const QString& section, const QString& key, int value);
    bool writeFlag(const QString& section, const QString& key, bool on);
    bool deleteKey(const QString& section, const QString& key);

private:
    QStringList readLines() const;
    bool writeLines(const QStringList& lines) const;
    // Index of the line holding the key in the section, or -1; sectionLine gets the section's header line.
    static int findKey(const QStringList& lines, const QString& section, const QString& key, int* sectionLine, int* sectionEnd);

    QString path_;
    std::shared_ptr<const QStringList> lines_;  // set in a snapshot
};
