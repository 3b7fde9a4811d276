#pragma once
// FilterBox: "过滤：" and an edit; every change of the text narrows the RowSet's rows shown.

#include "db/row_set.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class Prompts;
class QLineEdit;


class FilterBox : public QWidget {
    Q_OBJECT
public:
    explicit FilterBox(Prompts& prompts, QWidget* parent = nullptr);

    // Rows whose named columns contain the text (literally, without letter case) stay shown.
    void setRowSet(RowSet* rows, const QStringList& columns);
    QLineEdit* edit() const { return edit_; }  // objectName filterEdit, labelled "过滤："
    QString text() const;

private:
    void apply(const QString& text);

    Prompts& prompts_;
    QPointer<RowSet> rows_;
    QStringList columns_;
    QLineEdit* edit_;
};
