#pragma once
// ConcurrentChangeError: a write refused because another counter changed or deleted the rows since they were read.

#include "db/database.h"

class ConcurrentChangeError : public DbError {
public:
    enum Kind { Changed, Deleted };
    ConcurrentChangeError(Kind kind, const QString& message) : DbError(message), kind_(kind) {}
    Kind kind() const { return kind_; }

    // A master-data row (or a voucher) changed or deleted by another counter.
    static QString rowChangedText() { return QStringLiteral("该记录已被其他收款台修改，请重新打开"); }
    static QString rowDeletedText() { return QStringLiteral("该记录已被其他收款台删除，请重新打开"); }
    // A sales order changed (or stored meanwhile under the number shown) or deleted by another counter.
    static QString orderChangedText() { return QStringLiteral("该单据已被其他收款台修改，请重新打开"); }
    static QString orderDeletedText() { return QStringLiteral("该单据已被其他收款台删除，请重新打开"); }

private:
    Kind kind_;
};
