/*
 * Copies a report object by creating a new one of the same kind and writing its Qt properties over
 * one by one.
 */
#include "report/report_object.h"

#include "report/report_object_kinds.h"

#include <QMetaProperty>

std::unique_ptr<ReportObject> ReportObject::clone() const
{
    std::unique_ptr<ReportObject> copy = ReportObjectKinds::create(kind());
    if (!copy) return nullptr;
    const QMetaObject* mo = metaObject();
    // Starts behind QObject's own properties, so objectName is not copied.
    for (int i = QObject::staticMetaObject.propertyCount(); i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        if (p.isWritable()) p.write(copy.get(), p.read(this));
    }
    return copy;
}
