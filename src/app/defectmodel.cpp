#include "defectmodel.h"

#include <QColor>

#include "texts/rowtexts.h"

namespace kv {

namespace {
const Qt::Alignment kAlign[RowColumnCount] = {Qt::AlignLeft,     Qt::AlignHCenter, Qt::AlignLeft,
                                               Qt::AlignHCenter, Qt::AlignHCenter, Qt::AlignHCenter};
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
        Q_EMIT dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1));
}

int DefectModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows; }

int DefectModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : RowColumnCount; }

QVariant DefectModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    // A row beyond the records (the list shrank since the count was set) stays blank.
    if (!index.isValid() || row < 0 || std::size_t(row) >= m_session.Defects.size())
        return {};
    // Cut cells show their whole text as a tool tip through the view's delegate.
    if (role == Qt::DisplayRole)
        return RowText(m_session.Defects[std::size_t(row)], row + 1, m_inspectionDate(), index.column());
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(kAlign[index.column()] | Qt::AlignVCenter);
    // A defect found before at the same place is marked, and says where.
    if ((role == Qt::ToolTipRole || role == Qt::BackgroundRole) && m_repeat) {
        const QString earlier = m_repeat(m_session.Defects[std::size_t(row)]);
        if (earlier.isEmpty())
            return {};
        if (role == Qt::ToolTipRole)
            return earlier;
        return QColor(255, 236, 179);
    }
    return {};
}

void DefectModel::setRepeatLookup(RepeatLookup lookup)
{
    m_repeat = std::move(lookup);
    repaint();
}

QVariant DefectModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= RowColumnCount)
        return {};
    if (role == Qt::DisplayRole) {
        // The narrow columns' headings in two lines, so that they are never cut
        // and leave the sentence its room.
        QString caption = RowCaptions()[std::size_t(section)];
        if (section != RowSentence)
            if (const qsizetype blank = caption.lastIndexOf(u' '); blank > 0)
                caption[blank] = u'\n';
        return caption;
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(kAlign[section] | Qt::AlignVCenter);
    return {};
}

} // namespace kv
