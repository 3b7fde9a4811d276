#pragma once
// The data sets the fuzz targets run templates and expressions over: an order's header and lines as
// the order form offers them, and the platform the fonts need.

#include "report/memory_data_set.h"
#include "report/report_object_kinds.h"

#include <QDate>
#include <QGuiApplication>

namespace FuzzOrder {

// A Qt application on the offscreen platform, once per process.
inline void startQt()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    if (QGuiApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(argc, argv);
    ReportObjectKinds::registerStandardKinds();
}

struct Sets {
    Sets()
        : header(QStringLiteral("header"), {{"ID", "单号", FieldType::Text}, {"KHMC", "客户", FieldType::Text},
                                            {"ZJE", "金额", FieldType::Decimal}, {"RQ", "日期", FieldType::Date}}),
          lines(QStringLiteral("lines"), {{"MC", "名称", FieldType::Text}, {"SL", "数量", FieldType::Decimal},
                                          {"DJ", "单价", FieldType::Decimal}, {"JE", "金额", FieldType::Decimal}})
    {
        header.addRow({"2024061500003", QStringLiteral("王小丫"), Decimal::of("922337203685477.5807"), QDate(2024, 6, 15)});
        lines.addRow({QStringLiteral("5寸"), Decimal(3), Decimal::of("33.33"), Decimal::of("99.99")});
        lines.addRow({QStringLiteral("相框"), Decimal(-1), Decimal::of("-922337203685477.5807"), Decimal::of("0.1")});
        lines.addRow({QString(), Value(), Value(), Value()});
    }
    ReportDataSets view() { return {&header, &lines}; }

    MemoryDataSet header, lines;
};

}  // namespace FuzzOrder
