#pragma once
// Tsp: the product picker "商品选择" — products read as needed, with the one price column of the order's level.

#include <QDialog>
#include <memory>
#include <optional>

class DataGrid;
class QKeyEvent;
class QLineEdit;
class RowSet;
class RowSetPages;
class TDataModule2;
class WindowKeys;

class Tsp : public QDialog {
    Q_OBJECT
public:
    explicit Tsp(TDataModule2& dm, QWidget* parent = nullptr);
    ~Tsp() override;

    // Reads the first products again, shows the price column of `level` ("0"-"5"; none for other
    // texts), keeps the filter of the last use and shows the picker modally, the focus in "过滤：".
    // The code of the product double-clicked (or chosen with Enter), or nullopt (Esc).
    std::optional<QString> choose(const QString& level);
    // Chooses the current row and closes the picker.
    void chooseCurrent();

    RowSet& products() const { return *rows_; }
    DataGrid* grid() const { return grid_; }
    QLineEdit* filterBox() const { return filter_; }

Q_SIGNALS:
    void screenSaverRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void reload(const QString& level);

    TDataModule2& dm_;
    std::unique_ptr<RowSet> rows_;
    std::unique_ptr<RowSetPages> pages_;
    DataGrid* grid_;
    QLineEdit* filter_;
    WindowKeys* keys_;
    std::optional<QString> chosen_;
};
