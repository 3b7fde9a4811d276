#include "report/report_band.h"

#include <QMetaProperty>

namespace {

struct TypeNames {
    ReportBand::Type type;
    const char* name;
    const char* caption;
};

const TypeNames kTypes[] = {
    {ReportBand::Type::ReportTitle, "title", "报表标题"},
    {ReportBand::Type::PageHeader, "pageHeader", "页眉"},
    {ReportBand::Type::ColumnHeader, "columnHeader", "栏目标题"},
    {ReportBand::Type::MasterData, "masterData", "主数据"},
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

ReportObject* ReportBand::add(std::unique_ptr<ReportObject> o)
{
    if (!o) return nullptr;
    objects_.push_back(std::move(o));
    return objects_.back().get();
}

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

std::unique_ptr<ReportBand> ReportBand::clone() const
{
    auto copy = std::make_unique<ReportBand>(type_);
    copy->height = height;
    copy->dataSet = dataSet;
    for (const auto& o : objects_) copy->add(o->clone());
    return copy;
}
