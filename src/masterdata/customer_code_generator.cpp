#include "masterdata/customer_code_generator.h"

#include "db/row_set.h"
#include "orders/customer_code_proposal.h"

CustomerCodeGenerator::CustomerCodeGenerator(RowSet& rows, QString codeField) : codeField_(std::move(codeField))
{
    rows.beforeAppend = [this](RowSet& r) { beforeAppend(r); };
    rows.afterAppend = [this](RowSet& r) { afterAppend(r); };
}

void CustomerCodeGenerator::beforeAppend(RowSet& rows)
{
    // The rows as shown: loaded in code order, then those appended here, narrowed by the filter.
    const int last = rows.rowCount() - 1;
    remembered_ = last >= 0 ? rows.value(last, codeField_).toText() : QString();
}

void CustomerCodeGenerator::afterAppend(RowSet& rows)
{
    if (!rows.fieldValue(codeField_).toText().isEmpty()) return;
    remembered_ = CustomerCodeProposal::after(remembered_);
    if (!remembered_.isEmpty()) rows.setValue(codeField_, remembered_);
}
