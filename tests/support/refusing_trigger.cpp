/*
 * Creates and removes a trigger that aborts a write, with the SQL each engine needs. PostgreSQL
 * takes a function plus a trigger of the same name, so both are dropped together; SQLite holds the
 * RAISE in the trigger itself.
 */
#include "support/refusing_trigger.h"

namespace RefusingTrigger {

void create(Database& db, const QString& name, const QString& timing, const QString& table, const QString& message,
            const QString& when)
{
    QString quoted = message;
    // Doubled quotes keep the message inside its SQL literal: it's becomes it''s. The other
    // arguments go in as raw SQL.
    quoted.replace('\'', QStringLiteral("''"));
    if (db.engine() == Database::Engine::Postgres) {
        const QString raise = QStringLiteral("RAISE EXCEPTION '%1';").arg(quoted);
        const QString body = when.isEmpty() ? raise : QStringLiteral("IF %1 THEN %2 END IF;").arg(when, raise);
        db.execScript(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN %2 "
                                     "IF TG_OP = 'DELETE' THEN RETURN OLD; END IF; RETURN NEW; END $$; "
                                     "CREATE TRIGGER %1 %3 ON %4 FOR EACH ROW EXECUTE FUNCTION %1();")
                          .arg(name, body, timing, table));
        return;
    }
    // A TEMP trigger belongs to this connection: writes through another connection are not
    // refused.
    db.execScript(QStringLiteral("CREATE TEMP TRIGGER %1 %2 ON %3 %4 BEGIN SELECT RAISE(ABORT, '%5'); END;")
                      .arg(name, timing, table, when.isEmpty() ? QString() : QStringLiteral("WHEN ") + when, quoted));
}

void drop(Database& db, const QString& name, const QString& table)
{
    if (db.engine() == Database::Engine::Postgres) {
        db.execScript(QStringLiteral("DROP TRIGGER %1 ON %2; DROP FUNCTION %1();").arg(name, table));
        return;
    }
    db.execScript(QStringLiteral("DROP TRIGGER %1;").arg(name));
}

}  // namespace RefusingTrigger
