#pragma once
// PackageContents: the items of one chosen package being edited, and the products added to it.

#include <QString>
#include <QStringList>

class Database;
class RowSet;

class PackageContents {
public:
    // `items` is the held row set of bm_tx that shows the chosen package; every item appended to it
    // belongs to the chosen package (its LB is set, and may still be typed over).
    PackageContents(Database& db, RowSet& items);

    // The names of all packages, in table order. Throws DbError.
    QStringList packageNames() const;
    // Makes the first package with this name the current one and reads its items; unsaved item
    // changes of the package shown before are dropped. False (nothing changed) when no package has
    // that name. Throws DbError.
    bool choose(const QString& name);
    bool hasPackage() const { return chosen_; }
    QString packageCode() const { return code_; }

    // Appends an item of the current package: the product's code and name, quantity 1. The same
    // product may be added more than once. False, with nothing appended, when no package is chosen.
    bool addProduct(const QString& productCode, const QString& productName);
    // Writes every pending item change in one transaction; on failure nothing is written and the
    // changes stay pending. Throws DbError.
    void save();

private:
    Database& db_;
    RowSet& items_;
    bool chosen_ = false;
    QString code_;
};
