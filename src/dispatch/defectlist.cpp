/*
 * Keeps the defect list's preview, deletion and sorting in step with the session state.
 * StartPreview and EndPreview switch the same seven commands and the Exitt caption through
 * SetPreviewCommands, and set PreviewShown, which PreviewCommand and ExitCommand read to choose
 * their path. SortByColumn flips or resets SortDescending in the session state before ColumnClick
 * copies it into ShownOrder, which ListShownAgain later clears.
 */
#include "defectlist.h"

#include "entry/entryrules.h"
#include "model/text.h"

#include <algorithm>

namespace kv {

namespace {

// The commands that act on the entry or the dispatcher panel rest while the
// list covers them.
void SetPreviewCommands(Form &form, bool on)
{
    for (const char16_t *name : {u"Na_Print", u"V_Word", u"Dalee", u"Dispr", u"Dalle", u"V_Wd", u"N_Prt"})
        form.setEnabled(name, on);
    form.setCaption(u"Exitt", on ? QStringLiteral("Выход") : QStringLiteral("Назад"));
}

} // namespace

bool StartPreview(Form &form, Session &s, bool *selectFirst)
{
    *selectFirst = false;
    if (s.Defects.empty()) {
        form.showNotice(QStringLiteral("Нет неисправностей."), true);
        return false;
    }
    SetPreviewCommands(form, false);
    for (const char16_t *name : {u"Label21", u"Label11", u"ComboBox_Dop", u"Label100", u"Label101", u"ComboBox_DD"})
        form.setEnabled(name, false);
    form.setVisible(u"Panel1", true);
    s.State.PreviewShown = true;
    EnablePlace(form, false);
    form.setVisible(u"GroupBox_Disp", false);
    *selectFirst = s.State.FirstPreview;
    // Cleared here, so only the first preview of the session asks for the first row to be
    // selected.
    s.State.FirstPreview = false;
    return true;
}

void EndPreview(Form &form, Session &s)
{
    SetPreviewCommands(form, true);
    form.setVisible(u"Panel1", false);
    s.State.PreviewShown = false;
    if (s.State.ProgramMode == ActMode) {
        EnableExtraDefect(form, true);
        EnablePlace(form, true);
        form.setFocus(u"Edit1");
    } else {
        form.setVisible(u"GroupBox_Disp", true);
        if (form.enabled(u"Edit155"))
            form.setFocus(u"Edit155");
    }
}

int DeleteDefect(Session &s, int index)
{
    if (index < 0 || std::size_t(index) >= s.Defects.size())
        return -1;
    const bool wasLast = std::size_t(index) == s.Defects.size() - 1;
    s.Defects.erase(s.Defects.begin() + index);
    // The file still holds the row: the close question and "Сохранить" must know.
    s.State.Modified = true;
    // Example: deleting index 4 of five rows removes the last, so 3 is returned; deleting index 0
    // of a single row returns 0 even though the list is now empty.
    return wasLast && index > 0 ? index - 1 : index;
}

bool SortByColumn(Session &s, int column)
{
    ProgramState &st = s.State;
    if (s.Defects.empty() || st.ActOpen)
        return false;
    // Clicking column 1 twice: the first click gives 0 (ascending), the second 1 - 0 = 1
    // (descending); a click on any other column resets it to 0.
    st.SortDescending = column == st.SortColumn ? std::uint8_t(1 - st.SortDescending) : std::uint8_t(0);
    st.SortColumn = std::uint8_t(column);
    if (st.SortColumn == 1) {
        const bool descending = st.SortDescending;
        // A stable sort keeps rows with equal stations in their previous order, so the earlier
        // order survives as the tie-break.
        std::stable_sort(s.Defects.begin(), s.Defects.end(), [descending](const DefectRecord &a, const DefectRecord &b) {
            const int c = CompareUpperCp1251(a.Station, b.Station);
            return descending ? c > 0 : c < 0;
        });
    }
    return true;
}

bool ColumnClick(Session &s, ShownOrder &shown, int column)
{
    if (!SortByColumn(s, column))
        return false;
    // Only the station column reorders; the others leave the order as it was.
    if (column == 1) {
        shown.Column = column;
        shown.Descending = s.State.SortDescending;
    }
    return true;
}

void ListShownAgain(const Session &s, ShownOrder &shown, int rowsShown)
{
    // Fewer rows shown than records means records were appended since; an empty list has no order
    // left to mark.
    if (rowsShown < int(s.Defects.size()) || s.Defects.empty())
        shown = {};
}

void ExitCommand(Form &form, Session &s, const std::function<bool()> &closeWindow)
{
    if (!s.State.PreviewShown) {
        const bool handled = s.State.ListHandled;
        if (!s.Defects.empty())
            s.State.ListHandled = true;
        if (!closeWindow())
            s.State.ListHandled = handled;
    }
    EndPreview(form, s);
}

PreviewOutcome PreviewCommand(Form &form, Session &s, bool *selectFirst)
{
    // A list emptied by deletions is left the same way.
    if (s.State.PreviewShown) {
        EndPreview(form, s);
        return PreviewOutcome::Ended;
    }
    return StartPreview(form, s, selectFirst) ? PreviewOutcome::Started : PreviewOutcome::Refused;
}

} // namespace kv
