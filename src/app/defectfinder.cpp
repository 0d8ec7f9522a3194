/*
 * A pop-up that filters FinderEntry records as the user types and applies the chosen one to the
 * form. open stores the entries and the two focus targets, places the frame over the checklist and
 * focuses the text field. Each text change runs refilter, which asks FindEntries for matches and
 * lists them with their entry index, value and control name in item roles, or offers the typed
 * text as an extra defect. The field's event filter routes keys to choose, cancel, close or the
 * list. choose applies a line through hooks.run and then either stays open for the next defect or
 * closes into the field that waits for a value.
 */
#include "defectfinder.h"

#include "entry/fieldrules.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace kv {

namespace {

constexpr int EntryRole = Qt::UserRole + 1; // the entry's index; -1: the line as an extra defect
constexpr int ValueRole = Qt::UserRole + 2; // the value the line gives the entry

const QString &RestingHint()
{
    // The resting hint is shown on opening, and whenever a non-empty line is neither unmatched nor
    // doubtful.
    static const QString hint = QStringLiteral("Enter — отметить первую строку (↑ ↓ — другую); Enter в пустой строке — "
                                               "«Далее»; Tab — к листу; Esc — закрыть.");
    return hint;
}

} // namespace

DefectFinder::DefectFinder(QWidget *parent, Form &form, const Session &session, Hooks hooks)
    : QFrame(parent), m_form(form), m_session(session), m_hooks(std::move(hooks)), m_filter(new QLineEdit(this)),
      m_list(new QListWidget(this)), m_hint(new QLabel(this))
{
    setObjectName(QStringLiteral("DefectFinder"));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    setAutoFillBackground(true);
    m_filter->setObjectName(QStringLiteral("FinderText"));
    m_filter->setPlaceholderText(QStringLiteral("Слова недостатка и число в той же строке, например «отб 3» или «корнях ур 6»"));
    m_list->setObjectName(QStringLiteral("FinderList"));
    m_list->setFocusPolicy(Qt::NoFocus); // the typing stays in the field; arrows move the list from there
    m_list->setUniformItemSizes(true);
    m_hint->setObjectName(QStringLiteral("FinderHint"));
    m_hint->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);
    layout->addWidget(m_filter);
    layout->addWidget(m_list);
    layout->addWidget(m_hint);
    resize(600, 330);
    // The finder starts hidden; only open shows it.
    hide();
    // The filter sees the field's key presses before the line edit handles them.
    m_filter->installEventFilter(this);
    connect(m_filter, &QLineEdit::textChanged, this, &DefectFinder::refilter);
    connect(m_list, &QListWidget::itemActivated, this, &DefectFinder::choose);
    // Leaving the finder for any other field closes it, as a pop-up closes.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // m_closing skips the focus change that close's own setFocus causes. A null `now` (focus
        // leaving all widgets) does not close the finder.
        if (isVisible() && !m_closing && now && !isAncestorOf(now))
            close(nullptr);
    });
}

void DefectFinder::open(QWidget *checklist, std::vector<FinderEntry> entries, QWidget *returnTo, QWidget *tabTo)
{
    m_entries = std::move(entries);
    m_returnTo = returnTo;
    m_tabTo = tabTo;
    // clear emits textChanged only if there was text. The explicit refilter also covers a field
    // that was already empty, so the list always shows the new entries.
    m_filter->clear();
    refilter();
    say(RestingHint());
    QWidget *host = parentWidget();
    const QPoint corner = checklist->mapTo(host, QPoint(0, 0));
    // The finder is centred horizontally over the checklist and 30 pixels below its top. For
    // example, a checklist 800 wide and a finder 600 wide give an x of corner + 100.
    move(corner.x() + (checklist->width() - width()) / 2, corner.y() + 30);
    show();
    raise();
    // Focus is set after show, because a hidden widget cannot take it.
    m_filter->setFocus(Qt::ShortcutFocusReason);
}

void DefectFinder::say(const QString &text) { m_hint->setText(text); }

QString DefectFinder::implausible(const std::vector<FoundEntry> &found) const
{
    // Needs a non-empty `found`; refilter calls this only when something was found. Only the first
    // line's value decides whether anything is said.
    const FoundEntry &first = found.front();
    const FinderEntry &e = m_entries[std::size_t(first.Entry)];
    if (ValuePlausible(e, first.Value))
        return {};
    // Said as a refused value is, with what each reading shown takes.
    QStringList takes;
    for (const FoundEntry &f : found) {
        const DefectKind *row = m_entries[std::size_t(f.Entry)].Row;
        // Lines without a row, without a typed value or without a range add nothing. Identical
        // phrases are listed once.
        if (!row || f.Value.isEmpty() || !HasRange(*row))
            continue;
        const FieldRule *rule = FindFieldRule(QString::fromLatin1(row->control));
        const QString take = QStringLiteral("%1 — от %2 до %3")
                                 .arg(rule ? QString::fromUtf16(rule->Label).toLower() : QString::fromLatin1(row->control))
                                 .arg(row->least)
                                 .arg(row->most);
        if (!takes.contains(take))
            takes << take;
    }
    return QStringLiteral("Неверное значение «%1»: %2. Enter — записать как набрано, Esc — закрыть.")
        .arg(first.Value, takes.join(QStringLiteral(", ")));
}

