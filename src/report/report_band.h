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
    Q_PROPERTY(QString groupKey MEMBER groupKey)  // group bands: the text that starts a new group when it changes
public:
    // In print order on a page; three levels of groups, the first the outermost.
    enum class Type {
        ReportTitle, PageHeader, ColumnHeader, GroupHeader, GroupHeader2, GroupHeader3, MasterData,
        GroupFooter3, GroupFooter2, GroupFooter, MasterFooter, Summary, PageFooter
    };
    Q_ENUM(Type)
    static constexpr int kGroupLevels = 3;

    explicit ReportBand(Type type, QObject* parent = nullptr) : QObject(parent), type_(type) {}
    Type type() const { return type_; }
    // File and designer names: "title", "pageHeader", "columnHeader", "groupHeader", "masterData", "groupFooter",
    // "masterFooter", "summary", "pageFooter" (inner groups: "groupHeader2", "groupFooter2" ...).
    static QString typeName(Type t);
    static bool typeOfName(const QString& name, Type* t);
    // Chinese caption for the designer: "报表标题", "页眉" ...
    static QString caption(Type t);
    // The header and footer of group level 0 (outermost) to kGroupLevels - 1.
    static Type groupHeader(int level);
    static Type groupFooter(int level);
    // The level of a group band, -1 for other bands.
    static int groupLevel(Type t);
    bool isGroupBand() const { return groupLevel(type_) >= 0; }

    double height = 10;
    QString dataSet;
    QString groupKey;  // with expressions: "[rows.RQ:yyyy-MM]"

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
