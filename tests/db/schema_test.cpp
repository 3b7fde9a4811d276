#include "core/password_hash.h"
#include "db/schema.h"
#include "support/temp_program_dir.h"

#include <gtest/gtest.h>

TEST(Schema, NewDatabaseHasTablesAndSeedRows)
{
    TempProgramDir p;
    Database& db = p.db();
    for (const QString& t : Schema::tableNames())
        EXPECT_EQ(db.scalar("select count(*) from sqlite_master where type='table' and name=?", {t}).toInteger(), 1)
            << t.toStdString();
    EXPECT_EQ(db.scalar("select count(*) from bm_yg where dlmc in ('sa','001')").toInteger(), 2);
    const QString mm = db.scalar("select mm from bm_yg where dlmc = 'SA'").toText();
    EXPECT_TRUE(PasswordHash::isHashForm(mm));
    EXPECT_TRUE(PasswordHash::check(TDataModule2::initialPassword(), mm));
    EXPECT_EQ(db.scalar("select count(*) from bm_kh where bm = '999'").toInteger(), 1);
    EXPECT_EQ(db.scalar("select count(*) from bm_gsxx").toInteger(), 1);
    EXPECT_EQ(db.scalar("select count(*) from gg_dj where dm in ('xsd','zcd','bb_xsd')").toInteger(), 3);
}

TEST(Schema, CodesAreUniqueWithoutLetterCase)
{
    TempProgramDir p;
    p.db().exec("insert into bm_kh (bm, mc) values ('k01', 'a')");
    EXPECT_THROW(p.db().exec("insert into bm_kh (bm, mc) values ('K01', 'b')"), DbError);
    EXPECT_THROW(p.db().exec("insert into xsd_zb (id) values ('2026122100001'), ('2026122100001')"), DbError);
}

TEST(Schema, ConfiguredMissingFileIsNotCreated)
{
    TempProgramDir p(false);
    p.dm().settings().writeString("dbdz", "sfdz", "T");
    p.dm().settings().writeString("dbdz", "Tdbdz", p.file("elsewhere/other.mdb"));
    EXPECT_THROW(p.dm().openDatabase(), DbError);
    EXPECT_FALSE(QFileInfo::exists(p.file("elsewhere/other.mdb")));
    EXPECT_FALSE(QFileInfo::exists(p.file("data/ZAzudo.mdb")));
    // sfdz "T" without Tdbdz: the path "T" names no file.
    p.dm().settings().deleteKey("dbdz", "Tdbdz");
    EXPECT_EQ(p.dm().databasePath(), "T");
    EXPECT_THROW(p.dm().openDatabase(), DbError);
}

TEST(Schema, ForeignDatabaseIsRefused)
{
    TempProgramDir p(false);
    {
        Database other;
        other.open(p.file("data/ZAzudo.mdb"), QString(), true);
        other.execScript("create table something (a)");
    }
    try {
        p.dm().openDatabase();
        FAIL();
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().startsWith(QString::fromUtf8("不是本系统的数据库文件")));
    }
    EXPECT_FALSE(p.db().isOpen());
}

TEST(Schema, EncryptedNewDatabaseWithPasswordSetting)
{
    TempProgramDir p(false);
    p.credentials.write(TDataModule2::databasePasswordKey(), "pw");
    p.dm().openDatabase();
    p.db().close();
    Database plain;
    EXPECT_THROW(plain.open(p.file("data/ZAzudo.mdb"), QString()), DbError);
    p.credentials.write(TDataModule2::databasePasswordKey(), "other");
    EXPECT_THROW(p.dm().openDatabase(), DbError);
}
