#pragma once
// RefusingTrigger: a trigger that makes the database refuse a write with a text, on either engine.

#include "db/database.h"

#include <QString>

namespace RefusingTrigger {

// "BEFORE INSERT" / "BEFORE UPDATE" / "BEFORE DELETE" on `table`; `when` an optional condition over
// NEW or OLD ("NEW.BM = '7'"). The refusal's text is `message`.
void create(Database& db, const QString& name, const QString& timing, const QString& table, const QString& message,
            const QString& when = {});
void drop(Database& db, const QString& name, const QString& table);

}  // namespace RefusingTrigger
