#pragma once
// ReportPreparation: a report laid out a slice at a time, its pages handed out as they are done.

#include "report/prepared_report.h"

class ReportPreparation {
public:
    virtual ~ReportPreparation() = default;

    // Lays out up to `rows` more rows; true when the report is finished.
    virtual bool step(int rows) = 0;
    virtual bool finished() const = 0;
    virtual int rowsDone() const = 0;
    virtual int rowsTotal() const = 0;
    // Pages `deliver` would hand out now.
    virtual int pagesDone() const = 0;
    // Brings `shown` up to the pages done so far (the finished report once done); true when it changed.
    virtual bool deliver(PreparedReport& shown) = 0;

    // Runs to the end and hands out the whole report.
    PreparedReport finish();
};
