#pragma once
// MdbJetSource: reads an Access/Jet file through mdbtools' libmdb.

#include "jet/jet_source.h"

#include <memory>

class MdbJetSource : public JetSource {
public:
    // Opens the file read-only; throws JetError when it is not a readable Jet file.
    explicit MdbJetSource(const QString& path);
    ~MdbJetSource() override;
    // The text of a damaged file.
    static QString damagedText(const QString& path);

    QString fileName() const override;
    QStringList tables() override;
    QList<JetColumn> columns(const QString& table) override;
    // Any warning libmdb prints on the way ends the reading as a damaged file.
    void readRows(const QString& table, const std::function<void(const JetRow&)>& row) override;
    qint64 rowCount(const QString& table) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
