/*
 * Keeps no parsed model: a read decodes the whole file into lines and scans them, and a change
 * alters that list and writes it back whole. findKey does the scanning for single-key lookups and
 * for edits, giving both the key's line and the bounds of its section. Lines that are not
 * recognised pass through as text, which preserves comments and order. A snapshot carries its own
 * line list, so readLines answers from it without opening the file again.
 */
#include "services/ini_file.h"

#include "db/system_reason.h"
#include "services/text_codec.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>

namespace {

// Text after the closing bracket is ignored and blanks inside are dropped, so " [ Print ] x" names
// "Print". A line without "]" is no header.
bool sectionHeader(const QString& line, QString* name)
{
    const QString t = line.trimmed();
    if (!t.startsWith('[')) return false;
    const int end = t.indexOf(']');
    if (end < 0) return false;
    *name = t.mid(1, end - 1).trimmed();
    return true;
}

// Splits at the first "=", so "a=b=c" gives key "a" and the raw value "b=c". A line starting with
// "=" or ";" is refused and the outputs stay untouched.
bool keyLine(const QString& line, QString* key, QString* value)
{
    const int eq = line.indexOf('=');
    if (eq <= 0) return false;
    const QString k = line.left(eq).trimmed();
    if (k.isEmpty() || k.startsWith(';')) return false;
    *key = k;
    *value = line.mid(eq + 1);
    return true;
}

QString cleanValue(QString v)
{
    v = v.trimmed();
    // The size check keeps a lone quote from counting as both ends. Quotes go after trimming, so
    // blanks inside them survive.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.mid(1, v.size() - 2);
    if (v.size() > IniFile::kMaxValueLength) v.truncate(IniFile::kMaxValueLength);
    return v;
}

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

bool IniFile::exists() const { return QFileInfo(path_).isFile(); }

QString IniFile::readError() const
{
    const QFileInfo info(path_);
    if (!info.exists()) return {};
    if (info.isDir()) return SystemReason::of(EISDIR);
    return SystemReason::whyNotReadable(path_);
}

QString IniFile::writeError() const
{
    const QFileInfo info(path_);
    if (info.isDir()) return SystemReason::of(EISDIR);
    if (info.exists()) {
        if (const QString e = SystemReason::whyNotWritable(path_); !e.isEmpty()) return e;
    }
    // The new file is written beside the old one and renamed over it.
    return SystemReason::whyNotWritable(info.absolutePath());
}

IniFile IniFile::snapshot() const
{
    IniFile copy(path_);
    copy.lines_ = std::make_shared<const QStringList>(readLines());
    return copy;
}

QStringList IniFile::readLines() const
{
    if (lines_) return *lines_;
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return TextCodec::decodeLines(f.readAll());
}

bool IniFile::writeLines(const QStringList& lines) const
{
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly)) return false;
    QByteArray out;
    for (const QString& l : lines) out += l.toUtf8() + "\r\n";
    if (f.write(out) != out.size()) { f.cancelWriting(); return false; }
    return f.commit();
}

// Searches only the first section of that name, and the first matching key in it wins. sectionEnd
// is one past the section's last line: the next header's index, or the line count at the end of
// the file. Both bounds stay -1 when the section is missing.
int IniFile::findKey(const QStringList& lines, const QString& section, const QString& key, int* sectionLine, int* sectionEnd)
{
    bool inSection = false;
    int found = -1;
    *sectionLine = -1;
    *sectionEnd = -1;
    for (int i = 0; i < lines.size(); ++i) {
        QString name, k, v;
        if (sectionHeader(lines[i], &name)) {
            // A key found earlier is returned only here, at the next header, so that sectionEnd is
            // set too.
            if (inSection) { *sectionEnd = i; inSection = false; if (found >= 0) return found; }
            if (sameName(name, section) && *sectionLine < 0) { inSection = true; *sectionLine = i; }
            continue;
        }
        if (inSection && found < 0 && keyLine(lines[i], &k, &v) && sameName(k, key)) found = i;
    }
    if (inSection) *sectionEnd = int(lines.size());
    return found;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const
{
    const QStringList lines = readLines();
    int s, e;
    const int i = findKey(lines, section, key, &s, &e);
    if (i < 0) return def;
    QString k, v;
    keyLine(lines[i], &k, &v);
    return cleanValue(v);
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const
{
    const QString v = readString(section, key, QString());
    bool ok = false;
    const int n = v.toInt(&ok, 10);
    return ok ? n : def;
}

// An existing key with another value, such as "t" or nothing, is off whatever def says.
bool IniFile::readFlag(const QString& section, const QString& key, bool def) const
{
    if (!hasKey(section, key)) return def;
    return readString(section, key) == QLatin1String("T");
}

bool IniFile::hasKey(const QString& section, const QString& key) const
{
    int s, e;
    return findKey(readLines(), section, key, &s, &e) >= 0;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList out;
    bool inSection = false;
    // A later section of the same name contributes too, and a repeated key is listed again.
    for (const QString& line : readLines()) {
        QString name, k, v;
        if (sectionHeader(line, &name)) { inSection = sameName(name, section); continue; }
        if (inSection && keyLine(line, &k, &v)) out << k;
    }
    return out;
}

bool IniFile::writeString(const QString& sectionText, const QString& keyText, const QString& valueText)
{
    // A line break in a name or value would start lines of its own (another section, say).
    auto oneLine = [](QString s) { return s.remove('\r').remove('\n'); };
    const QString section = oneLine(sectionText), key = oneLine(keyText), value = oneLine(valueText);
    QStringList lines = readLines();
    int s, e;
    const int i = findKey(lines, section, key, &s, &e);
    const QString entry = key + '=' + value;
    if (i >= 0) {
        QString existing, old;
        keyLine(lines[i], &existing, &old);
        // Keeps the file's spelling of the key when the caller's differs in case.
        lines[i] = existing + '=' + value;
    } else if (s >= 0) {
        // With "[A]", "x=1", "", "[B]" the end is 3 and steps back to 2, so the entry follows
        // "x=1" and the blank line still parts the sections.
        int at = e;
        while (at > s + 1 && lines[at - 1].trimmed().isEmpty()) --at;  // before trailing blank lines
        lines.insert(at, entry);
    } else {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines << QString();
        lines << '[' + section + ']' << entry;
    }
    return writeLines(lines);
}

bool IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeFlag(const QString& section, const QString& key, bool on)
{
    return writeString(section, key, on ? QStringLiteral("T") : QStringLiteral("F"));
}

bool IniFile::deleteKey(const QString& section, const QString& key)
{
    QStringList lines = readLines();
    int s, e;
    const int i = findKey(lines, section, key, &s, &e);
    // Nothing to remove counts as success and leaves the file unwritten.
    if (i < 0) return true;
    lines.removeAt(i);
    return writeLines(lines);
}
