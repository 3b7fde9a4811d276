/*
 * Asks for a target path, then hands the row set to TCovExcel, which writes the file. The proposed
 * name is built from the title, and a cancelled dialog ends the export before anything is read.
 * While writing, a scope object holds the wait cursor and stops the grid's repainting, and a
 * progress dialog is offered for streamed or large sets. Exceptions caught on the way become one
 * text, shown only after that scope has ended.
 */
#include "widgets/export_to_excel.h"

#include "db/row_set.h"
#include "services/data_module.h"
#include "services/prompts.h"
#include "spreadsheet/cov_excel.h"
#include "spreadsheet/xls_error.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProgressDialog>
#include <QStandardPaths>
#include <memory>

namespace {

// Rows from which a progress dialog is offered.
constexpr int kProgressRows = 5000;

// Busy cursor and a grid that does not repaint, both undone when the export ends in any way.
class BusyExport {
public:
    explicit BusyExport(QWidget* grid) : grid_(grid)
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (grid_) {
            // The earlier state is kept so that a grid whose updates were already off stays off
            // afterwards.
            wasEnabled_ = grid_->updatesEnabled();
            grid_->setUpdatesEnabled(false);
        }
    }
    ~BusyExport()
    {
        // The progress dialog lets events run during the export, so the grid may be gone by now;
        // the QPointer is then null.
        if (grid_) grid_->setUpdatesEnabled(wasEnabled_);
        QApplication::restoreOverrideCursor();
    }
    BusyExport(const BusyExport&) = delete;
    BusyExport& operator=(const BusyExport&) = delete;

private:
    QPointer<QWidget> grid_;
    bool wasEnabled_ = true;
};

QString proposedPath(const QString& title)
{
    QString name = title.trimmed();
    static const QString kNotInNames = QStringLiteral("\\/:*?\"<>|");
    // Replaces characters that Windows forbids in file names, and control characters, one for one:
    // "A/B:1" becomes "A_B_1".
    for (QChar& c : name)
        if (kNotInNames.contains(c) || c.unicode() < 0x20) c = QLatin1Char('_');
    if (name.isEmpty()) name = QStringLiteral("导出");
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty() || !QDir(dir).exists()) dir = QDir::homePath();
    return QDir(dir).filePath(name + QStringLiteral(".xls"));
}

}  // namespace

bool ExportToExcel(QWidget* parent, TDataModule2& dm, RowSet& rows, const QString& title,
                   const QString& fontName, int fontSize, QWidget* grid)
{
    Prompts& prompts = dm.prompts();
    QString path = prompts.saveFile(parent, QStringLiteral("另存为"), proposedPath(title),
                                    QStringLiteral("Excel files (*.xls)"), QStringLiteral("xls"));
    if (path.isEmpty()) return false;
    // Only a name without any suffix gets one: "list" becomes "list.xls", while "list.txt" is kept
    // as typed.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".xls");

    // Let the screen repaint where the dialog was.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    QString failure;
    bool written = false;
    {
        BusyExport busy(grid);
        try {
            // A set not read yet streams into the file (it is never held whole); the progress has no end then.
            const bool streamed = !rows.isOpen() && rows.hasStatement();
            // A closed set with no statement to stream from has to be loaded first.
            if (!rows.isOpen() && !streamed) rows.refresh();
            TCovExcel excel;
            excel.FileName = path;
            excel.DataSet = &rows;
            excel.Title = title;
            excel.TitleFont.name = fontName;
            excel.TitleFont.points = fontSize;
            std::unique_ptr<QProgressDialog> progress;
            // The order of the test matters: a streamed set is not open yet, so its rows are not
            // counted. Its maximum of 0 makes the dialog show a busy bar instead of a percentage.
            if (streamed || rows.rowCount() >= kProgressRows) {
                progress = std::make_unique<QProgressDialog>(QStringLiteral("正在导出到Excel……"),
                                                             QStringLiteral("取消"), 0, streamed ? 0 : rows.rowCount(), parent);
                progress->setWindowTitle(Prompts::applicationTitle());
                progress->setWindowModality(Qt::WindowModal);
                progress->setMinimumDuration(800);
                // Otherwise the dialog would reset itself on reaching the maximum, before
                // ExportDataSet has returned.
                progress->setAutoReset(false);
                // Holds progress by reference, so it may be called only while this block runs.
                excel.progress = [&progress](int done, int total) {
                    // For a window-modal dialog setValue also processes events; without a total
                    // that has to be done here, or a click on Cancel would never arrive.
                    if (total > 0) progress->setValue(done);
                    else QCoreApplication::processEvents();
                    return !progress->wasCanceled();
                };
            }
            written = excel.ExportDataSet();
        } catch (const XlsError& e) {
            failure = e.message();
        } catch (const DbError& e) {
            failure = e.message();
        } catch (const std::bad_alloc&) {
            failure = QStringLiteral("内存不足，无法导出。");
        } catch (const std::exception& e) {
            failure = QString::fromLocal8Bit(e.what());
        }
    }
    // Stands outside the block so that the cursor and the grid are restored before the error box
    // opens.
    if (!failure.isEmpty()) prompts.error(parent, failure);
    return written;
}
