#include "db/row_set_save.h"

#include "db/row_set.h"

namespace RowSetSave {

void save(Database& db, const QList<RowSet*>& sets)
{
    {
        Transaction tx(db);
        for (RowSet* rs : sets) {
            if (!rs->isOpen() || rs->isReadOnly()) continue;
            // A new row nobody filled in is dropped, not written empty.
            if (rs->isAppending() && !rs->isRowModified()) rs->cancel();
            else rs->post();
            rs->applyUpdates();
        }
        tx.commit();
    }
    for (RowSet* rs : sets) rs->commitUpdates();
}

}  // namespace RowSetSave
