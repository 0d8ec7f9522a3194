// Taking back the dispatcher's number entries of this run, and clearing one
// completion mark: a typo in the numbers must never leave marks, or an act
// moved into "Отработанные", that nothing can bring back.
#pragma once

#include "dispatch/dispatcher.h"
#include "form/form.h"
#include "model/defects.h"

#include <QDate>

#include <vector>

namespace kv {

// The number entries of this run that marked something, oldest first.
class EntryHistory {
public:
    void Push(NumberEntryStep step) { m_steps.push_back(std::move(step)); }
    bool Empty() const { return m_steps.empty(); }
    std::size_t Size() const { return m_steps.size(); }
    const NumberEntryStep &Last() const { return m_steps.back(); }
    void Pop() { m_steps.pop_back(); }

private:
    std::vector<NumberEntryStep> m_steps;
};

// Takes back the last entry: an archived act and its document come back from
// "Отработанные" first (MoveActOutOfArchive), the act is shown (the act shown
// until now is saved first, as opening one from the list does), and the marks
// the entry set are cleared where they are still as it set them. The status
// bar names the defects cleared. Returns whether the entry was taken back; a
// move back that fails is told and the entry stays to be tried again.
bool UndoLastEntry(Form &form, Session &s, const QDate &today, EntryHistory &history);

// «Снять отметку о выполнении»: the record becomes open again. Nothing for a
// record that is not done or for the merged list of an analysis. Returns
// whether the record changed.
bool ClearCompletionMark(Form &form, Session &s, int index, const QDate &today);
// Whether the row has a mark that ClearCompletionMark would clear (a done row
// of an act, never of the merged list): the context menu item follows it.
bool CanClearCompletionMark(const Session &s, int index);

// The commands as the window's buttons, menus and keys give them, without
// what only the window shows (its list, title and status bar); the tests run
// them on a form without widgets.

// "Далее" in either mode, nothing during the preview: in the act mode the
// ticked defects are added (DaleeClickAct); in the dispatcher mode the typed
// numbers are marked done (DispatcherDalee) and the step is kept for undo.
enum class DaleeOutcome { Nothing, Refused, Added, Dispatched };
DaleeOutcome DaleeCommand(Form &form, Session &s, const QDate &today, EntryHistory &entries);
// «Отменить последний ввод»: only in the dispatcher mode, outside the preview.
bool UndoCommand(Form &form, Session &s, const QDate &today, EntryHistory &entries);
// "Диспетчер" / "АКТ": the list is dropped, so what is not on disk is asked
// about first; false when the user kept it.
bool SwitchModeCommand(Form &form, Session &s, const QDate &today);

} // namespace kv
