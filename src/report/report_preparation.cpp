// Running a preparation to its end.
#include "report/report_preparation.h"

#include <climits>

PreparedReport ReportPreparation::finish()
{
    while (!step(INT_MAX)) {}
    PreparedReport out;
    deliver(out);
    return out;
}