void DefectFinder::refilter()
{
    m_list->clear();
    const QString typed = m_filter->text();
    const std::vector<FoundEntry> found = FindEntries(m_form, m_entries, typed);
    for (const FoundEntry &f : found) {
        const FinderEntry &e = m_entries[std::size_t(f.Entry)];
        auto *item = new QListWidgetItem(EntrySentence(m_form, m_session, e, f.Value), m_list);
        item->setData(EntryRole, f.Entry);
        item->setData(ValueRole, f.Value);
        // Entries without a row give an empty name. Filled rows name their field, and the others
        // name the row's control.
        item->setData(ControlRole, !e.Row                      ? QString()
                                   : e.Row->gives == Gives::Filled ? e.Field
                                                                   : QString::fromLatin1(e.Row->control));
        // The check mark only mirrors whether the entry is already given. The flags leave out
        // ItemIsUserCheckable, so clicking it changes nothing.
        item->setCheckState(EntryGiven(m_form, e) ? Qt::Checked : Qt::Unchecked);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
    // A field of blanks only is not offered as an extra defect.
    if (found.empty() && !typed.trimmed().isEmpty()) {
        // Not on the sheet: what was typed is offered as the extra defect.
        auto *item = new QListWidgetItem(QStringLiteral("Записать дополнительным недостатком: «%1»").arg(typed.simplified()),
                                         m_list);
        item->setData(EntryRole, -1);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        say(QStringLiteral("На листе такого недостатка нет. Enter — записать набранное дополнительным недостатком."));
    } else if (const QString doubt = found.empty() ? QString() : implausible(found); !doubt.isEmpty()) {
        say(doubt);
    } else if (!typed.isEmpty()) {
        say(RestingHint());
    }
    // The first line is made current so that Enter takes it. With an empty list nothing is
    // current, and choose beeps.
    m_list->setCurrentRow(m_list->count() > 0 ? 0 : -1);
}

bool DefectFinder::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_filter && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Escape:
            cancel();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            choose();
            return true;
        case Qt::Key_Tab:
            // Back to the sheet, where the last defect taken lies.
            close(m_tabTo ? m_tabTo.data() : m_returnTo.data());
            return true;
        case Qt::Key_Backtab:
            cancel();
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
            // The list moves under the typing.
            QCoreApplication::sendEvent(m_list, event);
            return true;
        }
        default:
            break;
        }
    }
    // Escape belongs to the finder, not to a running program's «Отменить»;
    // Enter too while something is typed. On an empty line Enter is "Далее",
    // which ends the place (and the finder with it).
    if (watched == m_filter && event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        // Accepting the override keeps these keys from firing window shortcuts and delivers them
        // as key presses to the cases above. Enter on an empty line is not accepted, so the
        // window's «Далее» fires.
        if (key == Qt::Key_Escape || key == Qt::Key_Tab || key == Qt::Key_Backtab
            || (enter && !m_filter->text().trimmed().isEmpty())) {
            event->accept();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void DefectFinder::choose()
{
    QListWidgetItem *item = m_list->currentItem();
    if (!item) {
        // A beep signals Enter with no line to take.
        QApplication::beep();
        return;
    }
    const int at = item->data(EntryRole).toInt();
    if (at < 0) {
        const QString typed = m_filter->text();
        bool noDeadline = false;
        m_hooks.run([&] { noDeadline = TakeAsExtraDefect(m_form, m_session, typed); });
        // When the extra defect still lacks a deadline, focus goes to the deadline drop-down and
        // the finder closes.
        if (noDeadline) {
            // Its deadline is chosen next, in its own field.
            close(m_hooks.control(u"ComboBox_DD"));
            return;
        }
        // Otherwise the finder stays open with an empty field for the next defect.
        m_filter->clear();
        say(QStringLiteral("Дополнительный недостаток: %1").arg(m_form.text(u"ComboBox_Dop")));
        return;
    }
    const FinderEntry &e = m_entries[std::size_t(at)];
    const QString value = item->data(ValueRole).toString();
    // The sentence is taken before ChooseEntry changes the form, so the hint quotes the line as it
    // was chosen.
    const QString sentence = EntrySentence(m_form, m_session, e, value);
    QString waiting;
    m_hooks.run([&] { waiting = ChooseEntry(m_form, m_session, e, value); });
    // A non-empty name means the entry waits for a value in that control.
    if (!waiting.isEmpty()) {
        // A value to type: the cursor goes into its field.
        close(m_hooks.control(waiting));
        // After close, the focus widget is the waiting control. If it is a line edit, its text is
        // selected so that typing replaces it.
        if (auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
            edit->selectAll();
        return;
    }
    if (e.Row)
        m_tabTo = m_hooks.control(e.Row->gives == Gives::Filled ? e.Field : QString::fromLatin1(e.Row->control));
    m_filter->clear();
    say(QStringLiteral("Отмечено: %1 Следующий недостаток места — или Enter: «Далее».").arg(sentence));
}

void DefectFinder::cancel() { close(m_returnTo); }

void DefectFinder::close(QWidget *focus)
{
    // The flag holds only for the hide and the focus move, so the focusChanged handler ignores the
    // change they cause.
    m_closing = true;
    hide();
    if (focus)
        focus->setFocus(Qt::ShortcutFocusReason);
    m_closing = false;
}

} // namespace kv
