// ExportToExcel: the save dialog, cancelling, a written file and a failure, with scripted prompts.
#include "db/row_set.h"
#include "support/read_only_path.h"
#include "support/small_disk.h"
#include "support/temp_program_dir.h"
#include "widgets/export_to_excel.h"
#include "xls_reader.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTableView>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>

using XlsReader::cell;

// GoogleTest finds this overload when a comparison fails and prints the text itself instead of the
// bytes of the QString object.
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

namespace {

class ExportToExcelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One record is enough: the code "0007" has leading zeros that only a text cell keeps, and
        // 12.5 must arrive as a number.
        p.db().exec("INSERT INTO xsd_zb (ID, KHBM, KHMC, RQ, ZJE, SH, QX) VALUES (?, ?, ?, ?, ?, ?, ?)",
                    {"2024010100001", "0007", QStringLiteral("张三"), QDate(2024, 1, 1), Decimal::of("12.5"), "T", "F"});
        // The order of the columns here decides the columns of the sheet: KHBM is read back at
        // column 1, ZJE at 4 and SH at 5.
        rows.openQuery("SELECT ID, KHBM, KHMC, RQ, ZJE, SH, QX FROM xsd_zb");
    }
    QStringList filesIn(const QString& path) { return QDir(path).entryList(QDir::Files); }

    TempProgramDir p;
    // Declared after p because it is built on p.db(); members are destroyed in reverse order, so
    // the set goes before its database.
    RowSet rows{p.db()};
    QWidget screen;
    // A child of screen held by value: declared later, it is destroyed first and leaves its
    // parent, which would otherwise try to delete it.
    QTableView grid{&screen};
};

