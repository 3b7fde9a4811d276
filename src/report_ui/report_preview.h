#pragma once
// ReportPreview: the modal preview of a prepared report — zoom, pages, print, open and save, find,
// page set-up (table prints), help and close.

#include "report/prepared_report.h"
#include "report/report_preparation.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

class Prompts;
class QComboBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QProgressBar;
class QPushButton;
class QTimer;
class QSpinBox;
class QToolBar;
class ReportPageView;

class ReportPreview : public QDialog {
    Q_OBJECT
public:
    ReportPreview(Prompts& prompts, PreparedReport report, const QString& title, QWidget* parent = nullptr);
    // Shows the pages of a preparation as they are done; the rest is laid out between events.
    ReportPreview(Prompts& prompts, std::unique_ptr<ReportPreparation> preparation, const QString& title,
                  QWidget* parent = nullptr);
    ~ReportPreview() override;

    // Page set-up of a table print: asks for paper and orientation and lays the report out again;
    // nullopt when cancelled. Without it the command is not offered.
    std::function<std::optional<PreparedReport>(QWidget* parent)> pageSetup;
    void setPageSetup(std::function<std::optional<PreparedReport>(QWidget* parent)> setup);
    // Chooses the printer; by default Qt's print dialog (CUPS). False when cancelled.
    std::function<bool(QPrinter& printer, QWidget* parent)> choosePrinter;

    const PreparedReport& report() const { return report_; }
    ReportPageView* pageView() const { return view_; }
    int currentPage() const;  // 0-based
    // True when the report was sent to a printer at least once.
    bool printed() const { return printed_; }

    // The commands, as the toolbar runs them.
    void showPage(int page);  // 0-based
    void firstPage();
    void priorPage();
    void nextPage();
    void lastPage();
    void setZoom(const QString& text);  // "整页", "页宽" or "75%"
    bool printReport();
    bool saveReport();
    bool openReport();
    // Finds the text from the page shown on: all hits are highlighted, the first one after the
    // last found becomes current. False (after a message) when the text is nowhere.
    bool find(const QString& text);
    void runPageSetup();
    void showHelp();

    // While a preparation runs: printing, saving, finding and the last page finish it first;
    // "取消" stops it and closes the preview.
    bool preparing() const { return bool(preparation_); }
    bool preparationCancelled() const { return cancelled_; }
    // The preparation ended by an exception: said, and the preview closed.
    bool preparationFailed() const { return failed_; }
    // False when the preparation failed.
    bool finishPreparation();
    void cancelPreparation();
    // Lays out one slice (about 30 ms) and shows the pages it finished.
    void prepareSlice();

    static QStringList zoomChoices();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QAction* addCommand(QToolBar* bar, const QString& text, const QString& name, const QKeySequence& key = {});
    void build();
    void showReport();
    void showProgress();
    void dropPreparation();
    // Runs a step of the preparation; an exception is said, ends it and closes the preview (false).
    bool guarded(const std::function<void()>& work);
    void pageShown(int page);
    void zoomShown();

    Prompts& prompts_;
    PreparedReport report_;
    QString title_;
    ReportPageView* view_;
    QComboBox* zoom_;
    QSpinBox* page_;
    QLabel* pages_;
    QLineEdit* findText_;
    QAction* pageSetupAction_;
    QString lastFind_;
    int lastHit_ = -1;
    bool printed_ = false;
    std::unique_ptr<ReportPreparation> preparation_;
    QTimer* slices_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool cancelled_ = false;
    bool failed_ = false;
};
