#pragma once
// DesignerPropertyPanel: the properties of the selection as the object's Q_PROPERTYs (or a band's, or the
// page settings') list them, each with an editor for its type.

#include <QMetaObject>
#include <QTableWidget>
#include <QVariant>
#include <functional>

class Prompts;

class DesignerPropertyPanel : public QTableWidget {
    Q_OBJECT
public:
    explicit DesignerPropertyPanel(Prompts& prompts, QWidget* parent = nullptr);
    ~DesignerPropertyPanel() override;

    // Shows the properties of an object (QObject) or a gadget (meta object and instance).
    void showObject(QObject* object);
    void showGadget(const QMetaObject* meta, const std::function<QVariant(const char*)>& read);
    void clearProperties();

    // The Chinese caption of a property name; unknown names are shown as they are.
    static QString caption(const QString& property);
    // The row of a property, -1 when not shown.
    int rowOf(const QString& property) const;
    QWidget* editorOf(const QString& property) const;

Q_SIGNALS:
    // The user changed a property's value in its editor.
    void edited(const QString& property, const QVariant& value);

private:
    void addRow(const QMetaProperty& p, const QVariant& value);
    QWidget* editorFor(const QMetaProperty& p, const QVariant& value);

    Prompts& prompts_;
    QStringList names_;
};