TEST_F(ExportToExcelTest, CancelledDialogWritesAndShowsNothing)
{
    // A null file name stands for the user cancelling the dialog.
    p.prompts.answerFile(QString());
    EXPECT_FALSE(ExportToExcel(&screen, p.dm(), rows, QStringLiteral("销售单查询"), QStringLiteral("黑体"), 18, &grid));
    // An ASSERT, because first() on an empty list is not allowed.
    ASSERT_EQ(p.prompts.records.size(), 1);
    const PromptRecord& dialog = p.prompts.records.first();
    EXPECT_EQ(dialog.kind, "save");
    EXPECT_EQ(dialog.title, QStringLiteral("另存为"));
    EXPECT_EQ(p.prompts.lastFilter, "Excel files (*.xls)");
    EXPECT_EQ(p.prompts.lastSuffix, "xls");
    EXPECT_EQ(QFileInfo(p.prompts.lastProposed).fileName(), QStringLiteral("销售单查询.xls"));
    // The save dialog is in records but adds nothing to texts(), so an empty list here means that
    // no message was shown.
    EXPECT_TRUE(p.prompts.texts().isEmpty());
    EXPECT_TRUE(grid.updatesEnabled());
    // Qt returns null only when no override cursor is left on its stack, so each cursor set during
    // the export must have been restored.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ExportToExcelTest, WritesTheChosenFileWithoutAMessage)
{
    const QString path = p.file(QStringLiteral("导出/销售单查询.xls"));
    // The folder has to exist beforehand: a target in a folder that does not exist is refused, as
    // UnwritablePlaceShowsTheReasonAndRestoresTheScreen expects.
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        // The inner block closes the old file before the export replaces it.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older export");
    }
    p.prompts.answerFile(path);
    EXPECT_TRUE(ExportToExcel(&screen, p.dm(), rows, QStringLiteral("销售单查询"), QStringLiteral("黑体"), 18, &grid));
    EXPECT_TRUE(p.prompts.texts().isEmpty());
    EXPECT_TRUE(grid.updatesEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The title is in row 0 and the one record in row 2, hence the row numbers below.
    const QJsonObject sheet = XlsReader::read(path).value("sheets").toArray().at(0).toObject();
    EXPECT_EQ(cell(sheet, 0, 0).value("value").toString(), QStringLiteral("销售单查询"));
    EXPECT_EQ(cell(sheet, 0, 0).value("font").toString(), QStringLiteral("黑体"));
    EXPECT_EQ(cell(sheet, 0, 0).value("points").toDouble(), 18);
    // toString() gives an empty string for a JSON number, so this also proves that the code was
    // stored as text.
    EXPECT_EQ(cell(sheet, 2, 1).value("value").toString(), "0007");
    EXPECT_EQ(cell(sheet, 2, 4).value("value").toDouble(), 12.5);
    EXPECT_EQ(cell(sheet, 2, 5).value("value").toString(), "T");
    // The whole folder listing is compared, so a working file left beside the export would fail
    // the test too.
    EXPECT_EQ(filesIn(QFileInfo(path).absolutePath()), QStringList{QStringLiteral("销售单查询.xls")});
}

// A closed set is read with the statement it holds, straight into the file: it is not held afterwards.
TEST_F(ExportToExcelTest, ExportsAClosedRowSetWithItsStatementWithoutHoldingIt)
{
    rows.close();
    const QString path = p.file("reopened.xls");
    p.prompts.answerFile(path);
    EXPECT_TRUE(ExportToExcel(&screen, p.dm(), rows, QStringLiteral("客户资料"), QStringLiteral("黑体"), 18));
    EXPECT_TRUE(p.prompts.texts().isEmpty());
    EXPECT_FALSE(rows.isOpen());
    const QJsonObject sheet = XlsReader::read(path).value("sheets").toArray().at(0).toObject();
    // The record lies at row 2, so a sheet that contains it has 3 rows.
    EXPECT_EQ(sheet.value("nrows").toInt(), 3);
}

TEST_F(ExportToExcelTest, UnwritablePlaceShowsTheReasonAndRestoresTheScreen)
{
    // A plain file takes the place of the folder, which makes the target impossible whatever
    // rights the user has.
    p.writeFile("not-a-folder", "x");
    const QString path = p.file(QStringLiteral("not-a-folder/销售单查询.xls"));
    p.prompts.answerFile(path);
    EXPECT_FALSE(ExportToExcel(&screen, p.dm(), rows, QStringLiteral("销售单查询"), QStringLiteral("黑体"), 18, &grid));
    const QStringList texts = p.prompts.texts();
    ASSERT_EQ(texts.size(), 1);
    // Both paths go into one arg() call, so a "%1" or "%2" inside the first path is not taken for
    // a placeholder.
    EXPECT_EQ(texts.first(), QStringLiteral("无法创建文件“%1”：文件夹“%2”不存在")
                                 .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(p.file("not-a-folder"))));
    // The save dialog is recorded first and the message box after it, so the box is the last
    // record.
    const PromptRecord& box = p.prompts.records.last();
    EXPECT_EQ(box.title, QStringLiteral("青禾影楼收费管理系统"));
    EXPECT_EQ(box.icon, Prompts::Critical);
    EXPECT_EQ(box.buttons, int(Prompts::Ok));
    EXPECT_TRUE(grid.updatesEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(QFile::exists(path));
}

// A disk that is full or a folder without the right to write: the system's reason in Chinese.
TEST_F(ExportToExcelTest, AFullDiskOrALockedFolderIsToldInChinese)
{
    // Both live outside the cases because prepare() only fills them in: the disk or the lock has
    // to stay in force until the export has run.
    std::unique_ptr<SmallDisk> disk;
    std::unique_ptr<ReadOnlyPath> locked;
    QDir(p.path()).mkpath("locked");
    struct Case {
        const char* what;
        std::function<bool()> prepare;  // false: this system cannot provoke it
        QString path, message;  // %1: the path as shown
    };
    const Case cases[] = {
        {"disk full", [&] {
             disk = std::make_unique<SmallDisk>(p.file("full"), 64, 0);
             return disk->ok();
         }, p.file("full/销售单查询.xls"), "写入文件“%1”失败：磁盘已满"},
        {"folder without the right to write", [&] {
             locked = std::make_unique<ReadOnlyPath>(p.file("locked"));
             return locked->ok();
         }, p.file("locked/销售单查询.xls"), "无法创建文件“%1”：没有在这个文件夹中写文件的权限"},
    };
    for (const Case& c : cases) {
        if (!c.prepare()) {
            std::cout << "skipped (this system mounts or locks nothing for the test): " << c.what << std::endl;
            continue;
        }
        // Without this the second case would also find the message of the first in texts().
        p.prompts.clear();
        p.prompts.answerFile(c.path);
        EXPECT_FALSE(ExportToExcel(&screen, p.dm(), rows, QStringLiteral("销售单查询"), QStringLiteral("黑体"), 18, &grid));
        EXPECT_EQ(p.prompts.texts(), QStringList{QString(c.message).replace("%1", QDir::toNativeSeparators(c.path))}) << c.what;
        // Checked before the resets below, while the prepared place is still there to look at.
        EXPECT_FALSE(QFile::exists(c.path)) << c.what;
        disk.reset();
        locked.reset();
    }
}

}  // namespace
