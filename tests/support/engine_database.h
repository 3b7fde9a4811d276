#pragma once
// EngineDatabase: a fresh studio database on either engine — a file, or a database on the test server.

#include "db/database.h"
#include "support/test_server.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// The engine a parameterised test runs on, named in the test's name ("…/Sqlite", "…/Postgres").
std::string engineName(const ::testing::TestParamInfo<Database::Engine>& info);

// A fixture for TEST_P over both engines: `db` holds the new database with the schema and seed
// rows. The server case is skipped without QINGHE_TEST_SERVER.
class EngineDatabaseTest : public ::testing::TestWithParam<Database::Engine> {
protected:
    void SetUp() override;
    bool onServer() const { return GetParam() == Database::Engine::Postgres; }
    // Opens a second connection to the same database.
    void openAgain(Database& other) const;
    // Creates the schema on `db` (done by SetUp unless createSchema is false before it).
    void createSchema();

    bool createSchemaInSetUp = true;
    QTemporaryDir dir;
    QString location;
    std::unique_ptr<TestServer> server;
    Database db;
};

#define QINGHE_BOTH_ENGINES(Fixture)                                                                            \
    INSTANTIATE_TEST_SUITE_P(Engines, Fixture,                                                                  \
                             ::testing::Values(Database::Engine::Sqlite, Database::Engine::Postgres), engineName)
