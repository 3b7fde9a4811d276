/*
 * Saves a ReportTemplate as XML and builds one from XML, mostly by walking Qt's property system,
 * so a writable property added to a band, an object or PageSettings is stored as an attribute
 * without a change here. write() puts out the root with its version, then the page, then the bands
 * with their objects inside; toText() and fromText() are the two halves of the value conversion
 * and have to agree. read() and load() both end in readNamed(), which refuses unknown bands and
 * objects but skips unknown or unreadable attributes. save() hands the finished bytes to
 * SystemReason::saveWhole.
 */
#include "report/template_file.h"

#include "db/system_reason.h"
#include "report/report_object_kinds.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QMetaProperty>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace TemplateFile {
namespace {

// Written by write() and demanded by readNamed(); with another name here, files saved before would
// be refused as not being this program's format.
const QString kRoot = QStringLiteral("qinghe-report");
// Counted over the whole template, not per band; object 20001 makes readNamed() give up.
constexpr int kMaxObjects = 20000;

// The text has to be something fromText() can turn back. Enums go out as their key name, so
// renumbering an enum keeps saved files readable while renaming a key does not.
QString toText(const QMetaProperty& p, const QVariant& v)
{
    if (p.isEnumType()) {
        const char* key = p.enumerator().valueToKey(v.toInt());
        return key ? QString::fromLatin1(key) : QString::number(v.toInt());
    }
    switch (p.metaType().id()) {
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Twelve significant digits in the C locale: 0.26 is written as "0.26", with no binary
    // rounding tail and with a point whatever the user's locale.
    case QMetaType::Double: return QString::number(v.toDouble(), 'g', 12);
    // The alpha part comes first and is needed: a transparent fill is "#00000000" and would come
    // back as solid black without it.
    case QMetaType::QColor: return v.value<QColor>().name(QColor::HexArgb);
    case QMetaType::QByteArray: return QString::fromLatin1(v.toByteArray().toBase64());
    default: return v.toString();
    }
}

// Converts the attribute text to the property's type; false when it cannot be read.
bool fromText(const QMetaProperty& p, const QString& s, QVariant* out)
{
    if (p.isEnumType()) {
        bool ok = false;
        const int v = p.enumerator().keyToValue(s.toLatin1().constData(), &ok);
        if (ok) *out = v;
        return ok;
    }
    bool ok = true;
    switch (p.metaType().id()) {
    case QMetaType::Bool:
        if (s != "true" && s != "false") return false;
        *out = s == "true";
        return true;
    case QMetaType::Double: {
        const double d = s.toDouble(&ok);
        if (!ok || !std::isfinite(d)) return false;
        *out = d;
        return true;
    }
    case QMetaType::Int: {
        const int i = s.toInt(&ok);
        if (ok) *out = i;
        return ok;
    }
    case QMetaType::QColor: {
        const QColor c = QColor::fromString(s);
        if (!c.isValid()) return false;
        *out = c;
        return true;
    }
    case QMetaType::QByteArray: {
        auto r = QByteArray::fromBase64Encoding(s.toLatin1());
        if (!r) return false;
        *out = r.decoded;
        return true;
    }
    case QMetaType::QString:
        *out = s;
        return true;
    // A property type without a case here is not read back: the object keeps its default. A new
    // property type therefore needs a branch in this switch, and one in toText() unless toString()
    // suits it.
    default:
        return false;
    }
}

// Gadgets such as PageSettings are read from property 0. QObject classes start after QObject's own
// properties, so objectName stays out of the file. The object travels as void*, which works for a
// QObject class as long as QObject is its first base. Read-only properties are left out, as
// readProperties() could not set them.
void writeProperties(QXmlStreamWriter& w, const QMetaObject* mo, const void* object, bool gadget,
                     const char* skipped = nullptr)
{
    const int first = gadget ? 0 : QObject::staticMetaObject.propertyCount();
    for (int i = first; i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        if (!p.isWritable() || (skipped && qstrcmp(p.name(), skipped) == 0)) continue;
        const QVariant v = gadget ? p.readOnGadget(object) : p.read(static_cast<const QObject*>(object));
        w.writeAttribute(QString::fromLatin1(p.name()), toText(p, v));
    }
}

// Goes by the attributes found, not by the properties there are, so a property missing from the
// file keeps the default its object was created with. The same happens with an unknown name, a
// read-only property or a value fromText() refuses; none of these is an error.
void readProperties(const QXmlStreamAttributes& attrs, const QMetaObject* mo, void* object, bool gadget)
{
    for (const QXmlStreamAttribute& a : attrs) {
        const int i = mo->indexOfProperty(a.name().toLatin1().constData());
        if (i < 0 || (!gadget && i < QObject::staticMetaObject.propertyCount())) continue;
        const QMetaProperty p = mo->property(i);
        QVariant v;
        if (!p.isWritable() || !fromText(p, a.value().toString(), &v)) continue;
        if (gadget) p.writeOnGadget(object, v);
        else p.write(static_cast<QObject*>(object), v);
    }
}

// Reads the XML as a stream and looks at start tags alone. The band read last stays the current
// one and takes the objects that follow. An empty file name gives messages without a name.
std::unique_ptr<ReportTemplate> readNamed(const QByteArray& xml, const QString& file, QString* error)
{
    const QString what = file.isEmpty() ? QStringLiteral("打印格式文件") : QStringLiteral("打印格式文件“%1”").arg(file);
    auto fail = [&](const QString& text) {
        if (error) *error = text;
        return nullptr;
    };
    if (xml.size() > kMaxFileSize) return fail(QStringLiteral("%1过大，不能打开。").arg(what));

    QXmlStreamReader r(xml);
    auto t = std::make_unique<ReportTemplate>();
    ReportBand* band = nullptr;
    int objects = 0;
    bool root = false;
    while (!r.atEnd()) {
        const QXmlStreamReader::TokenType tok = r.readNext();
        if (tok != QXmlStreamReader::StartElement) continue;
        const QString name = r.name().toString();
        // The first element has to be the root, and its version is checked before anything else is
        // read: with kFormatVersion 1, version 2 gets the advice to upgrade, while 0 or a missing
        // version is called invalid.
        if (!root) {
            if (name != kRoot) return fail(QStringLiteral("%1不是本程序的打印格式。").arg(what));
            bool ok = false;
            const int version = r.attributes().value("version").toInt(&ok);
            if (!ok || version < 1) return fail(QStringLiteral("%1没有有效的格式版本。").arg(what));
            if (version > kFormatVersion)
                return fail(QStringLiteral("%1的格式版本为 %2，本程序只能读取版本 %3 及以前的格式，请先升级程序。")
                                .arg(what).arg(version).arg(kFormatVersion));
            root = true;
            continue;
        }
        // Page settings count only ahead of the first band. Later a "page" element falls through
        // to the object branch and is looked up as an object kind.
        if (name == "page" && !band) {
            readProperties(r.attributes(), &PageSettings::staticMetaObject, &t->page, true);
        } else if (name == "band") {
            ReportBand::Type type;
            const QString typeName = r.attributes().value("type").toString();
            if (!ReportBand::typeOfName(typeName, &type))
                return fail(QStringLiteral("%1中有本程序不认识的栏目“%2”。").arg(what, typeName));
            auto b = std::make_unique<ReportBand>(type);
            readProperties(r.attributes(), b->metaObject(), b.get(), false);
            band = t->addBand(std::move(b));
        } else if (band) {
            std::unique_ptr<ReportObject> o = ReportObjectKinds::create(name);
            if (!o) return fail(QStringLiteral("%1中有本程序不认识的对象类型“%2”。").arg(what, name));
            if (++objects > kMaxObjects) return fail(QStringLiteral("%1中的对象过多。").arg(what));
            readProperties(r.attributes(), o->metaObject(), o.get(), false);
            band->add(std::move(o));
            // Steps over whatever is nested in the object, which would otherwise be taken for
            // further objects of the band.
            r.skipCurrentElement();
        } else {
            return fail(QStringLiteral("%1中有本程序不认识的内容“%2”。").arg(what, name));
        }
    }
    // A parse error ends the loop just as the end of the document does, so a half-filled template
    // must be caught here before it is returned.
    if (r.hasError()) {
        if (r.error() == QXmlStreamReader::PrematureEndOfDocumentError)
            return fail(QStringLiteral("%1不完整（文件在第 %2 行中断）。").arg(what).arg(r.lineNumber()));
        return fail(QStringLiteral("%1已损坏，不是可以读取的打印格式（第 %2 行第 %3 列）。")
                        .arg(what).arg(r.lineNumber()).arg(r.columnNumber()));
    }
    if (!root) return fail(QStringLiteral("%1是空的或不是打印格式。").arg(what));
    return t;
}

}  // namespace

