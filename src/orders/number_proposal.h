#pragma once
// NumberProposal: the number 新增 proposes for a new order or voucher, with the clerk told why there is none.

#include <QDate>
#include <QString>
#include <optional>

class Database;
class Prompts;
class QWidget;

namespace NumberProposal {

// NextDocumentNumber of `table` for `day`; on failure the message is shown (today's numbers used up
// as a warning, any other cause as an error) and nullopt returned.
std::optional<QString> next(QWidget* parent, Prompts& prompts, Database& db, const QString& table,
                            const QDate& day = QDate::currentDate());

}  // namespace NumberProposal
