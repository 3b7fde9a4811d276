#pragma once
// CustomerCodeGenerator: proposes the code of every row appended to a customers row set, from its last row shown.

#include <QString>

class RowSet;

class CustomerCodeGenerator {
public:
    // Hooks into the row set's append steps; the row set must outlive the generator's use.
    // `codeField` names the code column.
    explicit CustomerCodeGenerator(RowSet& rows, QString codeField = QStringLiteral("BM"));

    // The code of the last row shown before the latest append, then the proposal given to it.
    QString rememberedCode() const { return remembered_; }

private:
    void beforeAppend(RowSet& rows);
    void afterAppend(RowSet& rows);

    QString codeField_;
    QString remembered_;
};
