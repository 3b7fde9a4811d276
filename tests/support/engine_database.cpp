/*
 * Opens the database for tests that run once per engine: a test server's for PostgreSQL, a new
 * file in a temporary folder for SQLite. SetUp() keeps the location so that openAgain() can reach
 * the same database through a second connection.
 */
#include "support/engine_database.h"

#include "db/schema.h"
#include "services/password_hash.h"

std::string engineName(const ::testing::TestParamInfo<Database::Engine>& info)
{
    return info.param == Database::Engine::Postgres ? "Postgres" : "Sqlite";
}

void EngineDatabaseTest::SetUp()
{
    if (onServer()) {
        QINGHE_REQUIRE_TEST_SERVER();
        server = std::make_unique<TestServer>();
        location = server->uri();
        db.open(location, QString());
    } else {
        ASSERT_TRUE(dir.isValid());
        location = dir.filePath(QStringLiteral("studio.db"));
        db.open(location, QString(), true);
    }
    if (createSchemaInSetUp) createSchema();
}

void EngineDatabaseTest::openAgain(Database& other) const { other.open(location, QString()); }

void EngineDatabaseTest::createSchema()
{
    Schema::create(db, {PasswordHash::make(QStringLiteral("1"))});
}
