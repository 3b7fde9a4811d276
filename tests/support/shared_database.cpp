/*
 * Picks the server or a file, then creates the schema through a connection local to the
 * constructor, so later connections find the tables ready.
 */
#include "support/shared_database.h"

#include "db/schema.h"

#include <QDir>

SharedDatabase::SharedDatabase()
{
    if (TestServer::available()) {
        server_ = std::make_unique<TestServer>();
        location_ = server_->uri();
    } else {
        location_ = QDir(dir_.path()).filePath(QStringLiteral("shared.db"));
    }
    Database db;
    db.open(location_, QString(), true);
    Schema::create(db, {});
}
