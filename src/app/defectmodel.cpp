#include "defectmodel.h"

#include "dispatch/listtext.h"
#include "entry/catalogue.h"

namespace kv {

namespace {
struct Column {
    const char16_t *caption;
    Qt::Alignment align;
};
const Column kColumns[] = {
    {u"№", Qt::AlignLeft},
    {u"Станция / Перегон", Qt::AlignHCenter},
    {u"Выявленные недостатки", Qt::AlignLeft},
    {u"Срок устранения", Qt::AlignHCenter},
    {u"Ответственный", Qt::AlignHCenter},
    {u"Дата устранения", Qt::AlignHCenter},
};
} // namespace

DefectModel::DefectModel(const Session &session, std::function<Day()> inspectionDate, QObject *parent)
    : QAbstractTableModel(parent), m_session(session), m_inspectionDate(std::move(inspectionDate))
{
}

void DefectModel::setRowCount(int rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

void DefectModel::repaint()
{
    if (m_rows > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1));
}

int DefectModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows; }

int DefectModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 6; }

QString DefectModel::cellText(const DefectRecord &r, int row, int column, Day inspectionDate)
{
    switch (column) {
    case 0: return QString::number(row + 1);
    case 1: return r.Station;
    case 2: return DefectText(r);
    case 3: return DueText(r, inspectionDate);
    case 4: return ResponsibleText(r);
    default: return DoneText(r);
    }
}

QVariant DefectModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    // A row beyond the records (the list shrank since the count was set) stays blank.
    if (!index.isValid() || row < 0 || std::size_t(row) >= m_session.Defects.size())
        return {};
    // The whole sentence also as a tool tip: long sentences do not fit the column.
    if (role == Qt::DisplayRole || (role == Qt::ToolTipRole && index.column() == 2))
        return cellText(m_session.Defects[std::size_t(row)], row, index.column(), m_inspectionDate());
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(kColumns[index.column()].align | Qt::AlignVCenter);
    return {};
}

QVariant DefectModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= 6)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromUtf16(kColumns[section].caption);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(kColumns[section].align | Qt::AlignVCenter);
    return {};
}

} // namespace kv
