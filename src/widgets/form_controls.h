#pragma once
// Form controls made the way every screen makes them: a label that names its input (so tests and assistive
// technology find the input by its Chinese label) and a push button found by its object name.

#include <QLabel>
#include <QPushButton>

QLabel* buddyLabel(const QString& text, QWidget* buddy);
QPushButton* namedButton(const QString& text, const char* objectName);
