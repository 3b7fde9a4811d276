#pragma once
// ReportBand: one band of a template (title, page header, column header, master data ...) and its objects.

#include "report/report_object.h"

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

class ReportBand : public QObject {
    Q_OBJECT
    Q_PROPERTY(Type type READ type)
    Q_PROPERTY(double height MEMBER height)       // mm; auto-height texts may grow it
    Q_PROPERTY(QString dataSet MEMBER dataSet)    // master data: the data set printed once per row
public:
    // In print order on a page.
    enum class Type { ReportTitle, PageHeader, ColumnHeader, MasterData, MasterFooter, Summary, PageFooter };
    Q_ENUM(Type)

    explicit ReportBand(Type type, QObject* parent = nullptr) : QObject(parent), type_(type) {}
    Type type() const { return type_; }
    // File and designer names: "title", "pageHeader", "columnHeader", "masterData", "masterFooter", "summary", "pageFooter".
    static QString typeName(Type t);
    static bool typeOfName(const QString& name, Type* t);
    // Chinese caption for the designer: "报表标题", "页眉" ...
    static QString caption(Type t);

    double height = 10;
    QString dataSet;

    const std::vector<std::unique_ptr<ReportObject>>& objects() const { return objects_; }
    ReportObject* add(std::unique_ptr<ReportObject> o);
    // Removes and returns the object (nullptr when it is not on this band).
    std::unique_ptr<ReportObject> take(ReportObject* o);
    int indexOf(const ReportObject* o) const;
    std::unique_ptr<ReportBand> clone() const;

private:
    Type type_;
    std::vector<std::unique_ptr<ReportObject>> objects_;
};
