#include "entrykeys.h"

#include "analysis/usage.h"
#include "app/defectfinder.h"
#include "entry/defectsearch.h"
#include "entry/entryrules.h"
#include "form/defectkinds.h"
#include "form/formtable.h"
#include "model/storage.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>

namespace kv {

namespace {

bool SameRow(QWidget *a, QWidget *b) { return std::abs(a->geometry().center().y() - b->geometry().center().y()) <= 6; }

// Reading order: row by row, each row left to right.
void SortByReading(QList<QWidget *> &widgets)
{
    std::stable_sort(widgets.begin(), widgets.end(), [](QWidget *a, QWidget *b) {
        if (!SameRow(a, b))
            return a->geometry().center().y() < b->geometry().center().y();
        return a->x() < b->x();
    });
}

bool IsStop(QWidget *w)
{
    const bool kind = qobject_cast<QAbstractButton *>(w) || qobject_cast<QComboBox *>(w)
                      || (qobject_cast<QLineEdit *>(w) && !qobject_cast<QComboBox *>(w->parentWidget()));
    return kind && w->isEnabled() && !w->isHidden() && (w->focusPolicy() & Qt::TabFocus);
}

QLineEdit *LineEditOf(QWidget *w)
{
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->lineEdit();
    return qobject_cast<QLineEdit *>(w);
}

// Whether the arrow leaves a text field or moves its cursor: it leaves at the
// edge of the text, or when the whole text is selected (as the field is entered).
bool ArrowLeavesText(QWidget *w, int key)
{
    QLineEdit *e = LineEditOf(w);
    if (!e || (key != Qt::Key_Left && key != Qt::Key_Right))
        return true;
    if (e->text().isEmpty() || (e->hasSelectedText() && e->selectedText() == e->text()))
        return true;
    return !e->hasSelectedText() && e->cursorPosition() == (key == Qt::Key_Left ? 0 : e->text().size());
}

// The letter keys by where they lie: a Russian layout gives its own letters
// (Alt+D is Alt+В there), and the keys are the same keys in either layout.
int LatinKey(int key)
{
    static const char16_t russian[] = u"ЙЦУКЕНГШЩЗФЫВАПРОЛДЯЧСМИТЬ";
    static const char latin[] = "QWERTYUIOPASDFGHJKLZXCVBNM";
    for (std::size_t i = 0; i + 1 < std::size(russian); ++i)
        if (key == int(russian[i]))
            return Qt::Key_A + (latin[i] - 'A');
    return key;
}

} // namespace

EntryKeys::EntryKeys(QWidget *window, Form &form, const Session &session, Hooks hooks)
    : QObject(window), m_window(window), m_form(form), m_session(session), m_hooks(std::move(hooks))
{
    m_finder = new DefectFinder(m_hooks.control(u"ClientArea"), m_form, m_session,
                                DefectFinder::Hooks{m_hooks.run, m_hooks.control});
    qApp->installEventFilter(this);
}

EntryKeys::~EntryKeys() = default;

QWidget *EntryKeys::visibleChecklist() const
{
    for (QStringView name : {u"GroupBox_Str", u"GroupBox_Put"})
        if (QWidget *w = m_hooks.control(name); w && !w->isHidden())
            return w;
    return nullptr;
}

QList<QWidget *> EntryKeys::groups() const
{
    QWidget *checklist = visibleChecklist();
    if (!checklist)
        return {};
    QList<QWidget *> out;
    for (QGroupBox *g : checklist->findChildren<QGroupBox *>(Qt::FindDirectChildrenOnly))
        if (!g->isHidden())
            out << g;
    std::stable_sort(out.begin(), out.end(), [](QWidget *a, QWidget *b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    if (!stops(checklist).isEmpty())
        out << checklist;
    return out;
}

QList<QWidget *> EntryKeys::stops(QWidget *group) const
{
    QList<QWidget *> out;
    for (QWidget *w : group->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (IsStop(w))
            out << w;
    SortByReading(out);
    return out;
}

QWidget *EntryKeys::formControl(QWidget *w) const
{
    for (; w && w != m_window; w = w->parentWidget())
        if (!w->objectName().isEmpty() && m_hooks.control(w->objectName()) == w)
            return w;
    return nullptr;
}

QWidget *EntryKeys::groupOf(QWidget *control) const
{
    QWidget *checklist = visibleChecklist();
    if (!control || !checklist || !checklist->isAncestorOf(control))
        return nullptr;
    return control->parentWidget();
}

void EntryKeys::focusControl(QWidget *control)
{
    if (!control)
        return;
    // As Tab enters a field: its whole text selected, so typing replaces it.
    control->setFocus(Qt::TabFocusReason);
    if (QLineEdit *e = LineEditOf(control))
        e->selectAll();
}

bool EntryKeys::actShown() const
{
    return m_session.State.ProgramMode == ActMode && !m_session.State.PreviewShown;
}

void EntryKeys::chooseChecklist()
{
    if (actShown())
        m_hooks.chooseChecklist();
}

void EntryKeys::atEnd(const QString &why)
{
    // The focus stays: said, with a beep, so that no key is lost unnoticed.
    QApplication::beep();
    m_hooks.say(why);
}

void EntryKeys::openFinder()
{
    chooseChecklist();
    QWidget *checklist = visibleChecklist();
    if (!checklist)
        return;
    // What the division writes most comes first: counted over its acts folder.
    if (!m_usage) {
        m_usage.emplace();
        if (const PathResult acts = GetActsFolder(); !acts.Fault)
            m_usage = LearnKindUsage(acts.Path);
        if (!m_usage->Kept)
            m_hooks.say(m_usage->Kept.message());
    }
    const LearnedUsage &usage = *m_usage;
    const Checklist list = checklist == m_hooks.control(u"GroupBox_Str") ? Checklist::Switch : Checklist::Track;
    std::vector<FinderEntry> entries = FinderEntries(m_form, m_session, list, usage.Usage.Count);
    QWidget *from = QApplication::focusWidget();
    // Tab leaves the finder for the sheet: where the cursor was on it, or its first box.
    QWidget *tabTo = formControl(from);
    if (!groupOf(tabTo)) {
        tabTo = nullptr;
        for (QWidget *g : groups())
            if (const QList<QWidget *> here = stops(g); !here.isEmpty() && !tabTo)
                tabTo = here.first();
    }
    m_finder->open(checklist, std::move(entries), from, tabTo);
}

bool EntryKeys::moveInGroup(QWidget *from, int key)
{
    QWidget *group = groupOf(from);
    const QList<QWidget *> here = stops(group);
    if (!here.contains(from))
        return false;
    QWidget *to = nullptr;
    if (key == Qt::Key_Down || key == Qt::Key_Up) {
        // Down and up keep the column: the nearest stop of the next row below or above.
        const bool down = key == Qt::Key_Down;
        QWidget *row = nullptr;
        for (QWidget *w : here) {
            const int dy = w->geometry().center().y() - from->geometry().center().y();
            if (SameRow(w, from) || (down ? dy < 0 : dy > 0))
                continue;
            if (!row || std::abs(dy) < std::abs(row->geometry().center().y() - from->geometry().center().y()))
                row = w;
        }
        for (QWidget *w : here)
            if (row && SameRow(w, row) && (!to || std::abs(w->x() - from->x()) < std::abs(to->x() - from->x())))
                to = w;
        if (!to) {
            // Past the group's end the next group goes on, as the sheet reads.
            const QList<QWidget *> all = groups();
            for (qsizetype g = all.indexOf(group) + (down ? 1 : -1); g >= 0 && g < all.size() && !to; g += down ? 1 : -1) {
                const QList<QWidget *> there = stops(all[g]);
                if (!there.isEmpty())
                    to = down ? there.first() : there.last();
            }
        }
        if (!to) {
            atEnd(down ? QStringLiteral("Это последняя отметка листа.")
                       : QStringLiteral("Это первая отметка листа; «Место» — Ctrl+Home."));
            return true;
        }
    } else {
        // The neighbouring column: the nearest control of the same row on that side.
        for (QWidget *w : here) {
            if (w == from || !SameRow(w, from))
                continue;
            const bool side = key == Qt::Key_Right ? w->x() > from->x() : w->x() < from->x();
            if (side && (!to || std::abs(w->x() - from->x()) < std::abs(to->x() - from->x())))
                to = w;
        }
        if (!to) {
            atEnd(key == Qt::Key_Right ? QStringLiteral("Правее в этой строке отметок нет.")
                                       : QStringLiteral("Левее в этой строке отметок нет."));
            return true;
        }
    }
    focusControl(to);
    return true;
}

void EntryKeys::jumpGroup(QWidget *from, bool forward)
{
    chooseChecklist();
    const QList<QWidget *> all = groups();
    qsizetype at = all.indexOf(groupOf(from));
    if (at < 0)
        at = forward ? -1 : all.size();
    for (qsizetype g = at + (forward ? 1 : -1); g >= 0 && g < all.size(); g += forward ? 1 : -1) {
        const QList<QWidget *> there = stops(all[g]);
        if (!there.isEmpty()) {
            focusControl(there.first());
            return;
        }
    }
    // Above the first group lies the place.
    if (!forward)
        focusControl(m_hooks.control(u"Edit1"));
    else
        atEnd(QStringLiteral("Это последняя группа листа."));
}

bool EntryKeys::guideKey(const QKeyEvent *key) const
{
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    const int k = LatinKey(key->key());
    if ((mods == Qt::ControlModifier && (k == Qt::Key_F || k == Qt::Key_Home || k == Qt::Key_Down || k == Qt::Key_Up))
        || (mods == Qt::AltModifier && (k == Qt::Key_D || k == Qt::Key_J))
        || (mods == (Qt::ControlModifier | Qt::ShiftModifier) && k == Qt::Key_Home))
        return true;
    // A key that is a command of the menus, except those a list answers itself.
    if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape || k == Qt::Key_Delete || k == Qt::Key_Tab
        || k == Qt::Key_Backtab || mods == Qt::NoModifier || mods == Qt::ShiftModifier) {
        if (!(key->key() >= Qt::Key_F1 && key->key() <= Qt::Key_F35))
            return false;
    }
    const QKeySequence pressed(QKeyCombination(mods, Qt::Key(k)));
    for (QAction *a : m_window->findChildren<QAction *>())
        for (const QKeySequence &s : a->shortcuts())
            if (s == pressed && a->isEnabled())
                return true;
    return false;
}

bool EntryKeys::popupKey(QWidget *popup, QKeyEvent *key)
{
    // The popup's owner: a suggestion list's field, a drop-down's box, the calendar's date.
    QWidget *owner = popup->focusProxy() ? popup->focusProxy() : popup->parentWidget();
    if (qobject_cast<QMenu *>(popup) || !owner || owner->window() != m_window || !guideKey(key))
        return false;
    // The list closes and the key does what the guide says, as it would with the list shut.
    if (auto *box = qobject_cast<QComboBox *>(owner); box && box->view() && box->view()->window() == popup)
        box->hidePopup();
    else
        popup->hide();
    QWidget *to = QApplication::focusWidget();
    if (!to || to->window() != m_window)
        to = owner;
    QKeyEvent again(QEvent::KeyPress, key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                    quint16(key->count()));
    QCoreApplication::sendEvent(to, &again);
    return true;
}

bool EntryKeys::covered(QWidget *w) const
{
    if (!m_session.State.PreviewShown || !w || w->window() != m_window)
        return false;
    for (QStringView name : {u"GroupBox_Str", u"GroupBox_Put"})
        if (QWidget *list = m_hooks.control(name); list && list->isAncestorOf(w))
            return true;
    return false;
}

void EntryKeys::passCovered(QWidget *w, Qt::FocusReason reason)
{
    // Tab goes on past what the list covers; any other way there leads to the list.
    QWidget *to = m_hooks.control(u"ListView1");
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
        QWidget *next = w;
        for (int i = 0; i < 1000; ++i) {
            next = reason == Qt::TabFocusReason ? next->nextInFocusChain() : next->previousInFocusChain();
            if (!next || next == w)
                break;
            if (next->window() == m_window && next->isVisible() && next->isEnabled() && !next->focusProxy()
                && (next->focusPolicy() & Qt::TabFocus) && !covered(next)) {
                to = next;
                break;
            }
        }
    }
    m_passing = true;
    if (to)
        to->setFocus(reason);
    m_passing = false;
}

bool EntryKeys::keyPress(QWidget *target, QKeyEvent *key)
{
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    const int k = LatinKey(key->key());
    if (mods == Qt::ControlModifier && k == Qt::Key_F) {
        openFinder();
        return true;
    }
    // Alt+D: the extra defect; Alt+О (the key of J): «Ответственный»; Ctrl+Home:
    // the place; Ctrl+Shift+Home: the header's first field, to be typed forwards.
    const auto go = [this](QStringView name) {
        if (QWidget *w = m_hooks.control(name); w && w->isEnabled())
            focusControl(w);
        return true;
    };
    if (mods == Qt::AltModifier && k == Qt::Key_D)
        return go(u"ComboBox_Dop");
    if (mods == Qt::AltModifier && k == Qt::Key_J)
        return go(u"ComboBox17");
    if (mods == Qt::ControlModifier && k == Qt::Key_Home)
        return go(u"Edit1");
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && k == Qt::Key_Home)
        return go(u"DateEdit1");
    if (mods == Qt::ControlModifier && (k == Qt::Key_Down || k == Qt::Key_Up)) {
        jumpGroup(formControl(target), k == Qt::Key_Down);
        return true;
    }
    if (mods == Qt::NoModifier && (k == Qt::Key_Down || k == Qt::Key_Up || k == Qt::Key_Left || k == Qt::Key_Right)) {
        QWidget *control = formControl(target);
        if (groupOf(control) && ArrowLeavesText(control, k))
            return moveInGroup(control, k);
    }
    // After a switch, a number typed over the selected «Стр.» is the next switch's.
    if (auto *place = qobject_cast<QLineEdit *>(m_hooks.control(u"Edit1")); place && target == place
        && (mods == Qt::NoModifier) && key->text().size() == 1 && key->text().at(0).isDigit()
        && place->text() == Caption(u"Edit1") && place->selectedText() == place->text() && NextPlaceIsSwitch(m_session)) {
        place->deselect();
        place->end(false);
    }
    return false;
}

bool EntryKeys::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Ctrl+Z in the dispatcher's emptied number entry (nothing of its own
        // to undo) is «Отменить последний ввод».
        if (key->matches(QKeySequence::Undo) && m_session.State.ProgramMode == DispatcherMode) {
            auto *edit = qobject_cast<QLineEdit *>(watched);
            if (edit && !edit->isUndoAvailable() && edit->window() == m_window) {
                event->ignore();
                return true;
            }
        }
        // With a drop-down list open (a box's list, the offered completions,
        // the calendar), Enter belongs to the list: it picks the item and is
        // not also "Далее". Accepting the shortcut override keeps the menu's
        // Enter from firing; the list then takes the key as usual.
        if (QApplication::activePopupWidget() && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter))
            event->accept();
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::FocusOut && type != QEvent::FocusIn
        && type != QEvent::MouseButtonPress)
        return false;
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w)
        return false;
    if (type == QEvent::MouseButtonPress) {
        // A click outside an open list of suggestions closes the list; the
        // field clicked takes the focus too, so the next keys go there.
        QWidget *popup = QApplication::activePopupWidget();
        if (popup && w->window() == popup && qobject_cast<QComboBox *>(popup->parentWidget() ? popup->parentWidget() : nullptr) == nullptr) {
            const QPoint global = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            if (!popup->rect().contains(popup->mapFromGlobal(global))) {
                QWidget *under = m_window->childAt(m_window->mapFromGlobal(global));
                while (under && !(under->focusPolicy() & Qt::ClickFocus))
                    under = under->parentWidget();
                if (under && under != m_window && under->isEnabled()) {
                    m_clickedAway = under;
                    QTimer::singleShot(0, this, [this] {
                        if (m_clickedAway)
                            m_clickedAway->setFocus(Qt::MouseFocusReason);
                        m_clickedAway.clear();
                    });
                }
            }
        }
        return false;
    }
    if (type == QEvent::KeyPress) {
        // A list of suggestions open over the window lets the guide's keys act.
        if (QWidget *popup = QApplication::activePopupWidget(); popup && w->window() == popup)
            return popupKey(popup, static_cast<QKeyEvent *>(event));
    }
    if (w->window() != m_window || m_hooks.programRuns())
        return false;
    // Under the defect list the checklists are out of sight: no key reaches them.
    if (covered(w)) {
        if (type == QEvent::FocusIn && !m_passing)
            passCovered(w, static_cast<QFocusEvent *>(event)->reason());
        else if (type == QEvent::KeyPress)
            passCovered(w, Qt::OtherFocusReason);
        return type == QEvent::KeyPress;
    }
    if (!actShown() || type == QEvent::FocusIn)
        return false;
    if (type == QEvent::FocusOut) {
        // The checklist follows the place as soon as the place is left, so
        // keys typed next never land in the hidden sheet.
        if (w == m_hooks.control(u"Edit1"))
            chooseChecklist();
        return false;
    }
    auto *key = static_cast<QKeyEvent *>(event);
    if (m_finder->isAncestorOf(w)) {
        // From the finder the guide's keys act too, the finder closing first.
        if (!guideKey(key) || (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier)
            return false;
        m_finder->cancel();
    }
    return keyPress(w, key);
}

} // namespace kv
