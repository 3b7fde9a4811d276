#include "report/prepared_report.h"

#include <QDataStream>

namespace {

const quint32 kMagic = 0x51485250;  // "QHRP"
const quint16 kVersion = 1;
constexpr quint32 kMaxPages = 1000000;
constexpr quint32 kMaxItems = 10000000;

enum Tag : quint8 { TextTag = 1, LineTag, FrameTag, PictureTag };

QDataStream& operator<<(QDataStream& s, const PreparedFont& f)
{
    return s << f.family << f.pointSize << f.bold << f.italic << f.underline;
}

QDataStream& operator>>(QDataStream& s, PreparedFont& f)
{
    return s >> f.family >> f.pointSize >> f.bold >> f.italic >> f.underline;
}

void writeItem(QDataStream& s, const PreparedItem& item)
{
    if (const auto* t = std::get_if<PreparedText>(&item)) {
        s << quint8(TextTag) << t->rect << t->text << t->font << qint32(t->alignment) << t->wordWrap << t->color;
    } else if (const auto* l = std::get_if<PreparedLine>(&item)) {
        s << quint8(LineTag) << l->from << l->to << l->width << l->color << qint32(l->style);
    } else if (const auto* f = std::get_if<PreparedFrame>(&item)) {
        s << quint8(FrameTag) << f->rect << f->fill << qint32(f->sides) << f->width << f->color;
    } else if (const auto* p = std::get_if<PreparedPicture>(&item)) {
        s << quint8(PictureTag) << p->rect << p->image << p->smooth;
    }
}

bool readItem(QDataStream& s, PreparedItem* item)
{
    quint8 tag = 0;
    s >> tag;
    qint32 a = 0;
    switch (tag) {
    case TextTag: {
        PreparedText t;
        s >> t.rect >> t.text >> t.font >> a >> t.wordWrap >> t.color;
        t.alignment = a;
        *item = std::move(t);
        return true;
    }
    case LineTag: {
        PreparedLine l;
        s >> l.from >> l.to >> l.width >> l.color >> a;
        l.style = ReportStyle::LineStyle(qBound(0, int(a), 2));
        *item = l;
        return true;
    }
    case FrameTag: {
        PreparedFrame f;
        s >> f.rect >> f.fill >> a >> f.width >> f.color;
        f.sides = a & ReportStyle::AllSides;
        *item = f;
        return true;
    }
    case PictureTag: {
        PreparedPicture p;
        s >> p.rect >> p.image >> p.smooth;
        *item = std::move(p);
        return true;
    }
    default:
        return false;
    }
}

}  // namespace

QStringList PreparedReport::texts(int page) const
{
    QStringList out;
    if (page < 0 || page >= pageCount()) return out;
    for (const PreparedItem& item : pages[size_t(page)].items)
        if (const auto* t = std::get_if<PreparedText>(&item)) out << t->text;
    return out;
}

bool PreparedReport::write(QIODevice& out) const
{
    QDataStream s(&out);
    s.setVersion(QDataStream::Qt_6_0);
    s << kMagic << kVersion << quint32(pages.size());
    for (const PreparedPage& p : pages) {
        s << p.size << quint32(p.items.size());
        for (const PreparedItem& item : p.items) writeItem(s, item);
    }
    return s.status() == QDataStream::Ok;
}

bool PreparedReport::read(QIODevice& in, QString* error)
{
    auto fail = [&](const QString& e) {
        if (error) *error = e;
        return false;
    };
    QDataStream s(&in);
    s.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, count = 0;
    quint16 version = 0;
    s >> magic >> version;
    if (s.status() != QDataStream::Ok || magic != kMagic) return fail(QStringLiteral("这个文件不是保存的报表。"));
    if (version > kVersion) return fail(QStringLiteral("这个报表是较新版本的程序保存的，请先升级程序。"));
    s >> count;
    if (count > kMaxPages) return fail(QStringLiteral("保存的报表已损坏。"));
    std::vector<PreparedPage> read;
    for (quint32 i = 0; i < count; ++i) {
        PreparedPage p;
        quint32 items = 0;
        s >> p.size >> items;
        if (s.status() != QDataStream::Ok || items > kMaxItems) return fail(QStringLiteral("保存的报表已损坏。"));
        for (quint32 j = 0; j < items; ++j) {
            PreparedItem item;
            if (!readItem(s, &item) || s.status() != QDataStream::Ok) return fail(QStringLiteral("保存的报表已损坏。"));
            p.items.push_back(std::move(item));
        }
        read.push_back(std::move(p));
    }
    pages = std::move(read);
    cancelled = false;
    return true;
}
