/*
 * Finds fields and data sets by name with a linear search that ignores letter case; the first
 * match wins, and null sets in the list are skipped.
 */
#include "report/report_data_set.h"

int ReportDataSet::fieldIndex(const QString& name) const
{
    for (int i = 0; i < fieldCount(); ++i)
        if (field(i).name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

const ReportDataSet* findDataSet(const ReportDataSets& sets, const QString& name)
{
    for (const ReportDataSet* s : sets)
        if (s && s->name().compare(name, Qt::CaseInsensitive) == 0) return s;
    return nullptr;
}
