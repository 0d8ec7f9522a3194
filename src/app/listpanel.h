// The defect list's panel (Panel1): the table of rows over the checklists,
// the current row's whole sentence below it, its context menu, and the
// commands given on the list (order, remove, due today, clear a mark).
#pragma once

#include "dispatch/defectlist.h"
#include "form/formtable.h"
#include "model/defects.h"

#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QTableView;

namespace kv {

class Controls;
class DefectModel;
class LiveSession;

class ListPanel : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        // Runs a rule as the window runs one (an error it raises is shown).
        std::function<void(const std::function<void()> &)> run;
        // Gives a command of the command table (its context menu's items).
        std::function<void(Command)> command;
    };
    // Follows the session: its rows are the session's list, whatever changed it.
    ListPanel(LiveSession &live, DefectModel *model, QWidget *client, Hooks hooks);
    // Panel1, ListView1, ListDetail1 and the menu items UDal_L1 and Snyat_Otm.
    void addTo(Controls &controls);

    QTableView *view() const { return m_view; }

    // Shown again after the list changed: as many rows as it holds (the
    // selection kept while the count stays), the columns fitted to them, the
    // header's arrow where the order still holds.
    void refresh();
    // A click on a column's header orders the act by it.
    void ListView1ColumnClick(int column);
    // A click on the table with no row selected selects the last.
    void ListView1Click();
    // "Удалить" (and Delete) on the selected row, where the menu item allows it.
    void UDal_L1Click();
    // A double click in the dispatcher's list: the row due today.
    void ListView1DblClick();
    // «Снять отметку о выполнении» on the current row.
    void Snyat_OtmClick();
    // The list has just been shown: it takes the focus with a row selected,
    // the one selected before while it is still there, else the first.
    void shown(bool first);
    void selectRow(int index);
    // The current row, or -1.
    int currentRow() const;
    // The selected row, or -1.
    int selectedRow() const;
    bool cellFits(int row, int column) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitColumns();
    void showDetail();
    void showSortIndicator();

    LiveSession &m_live;
    const Session &m_session;
    Hooks m_hooks;
    ShownOrder m_order;
    // The row to select once the list is shown again (after a deletion).
    int m_selectAfter = -1;
    DefectModel *m_model;
    QTableView *m_view;
    QLabel *m_detail;
    QAction *m_remove;
    QAction *m_clearMark;
};

} // namespace kv
