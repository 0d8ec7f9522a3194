#include "entrykeys.h"

#include "app/defectfinder.h"
#include "form/defectkinds.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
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

// Whether the arrow leaves a text field or moves its cursor: it leaves at the
// edge of the text, or when the whole text is selected (as the field is entered).
bool ArrowLeavesText(QWidget *w, int key)
{
    QLineEdit *e = qobject_cast<QLineEdit *>(w);
    if (auto *c = qobject_cast<QComboBox *>(w))
        e = c->lineEdit();
    if (!e || (key != Qt::Key_Left && key != Qt::Key_Right))
        return true;
    if (e->text().isEmpty() || (e->hasSelectedText() && e->selectedText() == e->text()))
        return true;
    return !e->hasSelectedText() && e->cursorPosition() == (key == Qt::Key_Left ? 0 : e->text().size());
}

} // namespace

EntryKeys::EntryKeys(QWidget *window, const Session &session, Hooks hooks)
    : QObject(window), m_window(window), m_session(session), m_hooks(std::move(hooks))
{
    m_finder = new DefectFinder(m_hooks.control(u"ClientArea") ? m_hooks.control(u"ClientArea")
                                                                : window->findChild<QWidget *>(QStringLiteral("ClientArea")));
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
    if (auto *e = qobject_cast<QLineEdit *>(control))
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

void EntryKeys::openFinder()
{
    chooseChecklist();
    QWidget *checklist = visibleChecklist();
    if (!checklist)
        return;
    // The finder offers what the table of defect kinds names for this checklist.
    const Checklist list = checklist == m_hooks.control(u"GroupBox_Str") ? Checklist::Switch : Checklist::Track;
    QList<QWidget *> offered;
    for (const QString &name : ChecklistControls(list))
        offered << m_hooks.control(name);
    m_finder->open(checklist, offered, QApplication::focusWidget());
}

bool EntryKeys::moveInGroup(QWidget *from, int key)
{
    QWidget *group = groupOf(from);
    const QList<QWidget *> here = stops(group);
    const qsizetype at = here.indexOf(from);
    if (at < 0)
        return false;
    QWidget *to = nullptr;
    if (key == Qt::Key_Down || key == Qt::Key_Up) {
        const qsizetype next = at + (key == Qt::Key_Down ? 1 : -1);
        if (next >= 0 && next < here.size()) {
            to = here[next];
        } else {
            // Past the group's end the next group goes on, as the sheet reads.
            const QList<QWidget *> all = groups();
            for (qsizetype g = all.indexOf(group) + (key == Qt::Key_Down ? 1 : -1); g >= 0 && g < all.size() && !to;
                 g += key == Qt::Key_Down ? 1 : -1) {
                const QList<QWidget *> there = stops(all[g]);
                if (!there.isEmpty())
                    to = key == Qt::Key_Down ? there.first() : there.last();
            }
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
}

bool EntryKeys::keyPress(QWidget *target, QKeyEvent *key)
{
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    const int k = key->key();
    if (mods == Qt::ControlModifier && k == Qt::Key_F) {
        openFinder();
        return true;
    }
    if (mods == Qt::AltModifier && k == Qt::Key_D) {
        if (QWidget *dop = m_hooks.control(u"ComboBox_Dop"); dop && dop->isEnabled())
            focusControl(dop);
        return true;
    }
    if (mods == Qt::ControlModifier && k == Qt::Key_Home) {
        if (QWidget *place = m_hooks.control(u"Edit1"); place && place->isEnabled())
            focusControl(place);
        return true;
    }
    if (mods == Qt::ControlModifier && (k == Qt::Key_Down || k == Qt::Key_Up)) {
        jumpGroup(formControl(target), k == Qt::Key_Down);
        return true;
    }
    if (mods == Qt::NoModifier && (k == Qt::Key_Down || k == Qt::Key_Up || k == Qt::Key_Left || k == Qt::Key_Right)) {
        QWidget *control = formControl(target);
        if (groupOf(control) && ArrowLeavesText(control, k))
            return moveInGroup(control, k);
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
    if (type != QEvent::KeyPress && type != QEvent::FocusOut && type != QEvent::MouseButtonPress)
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
    if (w->window() != m_window || !actShown() || m_hooks.programRuns())
        return false;
    if (type == QEvent::FocusOut) {
        // The checklist follows the place as soon as the place is left, so
        // keys typed next never land in the hidden sheet.
        if (w == m_hooks.control(u"Edit1"))
            chooseChecklist();
        return false;
    }
    if (m_finder->isAncestorOf(w))
        return false;
    return keyPress(w, static_cast<QKeyEvent *>(event));
}

} // namespace kv
