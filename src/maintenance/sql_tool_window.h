#pragma once
// TSQL_YJ: the SQL tool "数据分析工具" — statement pane, result pane, script files.

#include <QWidget>

class QPlainTextEdit;
class QPushButton;
class TDataModule2;

class TSQL_YJ : public QWidget {
    Q_OBJECT
public:
    explicit TSQL_YJ(TDataModule2& dm, QWidget* parent = nullptr);

    QPlainTextEdit* statementPane() const { return statement_; }
    QPlainTextEdit* resultPane() const { return result_; }
    QString scriptFile() const { return scriptFile_; }
    // Shows it centred on the screen, in front.
    void showTool();

    void execute();
    void openScript();
    void saveScript();
    void clearResults();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool handleKey(QKeyEvent* key);
    void append(const QString& block);

    TDataModule2& dm_;
    QPlainTextEdit* statement_;
    QPlainTextEdit* result_;
    QString scriptFile_;
};
