/*
 * Implements the form's own widgets: a validator refusing text that Windows-1251 cannot hold, and
 * a per-field subclass that also applies the field's rule and keeps its reason; an editable combo
 * box that emits closedUp once per list closing or taken offer; a masked date field with a pop-up
 * calendar; painted checklist diagrams; and a list of a folder's act files kept current by a
 * file-system watcher and marked with each act's lock holder. The combo box's handlers share two
 * members: m_closing ties hidePopup's deferred report to activated, and m_offered ties the
 * completer's highlight to leaving().
 */
#include "widgets.h"

#include "model/actnames.h"
#include "model/actlock.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>

#include "entry/fieldrules.h"
#include "model/dates.h"
#include "model/text.h"

#include <QCalendarWidget>
#include <QAbstractItemView>
#include <QCompleter>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>

namespace kv {

QValidator::State Cp1251Validator::validate(QString &input, int &) const
{
    // One unfit character makes the whole text Invalid, so the line edit drops the keystroke; the
    // cursor position is not used.
    return FirstNonCp1251(input).isNull() ? Acceptable : Invalid;
}

FieldValidator::FieldValidator(QString control, QObject *parent)
    : Cp1251Validator(parent), m_control(std::move(control))
{
}

QValidator::State FieldValidator::validate(QString &input, int &pos) const
{
    // Cleared on every call so an accepted text, or one refused for its encoding, leaves no reason
    // from an earlier keystroke; the inputRejected handler reports only a non-empty reason.
    m_refusal.clear();
    // The encoding check runs first and gives no reason, so those refusals stay silent.
    if (Cp1251Validator::validate(input, pos) == Invalid)
        return Invalid;
    if (const Problem fault = TypedTextFault(m_control, input)) {
        m_refusal = Describe(fault);
        return Invalid;
    }
    return Acceptable;
}

ComboBox::ComboBox(bool sorted, bool offers, QWidget *parent)
    : QComboBox(parent), m_sorted(sorted)
{
    // With NoInsert, Enter never adds the typed text to the items; items come only from
    // addSortedItem.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(16);
    lineEdit()->setValidator(new Cp1251Validator(this));
    // Qt's inline completion would turn "ПД" into "ПДБ" and "1" into "10".
    if (offers) {
        completer()->setCompletionMode(QCompleter::PopupCompletion);
        // The last highlighted offer is kept so that leaving() can tell whether it was taken with
        // the arrows.
        connect(completer(), qOverload<const QString &>(&QCompleter::highlighted), this,
                [this](const QString &text) { m_offered = text; });
    } else {
        setCompleter(nullptr);
    }
    // Focus sits in the line edit, so its focus-out must be watched as well as the box's.
    lineEdit()->installEventFilter(this);
    connect(this, &QComboBox::activated, this, [this] {
        m_offered.clear();
        // Clearing m_closing here stops hidePopup's deferred call from emitting a second closedUp
        // for the same closing.
        m_closing = false;
        Q_EMIT closedUp();
    });
}

void ComboBox::hidePopup()
{
    // hidePopup may be called with the list already hidden; only a list that was shown leads to a
    // closedUp.
    const bool shown = view() && view()->isVisible();
    QComboBox::hidePopup();
    if (!shown)
        return;
    // A choice is told by `activated`, which comes after this; a list closed
    // without one is told once the events of its closing are done.
    m_closing = true;
    // A zero-delay timer runs after the closing's pending events, activated among them;
    // std::exchange resets the flag, so at most one emission follows per closing.
    QTimer::singleShot(0, this, [this] {
        if (std::exchange(m_closing, false))
            Q_EMIT closedUp();
    });
}

void ComboBox::leaving()
{
    // Taken only when the text still equals the last offer: highlight "ПДБ", then type on, and no
    // closedUp is emitted.
    const bool taken = !m_offered.isEmpty() && currentText() == m_offered;
    m_offered.clear();
    if (taken)
        Q_EMIT closedUp();
}

void ComboBox::focusOutEvent(QFocusEvent *event)
{
    QComboBox::focusOutEvent(event);
    // Focus moving into the drop-down or completer pop-up is not leaving the box.
    if (event->reason() != Qt::PopupFocusReason)
        leaving();
}

bool ComboBox::eventFilter(QObject *watched, QEvent *event)
{
    // Both this and focusOutEvent may call leaving for one focus loss; the first clears m_offered,
    // so the second emits nothing.
    if (watched == lineEdit() && event->type() == QEvent::FocusOut
        && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
        leaving();
    return QComboBox::eventFilter(watched, event);
}

void ComboBox::addSortedItem(const QString &text)
{
    const QString shown = currentText();
    // Blocked so insertion fires no index or text signals to the rules; the shown text is restored
    // afterwards.
    const QSignalBlocker block(this);
    int at = count();
    if (m_sorted) {
        at = 0;
        // Scans to the first item ranking above the new one, so equal items keep their insertion
        // order: with "А", "В" present, "Б" goes in at 1.
        while (at < count() && CompareUpperCp1251(itemText(at), text) <= 0)
            ++at;
    }
    insertItem(at, text);
    setEditText(shown);
}

void ComboBox::clearItemsKeepText()
{
    const QString shown = currentText();
    const QSignalBlocker block(this);
    // clear() would blank the edit text; it is put back while signals are still blocked.
    clear();
    setEditText(shown);
}

DateEdit::DateEdit(QWidget *parent)
    : QWidget(parent), m_edit(new QLineEdit(this)), m_button(new QToolButton(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Each 9 is a required digit place; unfilled places show as spaces.
    m_edit->setInputMask(QStringLiteral("99.99.9999; "));
    // Drawn by the style: no font is needed for it.
    m_button->setArrowType(Qt::DownArrow);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setFixedWidth(12);
    m_edit->setTextMargins(-2, 0, -2, 0); // a whole date fits the narrow field
    layout->addWidget(m_edit);
    layout->addWidget(m_button);
    // setFocus on the widget lands in the line edit.
    setFocusProxy(m_edit);
    m_edit->installEventFilter(this);
    connect(m_button, &QToolButton::clicked, this, &DateEdit::showCalendar);
}

bool DateEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Returning true keeps Alt+Down from also reaching the line edit.
        if (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier)) {
            showCalendar();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QString DateEdit::text() const
{
    // displayText keeps the mask's blanks, so "5 .03.2012" comes back as shown; a text with no
    // digit at all gives "".
    const QString shown = m_edit->displayText();
    for (QChar c : shown)
        if (c.isDigit())
            return shown;
    return {};
}

void DateEdit::setText(const QString &text) { m_edit->setText(text); }

void DateEdit::showCalendar()
{
    // Every opening makes a new pop-up; WA_DeleteOnClose frees it when it closes.
    auto *calendar = new QCalendarWidget(this);
    calendar->setWindowFlags(Qt::Popup);
    calendar->setAttribute(Qt::WA_DeleteOnClose);
    calendar->setFirstDayOfWeek(Qt::Monday);
    // A partial or unparsable date leaves the calendar's own default selection.
    if (const auto day = ParseDate(text()))
        calendar->setSelectedDate(DateFromDay(*day));
    // A click or Enter on a day picks it.
    for (auto signal : {&QCalendarWidget::clicked, &QCalendarWidget::activated})
        connect(calendar, signal, this, [this, calendar](QDate date) {
            setText(FormatDate(date));
            calendar->close();
        });
    // Placed just under the widget's bottom-left corner, in screen coordinates.
    calendar->move(mapToGlobal(QPoint(0, height())));
    calendar->show();
    // The keys go to the days at once; Escape closes the pop-up and keeps the date.
    calendar->setFocus(Qt::PopupFocusReason);
    // The day grid is the calendar's item-view child; focusing it lets the arrows move between
    // days at once.
    if (QWidget *days = calendar->findChild<QAbstractItemView *>())
        days->setFocus(Qt::PopupFocusReason);
}

Diagram::Diagram(Kind kind, QWidget *parent) : QWidget(parent), m_kind(kind) {}

void Diagram::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Shapes are placed by fractions of this rectangle's size, with a few fixed pixel offsets, so
    // the drawing follows the widget's geometry.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.fillRect(rect(), QColor(0xf4, 0xf1, 0xe8));
    p.setPen(QPen(QColor(0x9a, 0x93, 0x80), 1));
    p.drawRect(r);
    const QColor rail(0x30, 0x30, 0x38), tie(0x8a, 0x5a, 0x2b);
    if (m_kind == Kind::Switch) {
        // Plan of a turnout: stock rails, the diverging track and the frog.
        p.setPen(QPen(tie, 3));
        // Sleepers are drawn every 8 pixels across the width, under the rails.
        for (int x = 8; x < r.width() - 4; x += 8)
            p.drawLine(QPointF(x, r.height() * 0.25), QPointF(x, r.height() * 0.85));
        p.setPen(QPen(rail, 2));
        const qreal y1 = r.height() * 0.40, y2 = r.height() * 0.70;
        p.drawLine(QPointF(4, y1), QPointF(r.right() - 3, y1));
        p.drawLine(QPointF(4, y2), QPointF(r.right() - 3, y2));
        QPainterPath branch;
        branch.moveTo(10, y2);
        branch.cubicTo(r.width() * 0.45, y2, r.width() * 0.65, y1 - 6, r.right() - 3, 6);
        p.drawPath(branch);
        QPainterPath branch2;
        branch2.moveTo(10, y1);
        branch2.cubicTo(r.width() * 0.40, y1, r.width() * 0.55, y1 - 14, r.right() - 14, 4);
        p.drawPath(branch2);
        p.setBrush(QColor(0xc0, 0x39, 0x2b));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(r.width() * 0.62, y1 - 1), 3, 3);
    } else {
        // Cross-section of plain track: ballast prism, sleeper, rails, gauge.
        const qreal w = r.width(), h = r.height();
        QPolygonF ballast({QPointF(8, h * 0.62), QPointF(w * 0.22, h * 0.46), QPointF(w * 0.78, h * 0.46),
                           QPointF(w - 8, h * 0.62)});
        p.setPen(QPen(QColor(0x70, 0x70, 0x70), 1));
        p.setBrush(QColor(0xb8, 0xb2, 0xa4));
        p.drawPolygon(ballast);
        p.setBrush(tie);
        p.drawRect(QRectF(w * 0.16, h * 0.42, w * 0.68, h * 0.04));
        p.setBrush(rail);
        for (qreal cx : {w * 0.32, w * 0.68}) {
            p.drawRect(QRectF(cx - 9, h * 0.415, 18, 4));  // foot
            p.drawRect(QRectF(cx - 2, h * 0.345, 4, h * 0.07)); // web
            p.drawRect(QRectF(cx - 6, h * 0.33, 12, 8));   // head
        }
        p.setPen(QPen(QColor(0x1f, 0x4e, 0x8c), 1, Qt::DashLine));
        p.drawLine(QPointF(w * 0.32, h * 0.30), QPointF(w * 0.68, h * 0.30));
        p.setPen(QColor(0x1f, 0x4e, 0x8c));
        p.drawText(QRectF(0, h * 0.24, w, 14), Qt::AlignHCenter, QStringLiteral("1520 мм"));
        // Subgrade slopes below the prism.
        p.setPen(QPen(QColor(0x6b, 0x55, 0x3a), 2));
        p.drawLine(QPointF(8, h * 0.62), QPointF(w - 8, h * 0.62));
        p.drawLine(QPointF(8, h * 0.62), QPointF(2, h * 0.80));
        p.drawLine(QPointF(w - 8, h * 0.62), QPointF(w - 2, h * 0.80));
    }
}

FileListBox::FileListBox(QWidget *parent) : QListWidget(parent), m_watcher(new QFileSystemWatcher(this))
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Each change in the watched folder rereads the list before telling listeners, so they see the
    // new list.
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        reread();
        Q_EMIT folderChanged();
    });
    connect(this, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { Q_EMIT fileChosen(QDir(m_folder).filePath(FileNameOf(item))); });
}

