#pragma once
// TSRTX: the birthday reminder "生日提醒" — customers whose birthday (or noted date) falls within
// the next days, counting today; kept for the whole run.

#include <QWidget>
#include <QDate>
#include <functional>

class DataGrid;
class QLineEdit;
class QRadioButton;
class RowSet;
class TDataModule2;

class TSRTX : public QWidget {
    Q_OBJECT
public:
    explicit TSRTX(TDataModule2& dm, QWidget* parent = nullptr);
    ~TSRTX() override;

    // "查询[&H]" (also run once at creation).
    void query();

    RowSet& rows() const { return *rows_; }
    DataGrid* grid() const { return grid_; }
    QLineEdit* daysBox() const { return days_; }
    QLineEdit* countBox() const { return count_; }
    QRadioButton* byBirthday() const { return bySr_; }
    QRadioButton* byNotedDate() const { return bySrbz_; }

    // Today's date (tests fix it).
    std::function<QDate()> today = [] { return QDate::currentDate(); };

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void checkDays(const QString& text);

    TDataModule2& dm_;
    RowSet* rows_;
    DataGrid* grid_;
    QLineEdit* days_;
    QLineEdit* count_;
    QRadioButton* bySr_;
    QRadioButton* bySrbz_;
};
