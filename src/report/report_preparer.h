#pragma once
// ReportPreparer: lays a template and its data sets out into pages of primitives.

#include "report/prepared_report.h"
#include "report/report_data_set.h"
#include "report/report_preparation.h"
#include "report/report_template.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QString>
#include <functional>
#include <memory>

struct PrepareOptions {
    QString baseDir;          // picture files are looked up below this folder (the program folder)
    QDateTime now;            // [DATE]/[TIME]; invalid = the current time
    // Pictures the printing window offers, by lower-case name ("chart"), for picture objects' pictureName.
    // A picture object naming one not offered prints nothing and takes no room: its band ends at its
    // other objects.
    QHash<QString, QImage> pictures;
    // Called now and then with the master rows done; returning false stops (the result is cancelled).
    std::function<bool(int done, int total)> progress;
};

// The master data band runs over the set its dataSet property names (the first set when empty).
PreparedReport prepare(const ReportTemplate& t, const ReportDataSets& sets, const PrepareOptions& options = {});
// The same pages a slice at a time; the template and the data sets must outlive it.
std::unique_ptr<ReportPreparation> preparation(const ReportTemplate& t, const ReportDataSets& sets,
                                               const PrepareOptions& options = {});
