#pragma once
// RowSetSave: the save sequence of a screen's row sets — one transaction, all or nothing.

#include <QList>

class Database;
class RowSet;

namespace RowSetSave {

// Begins a transaction, posts each set's row in edit (drops a new row nothing was typed into) and writes every held change of all the sets
// (also rows hidden by a filter), commits and marks the sets saved. When anything fails the
// transaction is rolled back, nothing reaches the tables, every held change stays and the
// DbError is thrown again.
void save(Database& db, const QList<RowSet*>& sets);

}  // namespace RowSetSave
