#pragma once
// Helpers of the report window tests: the main window as the program builds it, templates written to
// PrintFormat, previews acted on and closed, printers sent to PDF files.

#include "app/screens.h"
#include "core/login_test_support.h"
#include "report/report_band.h"
#include "report/report_object_kinds.h"
#include "report/report_template.h"
#include "report/report_test_support.h"
#include "report/template_file.h"
#include "report/text_object.h"
#include "report_ui/report_page_view.h"
#include "report_ui/report_preview.h"
#include "report_ui/report_printing.h"
#include "report_ui/report_running.h"
#include "shell/main_window.h"
#include "support/key_input.h"
#include "support/recording_desktop_services.h"
#include "support/temp_program_dir.h"
#include "support/window_activation.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QHash>
#include <QRawFont>
#include <QPrinter>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <functional>
#include <gtest/gtest.h>

namespace ReportWindowsTest {

// The main window after a login, with every screen registered and the kept windows created.
struct MainRun {
    MainRun() : window(p.dm(), desktop)
    {
        ReportObjectKinds::registerStandardKinds();
        window.setLoginStep([this] { return logInDirectly(p.dm(), "sa", "123"); });
        p.dm().settings().writeFlag("xsd", "gdxp", false);
        p.dm().settings().writeFlag("xsd", "yl", false);
        p.dm().settings().writeFlag("xsd", "skdy", false);
        registerScreens(window);
        EXPECT_TRUE(window.start());
        createLongLivedWindows(window);
        window.show();
        // Under a window manager a moment after show; a loaded machine may leave another window active
        // meanwhile, so the request is made again while the wait lasts.
        EXPECT_TRUE(activateAndWait(&window, 30000)) << "active: " << activeWindowName();
    }
    TempProgramDir p;
    RecordingDesktopServices desktop;
    TForm1 window;
};

// A text object on a band.
inline TextObject* addText(ReportBand* band, const QString& text, double x, double y, double w = 60, double h = 6)
{
    auto t = std::make_unique<TextObject>();
    t->text = text;
    t->setGeometry(QRectF(x, y, w, h));
    return static_cast<TextObject*>(band->add(std::move(t)));
}

// A template with a title line and one text per master row, written to the path.
inline void writeTemplate(const QString& path, const QString& title, const QString& masterSet, const QString& line)
{
    auto t = ReportTemplate::blank();
    addText(t->ensureBand(ReportBand::Type::ReportTitle), title, 0, 0, 180);
    ReportBand* master = t->ensureBand(ReportBand::Type::MasterData);
    master->dataSet = masterSet;
    master->height = 8;
    addText(master, line, 0, 1, 180);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString error;
    ASSERT_TRUE(TemplateFile::save(*t, path, &error)) << error.toStdString();
}

// PDF text as a reader sees it: Qt writes some CJK ideographs with the code of the radical that
// shares their glyph (青 as U+2ED8); those are mapped back through the fonts' glyphs.
inline QString readable(const QString& text)
{
    static const QHash<char32_t, char32_t> radicals = [] {
        QHash<char32_t, char32_t> table;
        QString ideographs;
        for (char32_t c = 0x4E00; c <= 0x9FFF; ++c) ideographs += QString::fromUcs4(&c, 1);
        QString marks;
        for (char32_t c = 0x2E80; c <= 0x2FDF; ++c) marks += QString::fromUcs4(&c, 1);
        for (const char* family : {"Noto Serif CJK SC", "Noto Sans CJK SC"}) {
            const QRawFont raw = QRawFont::fromFont(QFont(QString::fromLatin1(family)));
            if (!raw.isValid()) continue;
            const QList<quint32> glyphs = raw.glyphIndexesForString(ideographs);
            QHash<quint32, char32_t> byGlyph;
            for (int i = 0; i < glyphs.size(); ++i)
                if (glyphs[i] && !byGlyph.contains(glyphs[i])) byGlyph.insert(glyphs[i], char32_t(0x4E00 + i));
            const QList<quint32> markGlyphs = raw.glyphIndexesForString(marks);
            for (int i = 0; i < markGlyphs.size(); ++i)
                if (markGlyphs[i] && byGlyph.contains(markGlyphs[i]) && !table.contains(char32_t(0x2E80 + i)))
                    table.insert(char32_t(0x2E80 + i), byGlyph.value(markGlyphs[i]));
        }
        return table;
    }();
    QString out;
    for (char32_t c : text.toUcs4()) {
        const char32_t m = radicals.value(c, c);
        out += QString::fromUcs4(&m, 1);
    }
    return out;
}

// The PDF's text with blanks removed and radicals read as the ideographs they stand for.
inline QString pdfWords(const QString& path, int page = 0)
{
    return ReportTest::squeezed(readable(ReportTest::pdfText(path, page)));
}

// Every preview shown while it lives runs `act` (when given) and is then closed; counts the previews.
class PreviewCloser {
public:
    explicit PreviewCloser(std::function<void(ReportPreview&)> act = {}) : act_(std::move(act))
    {
        ReportRunning::setPreviewHook([this](ReportPreview& preview) {
            ++shown;
            QTimer::singleShot(0, &preview, [this, &preview] {
                titles << preview.windowTitle();
                wasModal = wasModal || QApplication::activeModalWidget() == &preview;
                if (act_) act_(preview);
                preview.accept();
            });
        });
    }
    ~PreviewCloser() { ReportRunning::setPreviewHook({}); }
    int shown = 0;
    bool wasModal = false;
    QStringList titles;

private:
    std::function<void(ReportPreview&)> act_;
};

// Runs events until the page view has not laid out again for a few rounds (200 at most, so a view
// that never settles ends the wait); the layouts done meanwhile.
inline int settle(ReportPageView* view)
{
    const int before = view->relayouts();
    for (int round = 0, quiet = 0; round < 200 && quiet < 4; ++round) {
        const int at = view->relayouts();
        QApplication::processEvents();
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) QTest::qWait(1);  // the X server's answers
        quiet = view->relayouts() == at ? quiet + 1 : 0;
    }
    return view->relayouts() - before;
}

// Clicks the tool button of a preview's command, as the mouse does.
inline void clickCommand(ReportPreview& preview, const char* name)
{
    auto* bar = preview.findChild<QToolBar*>(QStringLiteral("previewToolBar"));
    ASSERT_TRUE(bar);
    QWidget* button = bar->widgetForAction(preview.findChild<QAction*>(QString::fromLatin1(name)));
    ASSERT_TRUE(button) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}

// While it lives every printer writes a PDF file at the path instead (no dialog).
class PdfPrinter {
public:
    explicit PdfPrinter(const QString& path) : path_(path)
    {
        ReportPrinting::setPrinterSetup([this](QPrinter& printer) {
            ++used;
            copies = printer.copyCount();
            collated = printer.collateCopies();
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path_);
        });
    }
    ~PdfPrinter() { ReportPrinting::setPrinterSetup({}); }
    int used = 0;
    int copies = 0;
    bool collated = false;

private:
    QString path_;
};

// The print dialog of a preview answered with OK.
inline void printWithoutDialog(ReportPreview& preview)
{
    preview.choosePrinter = [](QPrinter&, QWidget*) { return true; };
}

}  // namespace ReportWindowsTest
