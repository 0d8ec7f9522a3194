/*
 * Implements the entry form's reactions on any Form. Click rules set enabled flags from ticks, and
 * close-up rules fill related boxes from the session's learned lists. ResetEntryForm unticks
 * through setTicked so the same click rules undo what they enabled. The deadline table pairs the
 * items of one '|'-separated text with a day array by index and is built once on first use.
 */
#include "entryrules.h"

#include "entry/filecommands.h"
#include "form/formtable.h"
#include "model/text.h"

#include <algorithm>
#include <initializer_list>

namespace kv {

namespace {

void SetAllEnabled(Form &form, std::initializer_list<QStringView> names, bool on)
{
    for (QStringView name : names)
        form.setEnabled(name, on);
}

// True when the control lies, at any depth, inside one of the two checklists.
bool InChecklist(const ControlSpec &ctl)
{
    for (const char *parent = ctl.parent; parent;) {
        const QLatin1String p(parent);
        if (p == QLatin1String("GroupBox_Str") || p == QLatin1String("GroupBox_Put"))
            return true;
        // A parent that is not in the control table ends the walk, and the control counts as
        // outside both checklists.
        const ControlSpec *up = FindControl(QString(p));
        parent = up ? up->parent : nullptr;
    }
    return false;
}

// Every check box of both checklists, in table order; taken from the form
// table so that a box added there is reset too.
const QStringList &ChecklistCheckBoxes()
{
    // Built on the first call and kept for the program's life.
    static const QStringList names = [] {
        QStringList out;
        for (const ControlSpec &ctl : FormControls())
            if (ctl.kind == ControlKind::CheckBox && InChecklist(ctl))
                out.append(QString::fromLatin1(ctl.name));
        return out;
    }();
    return names;
}

} // namespace

bool IsSwitchPlace(const QString &text)
{
    // A text shorter than three characters cannot hold the prefix.
    if (text.size() < 3)
        return false;
    // Only the first letter may be either case: "Стр.12" and "стр.12" pass, "СТР.12" does not.
    if ((text.at(0) != u'С' && text.at(0) != u'с') || text.at(1) != u'т' || text.at(2) != u'р')
        return false;
    // "Стр.12" is a switch place, while "Стр 12", "Стр.1-3" and "Стр.1/3" are not.
    return std::none_of(text.cbegin(), text.cend(),
                        [](QChar c) { return c == u'/' || c == u'\\' || c == u'-' || c == u' '; });
}

bool NextPlaceIsSwitch(const Session &s)
{
    // Only in act mode, and only once the act holds at least one defect.
    if (s.State.ProgramMode != ActMode || s.Defects.empty())
        return false;
    const QString &place = s.Defects.back().Place;
    const qsizetype bracket = place.indexOf(QStringLiteral(" ("));
    // The bracketed tail is cut first because its leading blank would fail the test: "Стр.5 (12
    // км)" is checked as "Стр.5".
    return IsSwitchPlace(bracket < 0 ? place : place.left(bracket));
}

const std::vector<DeadlineChoice> &DeadlineChoices()
{
    static const std::vector<DeadlineChoice> choices = [] {
        const QStringList items = QString::fromUtf8(DeadlineItemsText).split(u'|');
        // Item i of the text takes DeadlineItemDays[i]; the counts must match, and the assert
        // checks this only in debug builds.
        Q_ASSERT(std::size_t(items.size()) == std::size(DeadlineItemDays));
        std::vector<DeadlineChoice> out;
        for (qsizetype i = 0; i < items.size(); ++i)
            out.push_back({items[i], DeadlineItemDays[i]});
        return out;
    }();
    return choices;
}

int DeadlineDays(const QString &item)
{
    // The first item with that exact text wins.
    for (const DeadlineChoice &c : DeadlineChoices())
        if (c.Item == item)
            return c.Days;
    return 7;
}

QString DeadlineItemForDays(int days)
{
    // The first item with that count wins, so a later item with the same count is never returned.
    for (const DeadlineChoice &c : DeadlineChoices())
        if (c.Days == days)
            return c.Item;
    return {};
}

void ChooseChecklist(Form &form)
{
    const bool isSwitch = IsSwitchPlace(form.text(u"Edit1"));
    // Hide first so that the two checklists are never shown together.
    form.setVisible(isSwitch ? u"GroupBox_Put" : u"GroupBox_Str", false);
    // Example: the reset text "Стр." is a switch place, so GroupBox_Put is hidden and GroupBox_Str
    // is shown.
    form.setVisible(isSwitch ? u"GroupBox_Str" : u"GroupBox_Put", true);
}

void CheckBox134Click(Form &form)
{
    form.setEnabled(u"CheckBox133", form.ticked(u"CheckBox134") || form.ticked(u"CheckBox135"));
}

void CheckBox73Click(Form &form) { form.setEnabled(u"ComboBox71", form.ticked(u"CheckBox73")); }

void CheckBox76Click(Form &form)
{
    const bool on = form.ticked(u"CheckBox76");
    form.setEnabled(u"CheckBox78", on);
    form.setEnabled(u"CheckBox79", on);
}

void CheckBox78Click(Form &form)
{
    form.setEnabled(u"Label72", form.ticked(u"CheckBox78") || form.ticked(u"CheckBox79"));
}

void RadioBox71Click(Form &form) { form.setEnabled(u"Label73", form.ticked(u"RadioBox71")); }

// Label73 is set by both radio rules, each reading only its own box, so the rule run last decides.
void RadioBox72Click(Form &form) { form.setEnabled(u"Label73", !form.ticked(u"RadioBox72")); }

void CheckBox311Click(Form &form) { form.setEnabled(u"Edit311", form.ticked(u"CheckBox311")); }

void OnClick(Form &form, QStringView control)
{
    // Several boxes share one rule, and names without a rule do nothing.
    if (control == u"CheckBox134" || control == u"CheckBox135")
        CheckBox134Click(form);
    else if (control == u"CheckBox73")
        CheckBox73Click(form);
    else if (control == u"CheckBox76")
        CheckBox76Click(form);
    else if (control == u"CheckBox78" || control == u"CheckBox79")
        CheckBox78Click(form);
    else if (control == u"RadioBox71")
        RadioBox71Click(form);
    else if (control == u"RadioBox72")
        RadioBox72Click(form);
    else if (control == u"CheckBox311")
        CheckBox311Click(form);
}

// In the look-ups below the box's text is read again for every entry: a rule
// may change the box in the middle of its walk (ComboBox2CloseUp through the
// section look-up), and the later entries are compared with what it shows now.

void ComboBox7CloseUp(Form &form, const Session &s)
{
    // Every member whose name matches the capitalised box text writes Edit7, so with duplicate
    // names the last member's title stays.
    for (const MemberEntry &m : s.Members)
        if (m.Name == CapitalizeFirstLetter(form.text(u"ComboBox7")))
            form.setText(u"Edit7", m.Title);
}

void ComboBox8CloseUp(Form &form, const Session &s)
{
    for (const MemberEntry &m : s.Members)
        if (m.Name == CapitalizeFirstLetter(form.text(u"ComboBox8")))
            form.setText(u"Edit8", m.Title);
}

void ComboBox2CloseUp(Form &form, const Session &s)
{
    // By index: the section look-up that setText may run reads the same list.
    for (std::size_t i = 0; i < s.Stations.size(); ++i) {
        const StationEntry &e = s.Stations[i];
        // For every matching station the master and section are written; the last match's values
        // remain.
        if (e.StationName == CapitalizeFirstLetter(form.text(u"ComboBox2"))) {
            form.setText(u"Edit6", e.MasterName);
            form.setText(u"ComboBoxNO", e.SectionNo);
        }
    }
}

void ComboBoxNOCloseUp(Form &form, const Session &s)
{
    // The station list is rebuilt from the stations of the typed section. The last match's name
    // and master stay in the boxes. When no station matches, the list is left empty and Edit6 and
    // the box text keep their old values.
    form.clearItems(u"ComboBox2");
    for (const StationEntry &e : s.Stations) {
        if (e.SectionNo == form.text(u"ComboBoxNO")) {
            form.addItem(u"ComboBox2", e.StationName);
            form.setText(u"Edit6", e.MasterName);
            form.setText(u"ComboBox2", e.StationName);
        }
    }
}

void ComboBox_DopCloseUp(Form &form, const Session &s)
{
    for (const ExtraDefectEntry &e : s.ExtraDefects) {
        if (e.Text == CapitalizeFirstLetter(form.text(u"ComboBox_Dop"))) {
            const QString item = DeadlineItemForDays(e.Days);
            // A remembered deadline whose day count has no item leaves ComboBox_DD as it was.
            if (!item.isEmpty())
                form.setText(u"ComboBox_DD", item);
        }
    }
}

void OnCloseUp(Form &form, Session &s, QStringView control)
{
    if (control == u"ComboBox7" || control == u"ComboBox71" || control == u"ComboBox341")
        ComboBox7CloseUp(form, s);
    else if (control == u"ComboBox8")
        ComboBox8CloseUp(form, s);
    else if (control == u"ComboBox2")
        ComboBox2CloseUp(form, s);
    else if (control == u"ComboBoxNO")
        ComboBoxNOCloseUp(form, s);
    else if (control == u"ComboBox_Dop")
        ComboBox_DopCloseUp(form, s);
}

void OnTextChanged(Form &form, Session &s, QStringView control)
{
    if (control == u"ComboBoxNO")
        ComboBoxNOCloseUp(form, s);
}

void MenuItem1Click(Form &form, Session &s)
{
    const QString t = CapitalizeFirstLetter(form.text(u"ComboBox_Dop"));
    // Every entry with that text is removed. Modified is set even when nothing was removed.
    std::erase_if(s.ExtraDefects, [&](const ExtraDefectEntry &e) { return e.Text == t; });
    // The list is refilled from what remains, in the session's order.
    form.clearItems(u"ComboBox_Dop");
    for (const ExtraDefectEntry &e : s.ExtraDefects)
        form.addItem(u"ComboBox_Dop", e.Text);
    form.setText(u"ComboBox_Dop", QString());
    s.State.Modified = true;
    // A setting, not part of the act: kept at once, as a chosen look is. Left
    // for the next save, it was lost whenever no act followed.
    if (const Result kept = WriteSettings(form, s); !kept)
        form.showNotice(kept.message(), true);
}

void ResetEntryForm(Form &form, bool focus)
{
    // Through setTicked, so the click rules put the dependent controls back too.
    for (const QString &name : ChecklistCheckBoxes())
        form.setTicked(name, false);
    // Ticked last, after every checklist box is cleared, so its rule sets Label73 back.
    form.setTicked(u"RadioBox71", true);

    for (QStringView name : {u"ComboBox141", u"Edit231", u"Edit232", u"Edit233", u"Edit234", u"Edit235",
                             u"Edit236", u"Edit237", u"Edit238", u"Edit239", u"Edit2310", u"Edit12", u"Edit13",
                             u"ComboBox341", u"ComboBox_Dop", u"ComboBox_DD", u"ComboBox4", u"ComboBox41"})
        form.setText(name, QString());

    form.setText(u"Edit1", QStringLiteral("Стр."));
    form.setText(u"Edit311", QStringLiteral("1"));
    // The second item is chosen only when the list has at least two; otherwise the box keeps its
    // text.
    if (form.itemCount(u"ComboBox17") > 1)
        form.setText(u"ComboBox17", form.item(u"ComboBox17", 1));
    // Focus moves only when the caller asks for it.
    if (focus)
        form.setFocus(u"Edit1");
}

void EnableActHeader(Form &form, bool on)
{
    SetAllEnabled(form, {u"Label1", u"DateEdit1", u"Label3", u"ComboBoxNO", u"Label2", u"ComboBox2", u"Label6", u"Edit6"},
                  on);
}

void EnableCommission(Form &form, bool on)
{
    SetAllEnabled(form, {u"Label4", u"Edit4", u"Edit5", u"ComboBox7", u"Edit7", u"ComboBox8", u"Edit8"}, on);
}

void EnablePlace(Form &form, bool on)
{
    SetAllEnabled(form,
                  {u"Label10", u"Edit1", u"Label18", u"SpinEdit1", u"Label15", u"ComboBox4", u"Label16", u"ComboBox17",
                   u"Label19", u"Label138", u"ComboBox41", u"Label161"},
                  on);
}

void EnableExtraDefect(Form &form, bool on)
{
    SetAllEnabled(form, {u"Label11", u"Label21", u"ComboBox_Dop", u"Label100", u"Label101", u"ComboBox_DD"}, on);
}

} // namespace kv
