#pragma once
// TKHLS: "客户历史记录" — one customer's orders over all years with their totals, the first and last
// visit and the number of visits; a double click chooses the order to open.

#include <QDialog>
#include <memory>
#include <optional>

class DataGrid;
class QLineEdit;
class RowSet;
class TDataModule2;

class TKHLS : public QDialog {
    Q_OBJECT
public:
    TKHLS(TDataModule2& dm, const QString& code, const QString& name, QWidget* parent = nullptr);
    ~TKHLS() override;

    // Reads the orders; false (error shown) when the database cannot answer.
    bool load();

    // The customer's history, modally: the number of the order double-clicked (or chosen with
    // Enter), or nullopt. The walk-in customer and a row without a code get a message instead.
    static std::optional<QString> showHistory(TDataModule2& dm, QWidget* parent, const QString& code, const QString& name);
    // "历史记录" and its key Ctrl+H.
    static QString commandText() { return QStringLiteral("历史记录"); }

    RowSet& orders() const { return *rows_; }
    DataGrid* grid() const { return grid_; }
    QLineEdit* firstVisitBox() const { return first_; }
    QLineEdit* lastVisitBox() const { return last_; }
    QLineEdit* visitsBox() const { return visits_; }
    QLineEdit* ordersBox() const { return count_; }
    std::optional<QString> chosenOrder() const { return chosen_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void choose(int row);

    TDataModule2& dm_;
    QString code_;
    std::unique_ptr<RowSet> rows_;
    DataGrid* grid_;
    QLineEdit* first_;
    QLineEdit* last_;
    QLineEdit* visits_;
    QLineEdit* count_;
    std::optional<QString> chosen_;
};
