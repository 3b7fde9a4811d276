#pragma once
// JetSource: the tables, columns and rows of an Access/Jet database, as the import reads them.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

enum class JetType { Bool, Integer, Money, Single, Double, Numeric, DateTime, Text, Memo, Other };

struct JetColumn {
    QString name;
    JetType type = JetType::Text;
};

// One row: a text per column in the reader's formats (dates "yyyy-MM-dd HH:mm:ss", flags "1"/"0",
// numbers with '.'), nullopt for a null value.
using JetRow = QList<std::optional<QString>>;

class JetSource {
public:
    virtual ~JetSource() = default;
    // User tables, in the file's order.
    virtual QStringList tables() = 0;
    // Columns of one table; throws JetError when the table cannot be read.
    virtual QList<JetColumn> columns(const QString& table) = 0;
    // Calls `row` for every row; throws JetError when a page cannot be read.
    virtual void readRows(const QString& table, const std::function<void(const JetRow&)>& row) = 0;
};

// A Jet file that cannot be read; message() is the Chinese text shown to the user.
class JetError : public std::runtime_error {
public:
    explicit JetError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};
