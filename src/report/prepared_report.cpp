#include "report/prepared_report.h"

QStringList PreparedReport::texts(int page) const
{
    QStringList out;
    if (page < 0 || page >= pageCount()) return out;
    for (const PreparedItem& item : pages[size_t(page)].items)
        if (const auto* t = std::get_if<PreparedText>(&item)) out << t->text;
    return out;
}
bool PreparedReport::write(QIODevice&) const { return false; }
bool PreparedReport::read(QIODevice&, QString*) { return false; }
