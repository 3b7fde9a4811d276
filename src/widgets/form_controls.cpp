/*
 * Builds single controls without a parent, so the caller must put them into a layout or parent
 * that owns them.
 */
#include "widgets/form_controls.h"

QLabel* buddyLabel(const QString& text, QWidget* buddy)
{
    auto* l = new QLabel(text);
    l->setBuddy(buddy);
    return l;
}

QPushButton* namedButton(const QString& text, const char* objectName)
{
    auto* b = new QPushButton(text);
    b->setObjectName(QString::fromLatin1(objectName));
    return b;
}
