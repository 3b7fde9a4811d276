#include "orders/receipt_document.h"

#include "core/ini_file.h"
#include "core/text_codec.h"
#include "orders/receipt_expansion.h"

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
    const int count = format.readInteger(s->name, QStringLiteral("Count"), 0);
    if (count > kMaxLines) {
        *error = QStringLiteral("小票打印格式 [%1] 的 Count 为 %2，超过 %3 行。").arg(s->name).arg(count).arg(kMaxLines);
        return false;
    }
    for (int i = 0; i < count; ++i) s->templates << format.readString(s->name, s->letter + QString::number(i));
    return true;
}

bool appendLines(QByteArray* out, const Section& s, const ReceiptOrder& order, int currentLine,
                 const QString& open, const QString& close, QString* error)
{
    for (int i = 0; i < s.templates.size(); ++i) {
        const auto line = ReceiptExpansion::ConverString(s.templates[i], order, currentLine, open, close);
        if (!line.ok()) {
            *error = QStringLiteral("小票打印格式 [%1] %2%3 有误：%4").arg(s.name, s.letter).arg(i).arg(line.error);
            return false;
        }
        *out += TextCodec::toGbk(line.text);
        *out += "\r\n";
    }
    return true;
}

}  // namespace

Built build(const IniFile& format, const ReceiptOrder& order, const QString& open, const QString& close)
{
    Built out;
    if (format.exists()) {
        QFile f(format.path());
        if (!f.open(QIODevice::ReadOnly)) {
            out.error = QStringLiteral("无法读取打印格式文件“%1”：%2")
                            .arg(QDir::toNativeSeparators(format.path()), f.errorString());
            return out;
        }
    }
    Section title{QStringLiteral("Title"), QStringLiteral("T"), {}};
    Section data{QStringLiteral("Data"), QStringLiteral("D"), {}};
    Section footer{QStringLiteral("Footer"), QStringLiteral("F"), {}};
    for (Section* s : {&title, &data, &footer})
        if (!readSection(format, s, &out.error)) return out;

    QByteArray bytes = kChineseOn;
    const int first = order.lines.isEmpty() ? -1 : 0;
    if (!appendLines(&bytes, title, order, first, open, close, &out.error)) return out;
    for (int i = 0; i < order.lines.size(); ++i)
        if (!appendLines(&bytes, data, order, i, open, close, &out.error)) return out;
    if (!appendLines(&bytes, footer, order, first, open, close, &out.error)) return out;
    bytes += kChineseOff;
    out.bytes = bytes;
    return out;
}

}  // namespace ReceiptDocument
