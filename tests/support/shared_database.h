#pragma once
// SharedDatabase: one new studio database that several connections open, as several counters do —
// on the test server when QINGHE_TEST_SERVER is set, else one file in a temporary folder.

#include "db/database.h"
#include "support/test_server.h"

#include <QTemporaryDir>
#include <memory>

class SharedDatabase {
public:
    SharedDatabase();
    bool onServer() const { return server_ != nullptr; }
    // The file path or the server URI.
    const QString& location() const { return location_; }
    // Opens another connection on it.
    void open(Database& db) const { db.open(location_, QString(), false); }

private:
    std::unique_ptr<TestServer> server_;
    QTemporaryDir dir_;
    QString location_;
};
