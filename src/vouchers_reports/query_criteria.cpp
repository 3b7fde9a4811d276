/*
 * Describes the rows of a query window in words and as a one-row data set for its prints. text()
 * joins the date range, the conditions and the filter into one line, and dataSet() offers the same
 * parts as separate fields together with that line.
 */
#include "vouchers_reports/query_criteria.h"

QString QueryCriteria::rangeText() const
{
    if (dateLabel.isEmpty()) return {};
    if (!ran) return QStringLiteral("全部");
    return from.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 至 ") + to.toString(QStringLiteral("yyyy-MM-dd"));
}

QString QueryCriteria::text() const
{
    QStringList parts;
    if (!dateLabel.isEmpty()) parts << dateLabel + QStringLiteral("：") + rangeText();
    // Figures flagged as no condition and values with an empty text are left out of the line.
    for (const QueryValue& v : values)
        if (v.condition && !v.value.toText().isEmpty()) parts << v.label + QStringLiteral("：") + v.value.toText();
    if (!filter.isEmpty()) parts << QStringLiteral("过滤：") + filter;
    return parts.join(QStringLiteral("  "));
}

MemoryDataSet QueryCriteria::dataSet() const
{
    MemoryDataSet set(QStringLiteral("query"));
    QList<Value> row;
    // Adds the field and its value together, so the row keeps the same order as the fields.
    const auto add = [&](const QString& name, const QString& label, FieldType type, const Value& v) {
        ReportField f{name, label, type};
        if (type == FieldType::Decimal) f.alignment = Qt::AlignRight | Qt::AlignVCenter;
        set.addField(f);
        row << v;
    };
    add(QStringLiteral("BT"), QStringLiteral("标题"), FieldType::Text, title);
    // Without a run or a date range both dates are null, and RQFW carries the wording instead.
    add(QStringLiteral("KSRQ"), QStringLiteral("开始日期"), FieldType::Date, ran && !dateLabel.isEmpty() ? Value(from) : Value());
    add(QStringLiteral("JSRQ"), QStringLiteral("结束日期"), FieldType::Date, ran && !dateLabel.isEmpty() ? Value(to) : Value());
    add(QStringLiteral("RQFW"), QStringLiteral("日期范围"), FieldType::Text, rangeText());
    // The field type follows the value held now; what is neither decimal nor integer becomes text.
    for (const QueryValue& v : values)
        add(v.name, v.label, v.value.isDecimal() ? FieldType::Decimal : v.value.isInteger() ? FieldType::Integer : FieldType::Text,
            v.value);
    add(QStringLiteral("GL"), QStringLiteral("过滤"), FieldType::Text, filter);
    add(QStringLiteral("TJ"), QStringLiteral("条件"), FieldType::Text, text());
    set.addRow(row);
    return set;
}
