// The defect list view's data: a virtual table whose row texts are built from
// the records only when the view asks for them, so a list of any length costs
// only the rows on screen.
#pragma once

#include "model/defects.h"

#include <QAbstractTableModel>

#include <functional>

namespace kv {

class DefectModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // inspectionDate gives the act's date at the moment of asking (for "немедленно").
    DefectModel(const Session &session, std::function<Day()> inspectionDate, QObject *parent);

    // Tells, for a record, which stored act it repeats (a tool tip), or
    // nothing; unset, no row is marked.
    using RepeatLookup = std::function<QString(const DefectRecord &)>;
    void setRepeatLookup(RepeatLookup lookup);

    // The view shows as many rows as it was last told; the list may be longer meanwhile.
    void setRowCount(int rows);
    // The act's inspection date now (the due dates read "немедленно" on it).
    Day inspectionDate() const { return m_inspectionDate(); }
    void repaint();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const Session &m_session;
    std::function<Day()> m_inspectionDate;
    int m_rows = 0;
    RepeatLookup m_repeat;
};

} // namespace kv
