/*
 * Keeps the bands in one vector ordered by type value with no type twice; addBand maintains both
 * rules, and clone and ensureBand go through it.
 */
#include "report/report_template.h"

#include <algorithm>

std::unique_ptr<ReportTemplate> ReportTemplate::blank()
{
    return std::make_unique<ReportTemplate>();
}

std::unique_ptr<ReportTemplate> ReportTemplate::clone() const
{
    auto copy = std::make_unique<ReportTemplate>();
    copy->page = page;
    for (const auto& b : bands_) copy->addBand(b->clone());
    return copy;
}

ReportBand* ReportTemplate::band(ReportBand::Type t) const
{
    for (const auto& b : bands_)
        if (b->type() == t) return b.get();
    return nullptr;
}

ReportBand* ReportTemplate::ensureBand(ReportBand::Type t)
{
    if (ReportBand* b = band(t)) return b;
    return addBand(std::make_unique<ReportBand>(t));
}

ReportBand* ReportTemplate::addBand(std::unique_ptr<ReportBand> b)
{
    // A band of this type already present is destroyed here, so pointers to it become invalid.
    removeBand(b->type());
    // Without a greater type the search gives end() and the band is appended.
    const auto at = std::find_if(bands_.begin(), bands_.end(), [&](const auto& x) { return x->type() > b->type(); });
    return bands_.insert(at, std::move(b))->get();
}

void ReportTemplate::removeBand(ReportBand::Type t)
{
    std::erase_if(bands_, [t](const auto& b) { return b->type() == t; });
}
