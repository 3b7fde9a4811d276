#pragma once
// ReportTemplate: page settings and bands of one report (what a ".frf" file holds).

#include "report/page_settings.h"
#include "report/report_band.h"

#include <memory>
#include <vector>

class ReportTemplate {
public:
    ReportTemplate() = default;
    ReportTemplate(const ReportTemplate&) = delete;
    ReportTemplate& operator=(const ReportTemplate&) = delete;

    // A new, empty template: one blank A4 page without bands.
    static std::unique_ptr<ReportTemplate> blank();
    std::unique_ptr<ReportTemplate> clone() const;

    PageSettings page;

    // Bands, kept in print order; at most one of each type.
    const std::vector<std::unique_ptr<ReportBand>>& bands() const { return bands_; }
    ReportBand* band(ReportBand::Type t) const;
    // The band of the type, created (empty, 10 mm) when missing.
    ReportBand* ensureBand(ReportBand::Type t);
    // Adds a band, replacing one of the same type.
    ReportBand* addBand(std::unique_ptr<ReportBand> b);
    void removeBand(ReportBand::Type t);

private:
    std::vector<std::unique_ptr<ReportBand>> bands_;
};
