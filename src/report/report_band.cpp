/*
 * Maps band types to their file names, captions and group levels, and manages the objects a band
 * owns. One table serves the name and caption lookups in both directions. Objects enter through
 * add() and leave through take(), which pass ownership along; their order in the vector is the
 * order indexOf() counts in.
 */
#include "report/report_band.h"

#include <QMetaProperty>

namespace {

struct TypeNames {
    ReportBand::Type type;
    const char* name;
    const char* caption;
};

// Lookups go by value, not position, but a type without a row here gets an empty name and caption
// and cannot be found by name.
const TypeNames kTypes[] = {
    {ReportBand::Type::ReportTitle, "title", "报表标题"},
    {ReportBand::Type::PageHeader, "pageHeader", "页眉"},
    {ReportBand::Type::ColumnHeader, "columnHeader", "栏目标题"},
    {ReportBand::Type::GroupHeader, "groupHeader", "分组头"},
    {ReportBand::Type::GroupHeader2, "groupHeader2", "第二级分组头"},
    {ReportBand::Type::GroupHeader3, "groupHeader3", "第三级分组头"},
    {ReportBand::Type::MasterData, "masterData", "主数据"},
    {ReportBand::Type::GroupFooter3, "groupFooter3", "第三级分组尾"},
    {ReportBand::Type::GroupFooter2, "groupFooter2", "第二级分组尾"},
    {ReportBand::Type::GroupFooter, "groupFooter", "分组尾"},
    {ReportBand::Type::MasterFooter, "masterFooter", "主数据脚注"},
    {ReportBand::Type::Summary, "summary", "报表合计"},
    {ReportBand::Type::PageFooter, "pageFooter", "页脚"},
};

}  // namespace

QString ReportBand::typeName(Type t)
{
    for (const TypeNames& n : kTypes)
        if (n.type == t) return QString::fromLatin1(n.name);
    return {};
}

// The match is exact, letter case included; on false `*t` is left untouched.
bool ReportBand::typeOfName(const QString& name, Type* t)
{
    for (const TypeNames& n : kTypes) {
        if (name == QLatin1String(n.name)) {
            *t = n.type;
            return true;
        }
    }
    return false;
}

QString ReportBand::caption(Type t)
{
    for (const TypeNames& n : kTypes)
        if (n.type == t) return QString::fromUtf8(n.caption);
    return {};
}

// A level out of range is clamped: -1 gives the outermost header, 5 the innermost.
ReportBand::Type ReportBand::groupHeader(int level)
{
    const Type headers[] = {Type::GroupHeader, Type::GroupHeader2, Type::GroupHeader3};
    return headers[qBound(0, level, kGroupLevels - 1)];
}

ReportBand::Type ReportBand::groupFooter(int level)
{
    const Type footers[] = {Type::GroupFooter, Type::GroupFooter2, Type::GroupFooter3};
    return footers[qBound(0, level, kGroupLevels - 1)];
}

// Tries both bands of each level, so GroupFooter2 gives 1.
int ReportBand::groupLevel(Type t)
{
    for (int level = 0; level < kGroupLevels; ++level)
        if (t == groupHeader(level) || t == groupFooter(level)) return level;
    return -1;
}

// A null object is refused, so the list holds no null entries; the returned pointer stays owned by
// the band.
ReportObject* ReportBand::add(std::unique_ptr<ReportObject> o)
{
    if (!o) return nullptr;
    objects_.push_back(std::move(o));
    return objects_.back().get();
}

// Taking an object moves those after it down by one index.
std::unique_ptr<ReportObject> ReportBand::take(ReportObject* o)
{
    const int i = indexOf(o);
    if (i < 0) return nullptr;
    std::unique_ptr<ReportObject> taken = std::move(objects_[i]);
    objects_.erase(objects_.begin() + i);
    return taken;
}

int ReportBand::indexOf(const ReportObject* o) const
{
    for (size_t i = 0; i < objects_.size(); ++i)
        if (objects_[i].get() == o) return int(i);
    return -1;
}

// A deep copy without a parent: each object is cloned in order. A new property of the band must be
// copied here too.
std::unique_ptr<ReportBand> ReportBand::clone() const
{
    auto copy = std::make_unique<ReportBand>(type_);
    copy->height = height;
    copy->dataSet = dataSet;
    copy->groupKey = groupKey;
    for (const auto& o : objects_) copy->add(o->clone());
    return copy;
}
