// TemplateCheck: unknown names of a template over the offered data sets.
#include "report/template_check.h"

#include "report/picture_object.h"
#include "report/qr_code_object.h"
#include "report/report_expression.h"
#include "report/report_template.h"
#include "report/text_object.h"

namespace TemplateCheck {

QStringList unknownNames(const ReportTemplate& t, const ReportDataSets& sets, bool withUnparsed)
{
    QStringList out;
    // Keeps a name at the place where it first turns up: texts naming A, B and then B, C give A,
    // B, C.
    const auto add = [&](const QString& text) {
        for (const QString& name : ReportExpression::unknownNames(text, sets, withUnparsed))
            if (!out.contains(name)) out << name;
    };
    for (const auto& band : t.bands()) {
        // A group band's key is an expression as well, and it is checked ahead of the band's own
        // objects.
        if (band->isGroupBand()) add(band->groupKey);
        for (const auto& o : band->objects()) {
            if (const auto* text = qobject_cast<const TextObject*>(o.get())) add(text->text);
            else if (const auto* qr = qobject_cast<const QrCodeObject*>(o.get())) add(qr->text);
            else if (const auto* picture = qobject_cast<const PictureObject*>(o.get())) add(picture->fileName);
        }
    }
    return out;
}

QString printQuestion(const QString& name, const QStringList& unknown)
{
    // Both values go in through one arg() call, so a "%2" inside the format's name stays as it is
    // instead of being replaced.
    return QStringLiteral("打印格式“%1”中有未知的名称：%2，是否继续打印？").arg(name, unknown.join(QStringLiteral("、")));
}

}  // namespace TemplateCheck
