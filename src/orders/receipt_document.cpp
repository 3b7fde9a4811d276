/*
 * Turns an order and a format file into the byte stream for a receipt printer. build probes the
 * file, takes one snapshot of it and loads the templates of three sections, then has
 * ReceiptExpansion fill them in and appends the GBK bytes and the plain text side by side. Work
 * stops at the first error. The bytes reach the result only at the very end, so a failed build has
 * empty bytes, though its lines may already be partly filled.
 */
#include "orders/receipt_document.h"

#include "orders/receipt_expansion.h"
#include "services/ini_file.h"
#include "services/text_codec.h"

#include <QDir>
#include <QFile>

namespace ReceiptDocument {

namespace {

struct Section {
    QString name;
    QString letter;
    QStringList templates;
};

// Reads the section's Count and its line templates once, so one print sees one state of the file.
bool readSection(const IniFile& format, Section* s, QString* error)
{
    // With Count=3 the Title section reads the keys T0, T1 and T2. A zero or negative Count gives
    // no templates. The limit is tested before the loop, so a huge Count is refused without
    // reading its keys.
    const int count = format.readInteger(s->name, QStringLiteral("Count"), 0);
    if (count > kMaxLines) {
        *error = QStringLiteral("小票打印格式 [%1] 的 Count 为 %2，超过 %3 行。").arg(s->name).arg(count).arg(kMaxLines);
        return false;
    }
    for (int i = 0; i < count; ++i) s->templates << format.readString(s->name, s->letter + QString::number(i));
    return true;
}

QString tooLarge(const QString& path)
{
    return QStringLiteral("小票内容超过 %1 KB，没有打印。请检查打印格式文件“%2”中的行数（Count）和宽度。")
        .arg(kMaxReceiptBytes / 1024)
        .arg(QDir::toNativeSeparators(path));
}

bool appendLines(QByteArray* out, QStringList* lines, const Section& s, const ReceiptOrder& order, int currentLine,
                 const QString& open, const QString& close, const QString& path, QString* error)
{
    // The index i is also the number in the key, so an error in the third Data template is
    // reported as [Data] D2.
    for (int i = 0; i < s.templates.size(); ++i) {
        const auto line = ReceiptExpansion::ConverString(s.templates[i], order, currentLine, open, close);
        if (!line.ok()) {
            *error = QStringLiteral("小票打印格式 [%1] %2%3 有误：%4").arg(s.name, s.letter).arg(i).arg(line.error);
            return false;
        }
        *lines << line.text;
        *out += TextCodec::toGbk(line.text);
        *out += "\r\n";
        // Limiting Count is not enough, because the Data templates repeat for each order line.
        // Testing after each append keeps the overshoot to one line.
        if (out->size() > kMaxReceiptBytes) {
            *error = tooLarge(path);
            return false;
        }
    }
    return true;
}

}  // namespace

Built build(const IniFile& file, const ReceiptOrder& order, const QString& open, const QString& close)
{
    Built out;
    const QString shown = QDir::toNativeSeparators(file.path());
    if (file.exists()) {
        // Opening is a probe: a file that exists but cannot be read gets a message here instead of
        // being taken for an empty format.
        QFile f(file.path());
        if (!f.open(QIODevice::ReadOnly)) {
            out.error = QStringLiteral("无法读取打印格式文件“%1”：%2").arg(shown, f.errorString());
            return out;
        }
        if (f.size() > kMaxFormatBytes) {
            out.error = QStringLiteral("打印格式文件“%1”超过 %2 KB，不是小票打印格式，没有打印。").arg(shown).arg(kMaxFormatBytes / 1024);
            return out;
        }
    }
    // One reading of the file for the whole print.
    const IniFile format = file.snapshot();
    Section title{QStringLiteral("Title"), QStringLiteral("T"), {}};
    Section data{QStringLiteral("Data"), QStringLiteral("D"), {}};
    Section footer{QStringLiteral("Footer"), QStringLiteral("F"), {}};
    for (Section* s : {&title, &data, &footer})
        if (!readSection(format, s, &out.error)) return out;

    QByteArray bytes = kChineseOn;
    // An index of -1 makes the product placeholders of header and footer come out as an empty
    // line's values when the order has no lines.
    const int first = order.lines.isEmpty() ? -1 : 0;
    const QString& path = file.path();
    if (!appendLines(&bytes, &out.lines, title, order, first, open, close, path, &out.error)) return out;
    for (int i = 0; i < order.lines.size(); ++i)
        if (!appendLines(&bytes, &out.lines, data, order, i, open, close, path, &out.error)) return out;
    if (!appendLines(&bytes, &out.lines, footer, order, first, open, close, path, &out.error)) return out;
    bytes += kChineseOff;
    out.bytes = bytes;
    return out;
}

}  // namespace ReceiptDocument
