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
    // The file's name, for messages.
    virtual QString fileName() const = 0;
    // User tables, in the file's order.
    virtual QStringList tables() = 0;
    // Columns of one table; throws JetError when the table cannot be read.
    virtual QList<JetColumn> columns(const QString& table) = 0;
    // Calls `row` for every row; throws JetError when a page cannot be read.
    virtual void readRows(const QString& table, const std::function<void(const JetRow&)>& row) = 0;
    // The number of rows the table's definition says it holds.
    virtual qint64 rowCount(const QString& table) = 0;
};

// A Jet file that cannot be read; message() is the Chinese text shown to the user, detail() what the
// reader said (libmdb's warning), for the technicians.
class JetError : public std::runtime_error {
public:
    explicit JetError(const QString& message, const QString& detail = {})
        : std::runtime_error(message.toStdString()), message_(message), detail_(detail) {}
    const QString& message() const { return message_; }
    const QString& detail() const { return detail_; }

private:
    QString message_;
    QString detail_;
};
