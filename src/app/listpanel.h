// The defect list's panel (Panel1): the table of rows over the checklists,
// the current row's whole sentence below it, its context menu, and the
// commands given on the list (order, remove, due today, clear a mark).
#pragma once

#include "dispatch/defectlist.h"
#include "form/form.h"
#include "model/clock.h"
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
    struct Hooks {
        // Runs a command as the window runs one.
        std::function<void(const std::function<void()> &)> run;
        // A completion mark or due date changed what is stored (the dispatcher's list).
        std::function<void()> storedChanged;
        // The act on screen was edited (kept for recovery).
        std::function<void()> edited;
    };
    ListPanel(Form &form, Session &session, const Clock &clock, DefectModel *model, QWidget *client, Hooks hooks);
    // Panel1, ListView1, ListDetail1 and the menu items UDal_L1 and Snyat_Otm.
    void addTo(Controls &controls);

    QTableView *view() const { return m_view; }
    QLabel *detail() const { return m_detail; }

    // Shown again after the act changed: as many rows as it holds, the
    // columns fitted to them, the header's arrow where the order still holds.
    void refresh();
    // Another act is shown: no column's order holds.
    void resetOrder() { m_order = {}; }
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

    Form &m_form;
    Session &m_session;
    const Clock &m_clock;
    Hooks m_hooks;
    ShownOrder m_order;
    DefectModel *m_model;
    QTableView *m_view;
    QLabel *m_detail;
    QAction *m_remove;
    QAction *m_clearMark;
};

} // namespace kv
