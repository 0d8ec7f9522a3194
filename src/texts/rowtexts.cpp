/*
 * Builds the texts of one defect row of the table: RowTexts asks RowText for each column, which
 * turns to DueText, ResponsibleText, DoneText or the catalogue's DefectText. RowCaptions and
 * RowWidthSamples give the matching header texts and sample texts per column.
 */
#include "rowtexts.h"

#include "texts/catalogue.h"

namespace kv {

const QStringList &ResponsibleItems()
{
    // Split once on '|' into a list that must hold exactly ResponsibleItemCount entries.
    static const QStringList items = QString::fromUtf8(ResponsibleItemsText).split(u'|');
    Q_ASSERT(std::size_t(items.size()) == ResponsibleItemCount);
    return items;
}

QString DueText(const DefectRecord &r, Day inspectionDate)
{
    // A due date equal to the inspection date reads as "немедленно" rather than as a date.
    return r.DueDate == inspectionDate ? QStringLiteral("немедленно") : FormatDate(r.DueDate);
}

QString ResponsibleText(const DefectRecord &r)
{
    // For such an index the record's own name is shown in place of the list's item.
    if (ResponsibleHasName(r.ResponsibleIndex))
        return r.ResponsibleName;
    QString text = ResponsibleItems().at(r.ResponsibleIndex);
    // The section master's item gets "-" and the record's section, e.g. "ПД-00".
    if (r.ResponsibleIndex == SectionMasterIndex)
        text += u'-' + r.Section;
    return text;
}

// A DoneDate of 0 means not yet done and gives an empty cell.
QString DoneText(const DefectRecord &r) { return r.DoneDate == 0 ? QString() : FormatDate(r.DoneDate); }

const std::array<QString, RowColumnCount> &RowCaptions()
{
    static const std::array<QString, RowColumnCount> captions = {
        QStringLiteral("№"),
        QStringLiteral("Станция / Перегон"),
        QStringLiteral("Выявленные недостатки"),
        QStringLiteral("Срок устранения"),
        QStringLiteral("Ответственный"),
        QStringLiteral("Дата устранения"),
    };
    return captions;
}

QString RowText(const DefectRecord &r, qsizetype number, Day inspectionDate, int column)
{
    switch (column) {
    case RowNumber: return QString::number(number);
    case RowStation: return r.Station;
    case RowSentence: return DefectText(r);
    case RowDue: return DueText(r, inspectionDate);
    case RowResponsible: return ResponsibleText(r);
    // Every column past RowResponsible, RowDone included, falls here.
    default: return DoneText(r);
    }
}

std::array<QString, RowColumnCount> RowTexts(const DefectRecord &r, qsizetype number, Day inspectionDate)
{
    std::array<QString, RowColumnCount> row;
    for (int c = 0; c < RowColumnCount; ++c)
        row[std::size_t(c)] = RowText(r, number, inspectionDate, c);
    return row;
}

QStringList RowWidthSamples(int column)
{
    const QString date = QStringLiteral("00.00.0000");
    switch (column) {
    // Sample texts per column, so that a date column holds "00.00.0000"; other columns give none.
    case RowDue: return {QStringLiteral("немедленно"), date};
    case RowResponsible: return {QStringLiteral("ПДБ"), QStringLiteral("ПД-00")};
    case RowDone: return {date};
    default: return {};
    }
}

} // namespace kv
