/*
 * Asks NextDocumentNumber for a number and turns its DocumentNumberError or DbError into a message
 * to the clerk, so that callers need only test the optional and have no message of their own to
 * show.
 */
#include "orders/number_proposal.h"

#include "db/database.h"
#include "orders/document_number.h"
#include "services/prompts.h"

namespace NumberProposal {

std::optional<QString> next(QWidget* parent, Prompts& prompts, Database& db, const QString& table, const QDate& day)
{
    try {
        return NextDocumentNumber(db, table, day);
    } catch (const DocumentNumberError& e) {
        if (e.kind() == DocumentNumberError::Exhausted) prompts.warn(parent, e.message());
        else prompts.error(parent, e.message());
    } catch (const DbError& e) {
        prompts.error(parent, e.message());
    }
    return std::nullopt;
}

}  // namespace NumberProposal
