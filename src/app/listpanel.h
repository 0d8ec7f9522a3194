// The defect list's panel (Panel1): the table of rows over the checklists,
// the current row's whole sentence below it, and its context menu.
#pragma once

#include "dispatch/defectlist.h"
#include "model/defects.h"

#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QTableView;

namespace kv {

class Controls;
class DefectModel;

class ListPanel : public QWidget {
    Q_OBJECT
public:
    ListPanel(Session &session, DefectModel *model, QWidget *client);
    // Panel1, ListView1, ListDetail1 and the menu items UDal_L1 and Snyat_Otm.
    void addTo(Controls &controls);

    QTableView *view() const { return m_view; }
    QLabel *detail() const { return m_detail; }
    // Whether the completion mark of a row may be cleared (asked as the menu opens).
    void setCanClearMark(std::function<bool(int)> canClear) { m_canClear = std::move(canClear); }

    // Shown again after the act changed: as many rows as it holds, the
    // columns fitted to them, the header's arrow where the order still holds.
    void refresh();
    // Another act is shown: no column's order holds.
    void resetOrder() { m_order = {}; }
    // A click on a column's header orders the act by it.
    void ListView1ColumnClick(int column);
    // A click on the table with no row selected selects the last.
    void ListView1Click();
    void selectRow(int index);
    // The current row, or -1.
    int currentRow() const;
    // The selected row, or -1.
    int selectedRow() const;
    bool cellFits(int row, int column) const;

signals:
    void doubleClicked();
    void removeChosen();
    void clearMarkChosen();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitColumns();
    void showDetail();
    void showSortIndicator();

    Session &m_session;
    ShownOrder m_order;
    DefectModel *m_model;
    QTableView *m_view;
    QLabel *m_detail;
    QAction *m_remove;
    QAction *m_clearMark;
    std::function<bool(int)> m_canClear;
};

} // namespace kv