QByteArray write(const ReportTemplate& t)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeStartElement(kRoot);
    w.writeAttribute("version", QString::number(kFormatVersion));
    // The page has to come before the bands, because readNamed() ignores its settings afterwards.
    w.writeStartElement("page");
    writeProperties(w, &PageSettings::staticMetaObject, &t.page, true);
    w.writeEndElement();
    for (const auto& b : t.bands()) {
        w.writeStartElement("band");
        // The type is written by hand since readNamed() needs it to construct the band before the
        // properties can be set.
        w.writeAttribute("type", ReportBand::typeName(b->type()));
        // Only group bands have a key: other bands are written as before groups existed.
        writeProperties(w, b->metaObject(), b.get(), false, b->isGroupBand() ? nullptr : "groupKey");
        for (const auto& o : b->objects()) {
            w.writeStartElement(o->kind());
            writeProperties(w, o->metaObject(), o.get(), false);
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

std::unique_ptr<ReportTemplate> read(const QByteArray& xml, QString* error)
{
    return readNamed(xml, {}, error);
}

std::unique_ptr<ReportTemplate> load(const QString& path, QString* error)
{
    const QString shown = QFileInfo(path).fileName();
    QFile f(path);
    // Also turns away folders, which exist but are not files.
    if (!QFileInfo(path).isFile()) {
        if (error) *error = QStringLiteral("打印格式文件“%1”不存在！").arg(shown);
        return nullptr;
    }
    // Checked on disk so that a huge file is not pulled into memory first; readNamed() repeats the
    // check for bytes that come in through read().
    if (f.size() > kMaxFileSize) {
        if (error) *error = QStringLiteral("打印格式文件“%1”过大，不能打开。").arg(shown);
        return nullptr;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("打印格式文件“%1”无法读取：%2").arg(shown, f.errorString());
        return nullptr;
    }
    return readNamed(f.readAll(), shown, error);
}

bool save(const ReportTemplate& t, const QString& path, QString* error)
{
    // An empty answer means the file was saved; otherwise it is the reason shown to the user. On
    // success *error is left as it was.
    const QString why = SystemReason::saveWhole(path, write(t));
    if (why.isEmpty()) return true;
    if (error) *error = QStringLiteral("打印格式文件“%1”无法保存：%2").arg(QFileInfo(path).fileName(), why);
    return false;
}

}  // namespace TemplateFile
