/*
 * Controls maps object names to widgets and to menu actions. WidgetForm carries out Form's
 * operations by looking up the named control and acting on it according to its Qt class. An
 * unknown name, or a control of the wrong class, goes to UnknownControl and yields an empty, false
 * or zero result. Ticking a box or radio through setTicked runs the OnClick rules as a click
 * would. Notices go to m_gather when it is set, otherwise to the hooks, and questions open the
 * boxes of questions.h with the window as parent.
 */
#include "app/widgetform.h"

#include "app/questions.h"
#include "app/widgets.h"
#include "entry/entryrules.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

namespace kv {

namespace {

// A name no table holds is a fault of the program, not of the user: it is
// caught by the names check in the tests; a release build does nothing.
void UnknownControl(QStringView name, const char *what)
{
    // Debug builds stop here; the warning below is all a release build gives.
    Q_ASSERT_X(false, what, qPrintable(name.toString()));
    qWarning("karvelon: no control %s (%s)", qPrintable(name.toString()), what);
}

} // namespace

// Widgets are keyed by objectName, so the name must be set before add, as StatusBar does in its
// constructor.
void Controls::add(QWidget *widget) { m_widgets.insert(widget->objectName(), widget); }

void Controls::add(QAction *action) { m_actions.insert(action->objectName(), action); }

WidgetForm::WidgetForm(QWidget &window, const Controls &controls, Hooks hooks)
    : m_window(window), m_controls(controls), m_hooks(std::move(hooks))
{
}

template <class T>
T *WidgetForm::get(QStringView name, const char *what) const
{
    // qobject_cast gives null both for a missing name and for a control of another class, so both
    // are reported the same way.
    if (auto *widget = qobject_cast<T *>(m_controls.widget(name)))
        return widget;
    UnknownControl(name, what);
    return nullptr;
}

QString WidgetForm::caption(QStringView name) const
{
    QWidget *w = m_controls.widget(name);
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return b->text();
    if (auto *g = qobject_cast<QGroupBox *>(w))
        return g->title();
    UnknownControl(name, "caption");
    return {};
}

void WidgetForm::setCaption(QStringView name, const QString &caption)
{
    QWidget *w = m_controls.widget(name);
    if (auto *l = qobject_cast<QLabel *>(w))
        l->setText(caption);
    else if (auto *b = qobject_cast<QAbstractButton *>(w))
        b->setText(caption);
    else if (auto *g = qobject_cast<QGroupBox *>(w))
        g->setTitle(caption);
    else
        UnknownControl(name, "setCaption");
}

QString WidgetForm::text(QStringView name) const
{
    QWidget *w = m_controls.widget(name);
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    // text reads any QComboBox, but setText handles only ComboBox.
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    if (auto *d = qobject_cast<DateEdit *>(w))
        return d->text();
    // A spin box reads as its value in decimal, e.g. "12".
    if (auto *s = qobject_cast<QSpinBox *>(w))
        return QString::number(s->value());
    UnknownControl(name, "text");
    return {};
}

void WidgetForm::setText(QStringView name, const QString &text)
{
    QWidget *w = m_controls.widget(name);
    if (auto *e = qobject_cast<QLineEdit *>(w))
        e->setText(text);
    else if (auto *c = qobject_cast<ComboBox *>(w)) {
        // A different text raises the change event, the same text nothing.
        if (c->currentText() != text)
            c->setEditText(text);
        // The list, opened, shows the item the box shows.
        // (Emptied, it points at none, so Down starts again from the first item.)
        const int at = c->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        // The index moves to an exact, case-sensitive match. Empty text with no matching item
        // gives index -1. A non-empty text that no item matches leaves the index as it is, and the
        // signals are blocked so the move raises nothing again.
        if ((at >= 0 || text.isEmpty()) && at != c->currentIndex()) {
            const QSignalBlocker block(c);
            c->setCurrentIndex(at);
        }
    } else if (auto *d = qobject_cast<DateEdit *>(w))
        d->setText(text);
    else
        UnknownControl(name, "setText");
}

bool WidgetForm::ticked(QStringView name) const
{
    const auto *b = get<QAbstractButton>(name, "ticked");
    return b && b->isChecked();
}

void WidgetForm::setTicked(QStringView name, bool on)
{
    auto *b = get<QAbstractButton>(name, "setTicked");
    if (!b)
        return;
    if (auto *radio = qobject_cast<QRadioButton *>(b)) {
        if (on) {
            if (!radio->isChecked()) {
                // m_logicSets is true only while this setChecked runs.
                m_logicSets = true;
                radio->setChecked(true); // clears the others of its group, which run nothing
                m_logicSets = false;
                // OnClick runs once, for the radio newly ticked; ticking one already ticked does
                // nothing.
                OnClick(*this, name);
            }
        } else {
            // An auto-exclusive radio cannot be unchecked by setChecked(false), so exclusivity is
            // turned off for the call.
            radio->setAutoExclusive(false);
            radio->setChecked(false);
            radio->setAutoExclusive(true);
        }
        return;
    }
    b->setChecked(on);
    // For other buttons, OnClick runs on every call, even when the state did not change.
    OnClick(*this, name);
}

bool WidgetForm::enabled(QStringView name) const
{
    const QWidget *w = get<QWidget>(name, "enabled");
    // WA_ForceDisabled is the widget's own setting, so a control inside a disabled parent still
    // reads as enabled.
    return w && !w->testAttribute(Qt::WA_ForceDisabled);
}
void WidgetForm::setEnabled(QStringView name, bool on)
{
    // Menu items are reached by name like controls.
    if (QAction *a = m_controls.action(name))
        a->setEnabled(on);
    else if (QWidget *w = get<QWidget>(name, "setEnabled"))
        w->setEnabled(on);
}
bool WidgetForm::visible(QStringView name) const
{
    const QWidget *w = get<QWidget>(name, "visible");
    // isHidden is the widget's own flag, true or false whatever its parent shows.
    return w && !w->isHidden();
}
void WidgetForm::setVisible(QStringView name, bool on)
{
    if (QWidget *w = get<QWidget>(name, "setVisible"))
        w->setVisible(on);
}
void WidgetForm::setFocus(QStringView name)
{
    QWidget *w = get<QWidget>(name, "setFocus");
    if (!w)
        return;
    w->setFocus(Qt::OtherFocusReason);
    // Put into a field, its text is selected as Tab selects it: a new
    // place typed after "Далее" replaces "Стр." with no extra key.
    if (auto *e = qobject_cast<QLineEdit *>(w))
        e->selectAll();
}
void WidgetForm::selectText(QStringView name, int start, int length)
{
    auto *edit = get<QLineEdit>(name, "selectText");
    if (!edit)
        return;
    // Focus comes first; setting focus afterwards could replace the selection.
    edit->setFocus(Qt::OtherFocusReason);
    edit->setSelection(start, length);
}

int WidgetForm::itemCount(QStringView name) const
{
    const auto *c = get<ComboBox>(name, "itemCount");
    return c ? c->count() : 0;
}
QString WidgetForm::item(QStringView name, int index) const
{
    const auto *c = get<ComboBox>(name, "item");
    return c ? c->itemText(index) : QString();
}
void WidgetForm::addItem(QStringView name, const QString &text)
{
    // addSortedItem is used rather than addItem.
    if (auto *c = get<ComboBox>(name, "addItem"))
        c->addSortedItem(text);
}
void WidgetForm::clearItems(QStringView name)
{
    if (auto *c = get<ComboBox>(name, "clearItems"))
        c->clearItemsKeepText();
}

int WidgetForm::spinValue(QStringView name) const
{
    const auto *s = get<QSpinBox>(name, "spinValue");
    return s ? s->value() : 0;
}
void WidgetForm::setSpinValue(QStringView name, int value)
{
    if (auto *s = get<QSpinBox>(name, "setSpinValue"))
        s->setValue(value);
}

void WidgetForm::showNotice(const QString &text, bool warning)
{
    // While m_gather is set, notices are collected instead of shown.
    if (m_gather)
        m_gather(text, warning);
    else
        m_hooks.notice(text, warning);
}
void WidgetForm::beep() { QApplication::beep(); }
void WidgetForm::showStatus(const QString &text) { m_hooks.status(text); }

SaveAnswer WidgetForm::askSaveFirst() { return AskSaveFirst(&m_window); }

ExistingActAnswer WidgetForm::askExistingAct(const QString &fileName, const QString &headerNote)
{
    return AskExistingAct(&m_window, fileName, headerNote);
}

SaveConflictAnswer WidgetForm::askSaveConflict(const QString &fileName, bool gone)
{
    return AskSaveConflict(&m_window, fileName, gone);
}

bool WidgetForm::askTakeOverLock(const QString &fileName, const QString &holder)
{
    return AskTakeOverLock(&m_window, fileName, holder);
}

} // namespace kv
