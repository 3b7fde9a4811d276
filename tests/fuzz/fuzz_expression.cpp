// libFuzzer target: the input as a text with "[...]" expressions, expanded over an order, evaluated
// whole and checked for unknown names.
#include "fuzz_order_sets.h"
#include "report/report_expression.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzOrder::startQt();
    static FuzzOrder::Sets sets;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    ReportExpression::Context ctx;
    ctx.dataSets = sets.view();
    ctx.masterDataSet = QStringLiteral("lines");
    ctx.rows.insert(QStringLiteral("lines"), int(size % 4));  // a row past the end too
    ReportExpression::expand(text, ctx);
    ReportExpression::evaluate(text, ctx);
    ReportExpression::unknownNames(text, ctx.dataSets);
    ReportExpression::usesTotalPages(text);
    return 0;
}