void FileListBox::setFolder(const QString &folder)
{
    // Qt warns on an empty path list, hence both checks; at most one folder is watched at a time.
    if (!m_watcher->directories().isEmpty())
        m_watcher->removePaths(m_watcher->directories());
    m_folder = folder;
    if (!folder.isEmpty())
        m_watcher->addPath(folder);
    reread();
}

void FileListBox::reread()
{
    QStringList names;
    if (!m_folder.isEmpty()) {
        // Only files matching the act pattern, sorted by name.
        names = QDir(m_folder).entryList({ActFilePattern()}, QDir::Files, QDir::Name);
        // A folder removed and made again is no longer watched.
        if (m_watcher->directories().isEmpty() && QFileInfo(m_folder).isDir())
            m_watcher->addPath(m_folder);
    }
    // An act open in another program shows who has it since when; the
    // folder's watcher sees its lock come and go.
    QStringList texts;
    for (const QString &name : names) {
        const QString act = QDir(m_folder).filePath(name);
        const std::optional<LockHolder> holder = ReadActLock(act);
        // A lock counts only when it is not stale and not held by this very process on this host,
        // so an act open here shows its bare name.
        if (holder && !IsStale(*holder) && !(holder->Host == ThisHost() && holder->Pid == qint64(::getpid())))
            texts << name + QStringLiteral("   (открыт у ") + HolderText(*holder, QDateTime::currentDateTime()) + u')';
        else
            texts << name;
    }
    QStringList shown;
    for (int i = 0; i < count(); ++i)
        shown << item(i)->text();
    // An unchanged list is left alone, keeping the selection and scroll position on every watcher
    // event.
    if (shown == texts)
        return;
    // The current act is remembered by file name, since its text changes when a lock comes or
    // goes.
    const QString current = currentItem() ? FileNameOf(currentItem()) : QString();
    clear();
    for (qsizetype i = 0; i < names.size(); ++i) {
        auto *entry = new QListWidgetItem(texts[i], this);
        entry->setData(Qt::UserRole, names[i]);
        if (texts[i] != names[i])
            entry->setToolTip(QStringLiteral("Акт открыт в программе на другом месте: сохранить в него изменения "
                                             "здесь нельзя, пока его не закроют там."));
    }
    const qsizetype at = names.indexOf(current);
    // When the remembered file is gone, no row is made current.
    if (at >= 0)
        setCurrentRow(int(at));
}

QString FileListBox::FileNameOf(const QListWidgetItem *item)
{
    const QString name = item->data(Qt::UserRole).toString();
    // An item with no stored name falls back to its text.
    return name.isEmpty() ? item->text() : name;
}

} // namespace kv
