/*
 * Holds one list of object kinds for the program and builds objects from it by name; create()
 * answers null until the wanted kind has been registered.
 */
#include "report/report_object_kinds.h"

#include "report/line_object.h"
#include "report/picture_object.h"
#include "report/qr_code_object.h"
#include "report/rect_object.h"
#include "report/text_object.h"

namespace ReportObjectKinds {
namespace {

// The list lives inside the function, so it exists from the first call on, whatever order static
// objects are initialised in.
QList<Kind>& registry()
{
    static QList<Kind> kinds;
    return kinds;
}

}  // namespace

void registerKind(const Kind& kind)
{
    for (Kind& k : registry()) {
        if (k.name == kind.name) {
            // Replacing in place keeps the kind's position and leaves no second entry.
            k = kind;
            return;
        }
    }
    registry() << kind;
}

void registerStandardKinds()
{
    registerKind({"text", QStringLiteral("文本"), [] { return std::make_unique<TextObject>(); }});
    registerKind({"line", QStringLiteral("线条"), [] { return std::make_unique<LineObject>(); }});
    registerKind({"rect", QStringLiteral("矩形"), [] { return std::make_unique<RectObject>(); }});
    registerKind({"picture", QStringLiteral("图片"), [] { return std::make_unique<PictureObject>(); }});
    registerKind({"qrcode", QStringLiteral("二维码"), [] { return std::make_unique<QrCodeObject>(); }});
}

std::unique_ptr<ReportObject> create(const QString& name)
{
    for (const Kind& k : registry())
        if (k.name == name) return k.create();
    return nullptr;
}

QList<Kind> kinds()
{
    return registry();
}

}  // namespace ReportObjectKinds
