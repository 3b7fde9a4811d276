#pragma once
// ReportObjectKinds: the registry of object kinds (name, caption, factory) that files and the designer use.

#include "report/report_object.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace ReportObjectKinds {

struct Kind {
    QString name;     // written into files: "text", "line", "rect", "picture", "qrcode"
    QString caption;  // shown by the designer: "文本", "线条" ...
    std::function<std::unique_ptr<ReportObject>()> create;
};

// Adds (or replaces) a kind. Nothing is registered before an explicit call.
void registerKind(const Kind& kind);
// Registers text, line, rectangle, picture and QR code; calling it again changes nothing.
void registerStandardKinds();
// A new object of the kind, or nullptr when the kind is not registered.
std::unique_ptr<ReportObject> create(const QString& name);
QList<Kind> kinds();

}  // namespace ReportObjectKinds
