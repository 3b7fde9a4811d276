// LibmdbLoader: mdbtools' libmdb is opened only when an Access file is read.
#include "access_files.h"
#include "jet/libmdb_loader.h"
#include "jet/mdb_jet_source.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Looks for libmdb.so in the process's own memory map to check that refusing a text file leaves
// the library unmapped, while reading a real Access file maps it.
bool libmdbMapped()
{
    QFile maps("/proc/self/maps");
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libmdb.so");
}

}  // namespace

TEST(LibmdbLoaderTest, TheReaderLibraryIsLoadedOnlyForAnAccessFile)
{
    // The mapping belongs to the whole process, so this holds only if nothing earlier in it has
    // read an Access file.
    ASSERT_FALSE(libmdbMapped());
    QTemporaryDir dir;
    const QString text = dir.filePath("text.mdb");
    AccessFiles::write(text, "not a database at all");
    try {
        MdbJetSource source(text);
        ADD_FAILURE() << "a text file was read as an Access file";
    } catch (const JetError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("“text.mdb”不是Access数据库文件。"));
    }
    EXPECT_FALSE(libmdbMapped());
    EXPECT_FALSE(LibmdbLoader::isLoaded());

    REQUIRE_ACCESS_FILES();
    MdbJetSource fruit(AccessFiles::fixture("fruit.mdb"));
    EXPECT_EQ(fruit.tables().value(0), "Fruit");
    EXPECT_TRUE(libmdbMapped());
    EXPECT_TRUE(LibmdbLoader::isLoaded());
}
