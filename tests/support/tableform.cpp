/*
 * Implements the form without widgets. The constructor turns each row of the control table and the
 * command table into an Entry in m_entries, and m_index maps each name to that entry's position.
 * Every Form call goes through at(), which looks the name up, throws through Refuse for an unknown
 * name and records a known one in m_used. The call then checks the entry's kind (TakesText,
 * IsCombo, HasCaption, IsTick) before reading or changing it. Setters that stand for user actions
 * then call onClick or onTextChanged. Notices, statuses, beeps and questions are appended to
 * public lists, and each question takes its answer from the front of its own queue.
 */
#include "tableform.h"

#include "model/text.h"

#include <QLatin1String>

#include <algorithm>
#include <stdexcept>

namespace kv {

namespace {

// Never returns: every refused call ends in a std::runtime_error whose message holds both the name
// and the operation, so a failing test shows which call and which control were at fault.
[[noreturn]] void Refuse(QStringView name, const char *what)
{
    // The operation is a plain C string literal from the callers, so QLatin1String is enough for
    // it, while the name may hold any Unicode text.
    throw std::runtime_error(QStringLiteral("Нет элемента %1 (%2)").arg(name, QLatin1String(what)).toStdString());
}

// A date edit shows "99.99.9999" with blanks where no digit is; a text set
// fills the places as the window's masked field does: digits in order, a dot
// skipping to the next part ("5.3.2012" shows "5 .3 .2012").
QString MaskDate(const QString &typed)
{
    // Only the positions of the dots in this mask matter: digits fill any other place, and the
    // blanks below are laid out to the same length.
    static const QString mask = QStringLiteral("99.99.9999");
    // Each place of the mask as an empty field shows it. Padding copies slices of this string, so
    // shown text and mask always stay the same length.
    const QString blank = QStringLiteral("  .  .    ");
    QString shown;
    // The next mask position to fill; it always equals shown.size(), which is why the final
    // padding can slice blank from shown.size().
    qsizetype at = 0;
    for (qsizetype i = 0; i < typed.size() && at < mask.size(); ++i) {
        const QChar c = typed[i];
        // At a mask dot the dot is written before the character is looked at. A typed dot there is
        // used up by it: "07.03.2011" fills straight through, and "07032011" gets its dots
        // inserted.
        if (mask[at] == u'.') {
            shown += u'.';
            ++at;
            if (c == u'.')
                continue;
        }
        if (at >= mask.size())
            break;
        // Other characters, such as spaces, are skipped without using up a position, so "7
        // .03.2011" starts as "7" and then the dot pads the day.
        if (c.isDigit()) {
            shown += c;
            ++at;
            continue;
        }
        // A dot ends the part typed so far: blanks up to the next dot.
        if (c == u'.') {
            // Past the last dot (in the year) no dot follows, so a further typed dot is ignored.
            // Example "5.3.2012": at 1, the next dot is at 2, so " ." is added and at becomes 3.
            const qsizetype dot = mask.indexOf(u'.', at);
            if (dot >= 0) {
                shown += blank.mid(at, dot - at + 1);
                at = dot + 1;
            }
        }
    }
    // Pads the unfilled end with blanks: "07.03" becomes "07.03.    ".
    shown += blank.mid(shown.size());
    // A mask with no digit at all counts as empty, so a cleared date edit reads back "" and not a
    // row of blanks and dots.
    for (QChar c : shown)
        if (c.isDigit())
            return shown;
    return {};
}

} // namespace

TableForm::TableForm()
{
    // Controls come first and commands second, each in its table's order. QHash::insert replaces
    // on a repeated name, so the later entry is the one every lookup finds.
    for (const ControlSpec &c : FormControls()) {
        Entry e;
        e.name = QString::fromLatin1(c.name);
        e.control = c.kind;
        e.parent = c.parent ? QString::fromLatin1(c.parent) : QString();
        const QString caption = QString::fromUtf8(c.caption ? c.caption : "");
        // A spin edit's caption is its starting value; text that is no number gives 0, and no
        // clamp is applied here as it is in setSpinValue.
        if (c.kind == ControlKind::SpinEdit)
            e.spin = caption.toInt();
        else if (TakesText(e))
            e.text = c.kind == ControlKind::DateEdit ? MaskDate(caption) : caption;
        else
            e.caption = caption;
        for (const QString &item : Items(c)) {
            // A sorted box keeps its items in order from the start.
            if (c.kind == ControlKind::SortedComboBox) {
                // Inserts before the first item that sorts after the new one, so equal items keep
                // their table order, the same rule addItem keeps later.
                auto pos = std::find_if(e.items.begin(), e.items.end(),
                                        [&](const QString &have) { return CompareUpperCp1251(have, item) > 0; });
                e.items.insert(pos, item);
            } else {
                e.items << item;
            }
        }
        e.ticked = c.flags & Ticked;
        e.enabled = !(c.flags & Disabled);
        e.visible = !(c.flags & Hidden);
        // The position is taken before the append, so it is the new entry's index.
        m_index.insert(e.name, m_entries.size());
        m_entries << e;
    }
    for (const CommandSpec &c : FormCommands()) {
        Entry e;
        e.name = QString::fromLatin1(c.name);
        e.isCommand = true;
        e.command = c.kind;
        e.parent = c.parent ? QString::fromLatin1(c.parent) : QString();
        e.caption = QString::fromUtf8(c.caption);
        e.enabled = !(c.flags & Disabled);
        e.visible = !(c.flags & Hidden);
        m_index.insert(e.name, m_entries.size());
        m_entries << e;
    }
}

// Asks the tables directly without touching m_entries or m_used, which is why it can be static and
// leaves namesUsed() unchanged.
bool TableForm::Knows(QStringView name) { return FindControl(name) || FindCommand(name); }

TableForm::Entry &TableForm::at(QStringView name, const char *what)
{
    // Delegates to the const lookup so the throw and the recording of used names live in one
    // place; the const_cast is sound because *this is not const here.
    return const_cast<Entry &>(std::as_const(*this).at(name, what));
}

const TableForm::Entry &TableForm::at(QStringView name, const char *what) const
{
    // The lookup needs an owning QString because m_index is keyed by QString.
    const auto found = m_index.constFind(name.toString());
    if (found == m_index.cend())
        Refuse(name, what);
    // The stored key is recorded before any kind check. A name whose call is then refused for the
    // wrong kind still counts as used, while an unknown name never does.
    m_used.insert(found.key());
    return m_entries[*found];
}

bool TableForm::TakesText(const Entry &e)
{
    // Commands never take text; neither does a spin edit, whose text() is answered from its number
    // instead.
    return !e.isCommand
        && (e.control == ControlKind::Edit || IsCombo(e) || e.control == ControlKind::DateEdit);
}

bool TableForm::IsCombo(const Entry &e)
{
    return !e.isCommand && (e.control == ControlKind::ComboBox || e.control == ControlKind::SortedComboBox);
}

bool TableForm::HasCaption(const Entry &e)
{
    // Only buttons and panels among the commands carry a caption; menus and menu items do not.
    if (e.isCommand)
        return e.command == CommandKind::Button || e.command == CommandKind::Panel;
    return e.control == ControlKind::Label || e.control == ControlKind::CheckBox
        || e.control == ControlKind::RadioBox || e.control == ControlKind::GroupBox;
}

bool TableForm::IsTick(const Entry &e)
{
    // A button counts as a tick only so that setTicked can stand for a press; nothing sets a
    // button's ticked, so ticked() on it stays false.
    if (e.isCommand)
        return e.command == CommandKind::Button;
    return e.control == ControlKind::CheckBox || e.control == ControlKind::RadioBox;
}

QString TableForm::caption(QStringView name) const
{
    const Entry &e = at(name, "caption");
    if (!HasCaption(e))
        Refuse(name, "caption");
    return e.caption;
}

void TableForm::setCaption(QStringView name, const QString &caption)
{
    Entry &e = at(name, "setCaption");
    if (!HasCaption(e))
        Refuse(name, "setCaption");
    e.caption = caption;
}

QString TableForm::text(QStringView name) const
{
    const Entry &e = at(name, "text");
    // A spin edit's text is its value in decimal, while setText on it is refused, so text can be
    // read but not written.
    if (!e.isCommand && e.control == ControlKind::SpinEdit)
        return QString::number(e.spin);
    if (!TakesText(e))
        Refuse(name, "text");
    return e.text;
}

void TableForm::setText(QStringView name, const QString &text)
{
    Entry &e = at(name, "setText");
    if (!TakesText(e))
        Refuse(name, "setText");
    // A date edit is masked and raises no change event, and it is stored even when unchanged.
    if (e.control == ControlKind::DateEdit) {
        e.text = MaskDate(text);
        return;
    }
    // A combo box's different text raises its change event, the same text nothing.
    if (e.text == text)
        return;
    e.text = text;
    // A plain edit stores the new text silently; only combo boxes call onTextChanged, and only
    // when one is set.
    if (IsCombo(e) && onTextChanged)
        onTextChanged(name);
}

bool TableForm::ticked(QStringView name) const
{
    const Entry &e = at(name, "ticked");
    if (!IsTick(e))
        Refuse(name, "ticked");
    return e.ticked;
}

void TableForm::setTicked(QStringView name, bool on)
{
    Entry &e = at(name, "setTicked");
    if (!IsTick(e))
        Refuse(name, "setTicked");
    if (!e.isCommand && e.control == ControlKind::RadioBox) {
        // Clearing a radio box runs no click and touches no other box.
        if (!on) {
            e.ticked = false;
            return;
        }
        // Ticking a radio box that is already ticked runs no click, unlike a check box, which runs
        // it on every call.
        if (e.ticked)
            return;
        // The others of its group clear, and run nothing.
        for (Entry &other : m_entries)
            if (!other.isCommand && other.control == ControlKind::RadioBox && other.parent == e.parent)
                other.ticked = false;
        e.ticked = true;
    } else if (!e.isCommand) {
        // A check box takes the value as given; a button changes no state and only reaches the
        // click below.
        e.ticked = on;
    }
    if (onClick)
        onClick(name);
}

bool TableForm::enabled(QStringView name) const { return at(name, "enabled").enabled; }

void TableForm::setEnabled(QStringView name, bool on) { at(name, "setEnabled").enabled = on; }

bool TableForm::visible(QStringView name) const { return at(name, "visible").visible; }

void TableForm::setVisible(QStringView name, bool on) { at(name, "setVisible").visible = on; }

void TableForm::setFocus(QStringView name)
{
    const Entry &e = at(name, "setFocus");
    // Menus and menu items cannot take the focus; every other entry can, whether it is enabled or
    // visible.
    if (e.isCommand && (e.command == CommandKind::Menu || e.command == CommandKind::MenuItem))
        Refuse(name, "setFocus");
    m_focus = e.name;
    // An edit given the focus has its text selected, as Tab selects it.
    m_selStart = 0;
    // Example: an edit holding "Лида" leaves selection 0,4; a combo box or button leaves 0,0.
    m_selLength = e.isCommand || e.control != ControlKind::Edit ? 0 : int(e.text.size());
}

void TableForm::selectText(QStringView name, int start, int length)
{
    const Entry &e = at(name, "selectText");
    // Only plain edits have a selection; start and length are stored as given, with no check
    // against the text's length.
    if (e.isCommand || e.control != ControlKind::Edit)
        Refuse(name, "selectText");
    m_focus = e.name;
    m_selStart = start;
    m_selLength = length;
}

int TableForm::itemCount(QStringView name) const
{
    const Entry &e = at(name, "itemCount");
    if (!IsCombo(e))
        Refuse(name, "itemCount");
    return int(e.items.size());
}

QString TableForm::item(QStringView name, int index) const
{
    const Entry &e = at(name, "item");
    if (!IsCombo(e))
        Refuse(name, "item");
    // QList::value gives an empty string for an index out of range, so item() never throws on a
    // bad index, only on a wrong kind.
    return e.items.value(index);
}

void TableForm::addItem(QStringView name, const QString &text)
{
    Entry &e = at(name, "addItem");
    if (!IsCombo(e))
        Refuse(name, "addItem");
    // An unsorted box appends at the end.
    qsizetype pos = e.items.size();
    if (e.control == ControlKind::SortedComboBox) {
        pos = 0;
        // Steps past every item that sorts before the new text or equal to it, so a duplicate goes
        // after its equals: adding "Б" to "А","В" gives position 1.
        while (pos < e.items.size() && CompareUpperCp1251(e.items[pos], text) <= 0)
            ++pos;
    }
    e.items.insert(pos, text);
}

void TableForm::clearItems(QStringView name)
{
    Entry &e = at(name, "clearItems");
    if (!IsCombo(e))
        Refuse(name, "clearItems");
    e.items.clear();
}

int TableForm::spinValue(QStringView name) const
{
    const Entry &e = at(name, "spinValue");
    if (e.isCommand || e.control != ControlKind::SpinEdit)
        Refuse(name, "spinValue");
    return e.spin;
}

void TableForm::setSpinValue(QStringView name, int value)
{
    Entry &e = at(name, "setSpinValue");
    if (e.isCommand || e.control != ControlKind::SpinEdit)
        Refuse(name, "setSpinValue");
    // The spin edit's range.
    e.spin = std::clamp(value, 0, 999);
}

void TableForm::showNotice(const QString &text, bool warning) { notices << Notice{text, warning}; }

void TableForm::beep() { ++beeps; }

void TableForm::showStatus(const QString &text) { statuses << text; }

namespace {

template <class T>
T Next(std::deque<T> &answers, const char *question)
{
    // An empty queue means the rules asked something the test did not expect; the throw stops the
    // rule there.
    if (answers.empty())
        throw std::runtime_error(std::string("Нет ответа на вопрос ") + question);
    // The answer is copied out before pop_front removes it from the queue.
    T answer = answers.front();
    answers.pop_front();
    return answer;
}

} // namespace

SaveAnswer TableForm::askSaveFirst()
{
    // The question is recorded before the answer is taken, so even a question that throws for want
    // of an answer appears in questions.
    questions << QStringLiteral("askSaveFirst");
    return Next(saveFirstAnswers, "askSaveFirst");
}

ExistingActAnswer TableForm::askExistingAct(const QString &fileName, const QString &headerNote)
{
    // The file name and note are joined with '|' so a test can compare a single string, for
    // example "askExistingAct ПД-1.cod|note".
    questions << QStringLiteral("askExistingAct ") + fileName + u'|' + headerNote;
    return Next(existingActAnswers, "askExistingAct");
}

SaveConflictAnswer TableForm::askSaveConflict(const QString &fileName, bool gone)
{
    // " gone" is added only when gone is true, so a plain conflict reads "askSaveConflict
    // ПД-1.cod".
    questions << QStringLiteral("askSaveConflict ") + fileName + (gone ? QStringLiteral(" gone") : QString());
    return Next(saveConflictAnswers, "askSaveConflict");
}

bool TableForm::askTakeOverLock(const QString &fileName, const QString &holder)
{
    questions << QStringLiteral("askTakeOverLock ") + fileName + u'|' + holder;
    return Next(takeOverLockAnswers, "askTakeOverLock");
}

QStringList TableForm::noticeTexts() const
{
    QStringList out;
    // Texts come out in the order the notices were shown; the warning flag is dropped.
    for (const Notice &n : notices)
        out << n.text;
    return out;
}

} // namespace kv
