#pragma once
// FullWidthKeys: full-width digits, point, minus and slash typed into date, time and number boxes
// (spin boxes, which take keys one by one) reach them as their ASCII forms.

#include <QObject>

class FullWidthKeys : public QObject {
    Q_OBJECT
public:
    // Watches the whole application once; later calls do nothing.
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
