/*
 * Turns a record's due date, responsible party and completion date into display text, mapping a
 * responsible index of 0..4 to the fixed items and any higher index to the record's free name.
 */
#include "listtext.h"

namespace kv {

const QStringList &ResponsibleItems()
{
    static const QStringList items = {QStringLiteral("ПДБ"), QStringLiteral("ПД"), QStringLiteral("ПЧУ"),
                                      QStringLiteral("ПЧЗ"), QStringLiteral("ПЧ")};
    return items;
}

QString DueText(const DefectRecord &r, Day inspectionDate)
{
    return r.DueDate == inspectionDate ? QStringLiteral("немедленно") : FormatDate(r.DueDate);
}

QString ResponsibleText(const DefectRecord &r)
{
    if (r.ResponsibleIndex > 4)
        return r.ResponsibleName;
    QString text = ResponsibleItems().at(r.ResponsibleIndex);
    // Index 1 is "ПД", the only item that carries the section after a hyphen.
    if (r.ResponsibleIndex == 1)
        text += u'-' + r.Section;
    return text;
}

QString DoneText(const DefectRecord &r) { return r.DoneDate == 0 ? QString() : FormatDate(r.DoneDate); }

} // namespace kv
