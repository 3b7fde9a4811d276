#pragma once
// TCSH: the data initialization window — clears the documents, or the documents and the products.

#include <QDialog>
#include <QList>

class QPushButton;
class TDataModule2;

class TCSH : public QDialog {
    Q_OBJECT
public:
    explicit TCSH(TDataModule2& dm, QWidget* parent = nullptr);

    // Done marks of the last run, one per statement (not shown).
    const QList<bool>& marks() const { return marks_; }
    // Modal, centred on the parent window.
    void showModal();

    void clearDocuments();
    void clearEverything();

private:
    bool runList(const QStringList& statements);

    TDataModule2& dm_;
    QList<bool> marks_;
};
