#pragma once
// typeText: types any text (Chinese included) into a widget key by key, as a user does.

#include <QTest>
#include <QWidget>

inline void typeText(QWidget* w, const QString& text)
{
    for (const QChar ch : text) QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}
