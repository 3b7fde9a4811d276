/*
 * Stores the fonts and colours of prepared items in two tables shared by the whole process, and
 * saves or loads reports as a binary stream. Building a ref interns its value and keeps a 16-bit
 * index; get() looks that index up again. Indexes mean nothing outside the running program, so
 * writing puts the full font or colour into the stream and reading interns it anew. write() and
 * read() must handle the fields of each item in the same order.
 */
#include "report/prepared_report.h"

#include <QDataStream>
#include <QHash>
#include <QMutex>

#include <deque>

namespace {

// Covers the five fields that equality compares. A field added to PreparedFont also needs a place
// in both stream operators, or it is lost on saving.
size_t qHash(const PreparedFont& f, size_t seed = 0)
{
    return qHashMulti(seed, f.family, f.pointSize, f.bold, f.italic, f.underline);
}

// The fonts and colours met so far in this run; entry 0 is the default. Entries stay where they are
// (a deque), so a reference handed out stays good; beyond 65,535 of them a colour falls back to an
// entry of the same 8-bit value, a font to the default.
template <typename T, typename Key>
class Table {
public:
    // The default has to go in first: a default-constructed ref holds index 0 without any lookup.
    explicit Table(const T& first) { intern(first); }

    // Returns the index of an equal entry or appends a new one. Search and insertion happen under
    // one lock, so two threads cannot add the same value twice.
    quint16 intern(const T& value)
    {
        const QMutexLocker lock(&mutex_);
        const Key key = keyOf(value);
        // Equal keys lie next to each other in the hash, so the walk stops at the first different
        // key. The full comparison is needed because distinct fonts may collide and distinct
        // colours may share one 8-bit value.
        for (auto it = index_.constFind(key); it != index_.cend() && it.key() == key; ++it)
            if (entries_[*it] == value) return *it;
        // With 65,536 entries each quint16 index is taken; one more would wrap to 0 in the cast
        // below.
        if (entries_.size() > 0xFFFF) {
            const auto it = index_.constFind(key);
            return it == index_.cend() ? 0 : *it;
        }
        const quint16 i = quint16(entries_.size());
        entries_.push_back(value);
        index_.insert(key, i);
        return i;
    }

    const T& at(quint16 i)
    {
        // The lock covers the lookup, since a concurrent push_back changes the deque's inner
        // structure. The returned reference outlives it because entries are never changed or
        // removed.
        const QMutexLocker lock(&mutex_);
        return entries_[i];
    }

private:
    static Key keyOf(const T& value)
    {
        if constexpr (std::is_same_v<T, QColor>) return value.rgba();
        else return qHash(value);
    }

    QMutex mutex_;
    std::deque<T> entries_;
    QMultiHash<Key, quint16> index_;
};

// Built at first use, so a ref created during static initialisation already finds its table.
Table<PreparedFont, size_t>& fonts()
{
    static Table<PreparedFont, size_t> table{PreparedFont{}};
    return table;
}

Table<QColor, QRgb>& colors()
{
    static Table<QColor, QRgb> table{QColor(Qt::black)};
    return table;
}

const quint32 kMagic = 0x51485250;  // "QHRP"
const quint16 kVersion = 1;
constexpr quint32 kMaxPages = 1000000;
constexpr quint32 kMaxItems = 10000000;

}  // namespace

PreparedFontRef::PreparedFontRef(const PreparedFont& f) : index_(fonts().intern(f)) {}

const PreparedFont& PreparedFontRef::get() const
{
    return fonts().at(index_);
}

PreparedColorRef::PreparedColorRef(const QColor& c) : index_(colors().intern(c)) {}

QColor PreparedColorRef::get() const
{
    return colors().at(index_);
}

// A null image is kept as no pointer at all, and get() then hands out one shared empty image, so
// callers need no null check.
PreparedImageRef::PreparedImageRef(const QImage& image)
    : image_(image.isNull() ? nullptr : std::make_shared<const QImage>(image))
{
}

const QImage& PreparedImageRef::get() const
{
    static const QImage none;
    return image_ ? *image_ : none;
}

namespace {

// These numbers are stored in the files: changing or reusing one makes saved reports unreadable.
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
        s << quint8(TextTag) << t->rect << t->text << t->font.get() << qint32(t->alignment) << t->wordWrap << t->color.get();
    } else if (const auto* l = std::get_if<PreparedLine>(&item)) {
        s << quint8(LineTag) << l->from << l->to << l->width << l->color.get() << qint32(l->style);
    } else if (const auto* f = std::get_if<PreparedFrame>(&item)) {
        s << quint8(FrameTag) << f->rect << f->fill.get() << qint32(f->sides) << f->width << f->color.get();
    } else if (const auto* p = std::get_if<PreparedPicture>(&item)) {
        s << quint8(PictureTag) << p->rect << p->image.get() << p->smooth;
    }
}

// False means only an unknown tag. A stream that ends inside an item still gives true, so the
// caller must check the stream status as well.
bool readItem(QDataStream& s, PreparedItem* item)
{
    quint8 tag = 0;
    s >> tag;
    qint32 a = 0;
    switch (tag) {
    case TextTag: {
        PreparedText t;
        PreparedFont font;
        QColor color;
        s >> t.rect >> t.text >> font >> a >> t.wordWrap >> color;
        t.font = font;
        t.color = color;
        t.alignment = quint16(a);
        *item = std::move(t);
        return true;
    }
    case LineTag: {
        PreparedLine l;
        QColor color;
        s >> l.from >> l.to >> l.width >> color >> a;
        l.color = color;
        // Held to 0 to 2 so that a stray number in the file, say 7, becomes 2 and not a value
        // outside the enum.
        l.style = ReportStyle::LineStyle(qBound(0, int(a), 2));
        *item = l;
        return true;
    }
    case FrameTag: {
        PreparedFrame f;
        QColor fill, color;
        s >> f.rect >> fill >> a >> f.width >> color;
        f.fill = fill;
        f.color = color;
        // Bits that name no side are dropped.
        f.sides = a & ReportStyle::AllSides;
        *item = f;
        return true;
    }
    case PictureTag: {
        PreparedPicture p;
        QImage image;
        s >> p.rect >> image >> p.smooth;
        p.image = image;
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
    // Fixes how Qt encodes its types whatever Qt the program runs with; read() must set the same
    // version.
    s.setVersion(QDataStream::Qt_6_0);
    s << kMagic << kVersion << quint32(pages.size());
    for (const PreparedPage& p : pages) {
        s << p.size << quint32(p.items.size());
        for (const PreparedItem& item : p.items) writeItem(s, item);
    }
    return s.status() == QDataStream::Ok;
}

// Pages are gathered in a local vector and moved in at the end, so a failed read leaves the report
// as it was. `error` may be null.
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
    // The magic is checked before the version, so a foreign file is not reported as one from a
    // newer program.
    if (s.status() != QDataStream::Ok || magic != kMagic) return fail(QStringLiteral("这个文件不是保存的报表。"));
    if (version > kVersion) return fail(QStringLiteral("这个报表是较新版本的程序保存的，请先升级程序。"));
    s >> count;
    if (count > kMaxPages) return fail(QStringLiteral("保存的报表已损坏。"));
    std::vector<PreparedPage> read;
    for (quint32 i = 0; i < count; ++i) {
        PreparedPage p;
        quint32 items = 0;
        s >> p.size >> items;
        // The item limit applies to each page and is tested before the loop, so a damaged count
        // cannot drive it.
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
