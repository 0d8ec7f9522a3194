#include "defectfinder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>

namespace kv {

namespace {

constexpr int ControlRole = Qt::UserRole + 1; // the control, as a QWidget pointer
constexpr int FoldedRole = Qt::UserRole + 2;  // the entry's words as compared

bool SameRow(const QRect &a, const QRect &b) { return std::abs(a.center().y() - b.center().y()) <= 6; }

QString TextOf(QWidget *w)
{
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return b->text();
    return {};
}

} // namespace

DefectFinder::DefectFinder(QWidget *parent)
    : QFrame(parent), m_filter(new QLineEdit(this)), m_list(new QListWidget(this))
{
    setObjectName(QStringLiteral("DefectFinder"));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    setAutoFillBackground(true);
    m_filter->setObjectName(QStringLiteral("FinderText"));
    m_filter->setPlaceholderText(QStringLiteral("Слова недостатка, например «отб 3»; Ввод — отметить, Esc — закрыть"));
    m_list->setObjectName(QStringLiteral("FinderList"));
    m_list->setFocusPolicy(Qt::NoFocus); // the typing stays in the field; arrows move the list from there
    m_list->setUniformItemSizes(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);
    layout->addWidget(m_filter);
    layout->addWidget(m_list);
    resize(470, 300);
    hide();
    m_filter->installEventFilter(this);
    connect(m_filter, &QLineEdit::textChanged, this, &DefectFinder::refilter);
    connect(m_list, &QListWidget::itemActivated, this, &DefectFinder::choose);
    // Leaving the finder for any other field closes it, as a pop-up closes.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (isVisible() && !m_closing && now && !isAncestorOf(now))
            close(nullptr);
    });
}

QString DefectFinder::Folded(const QString &text)
{
    QString out = text.toLower();
    out.replace(u'ё', u'е');
    return out;
}

QString DefectFinder::EntryText(QWidget *control)
{
    QWidget *group = control->parentWidget();
    const auto *box = qobject_cast<QGroupBox *>(group);
    const QRect at = control->geometry();
    const bool value = !qobject_cast<QAbstractButton *>(control);
    struct Piece {
        int x;
        QString text;
    };
    std::vector<Piece> pieces;
    if (!value) {
        // A box reads with the labels of its row: "накат" [правого] "остряка".
        pieces.push_back({at.x(), TextOf(control)});
        for (QLabel *l : group->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
            if (SameRow(l->geometry(), at))
                pieces.push_back({l->x(), l->text()});
    } else {
        // A value field reads with what stands just left of it, a lower-case
        // label just right of it ("в" [1] "соединительной тяге"), and a
        // heading alone on the row above ("в среднем блоке" / "Ш -" [ ]).
        QWidget *left = nullptr;
        QLabel *right = nullptr;
        for (QWidget *w : group->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (w == control || TextOf(w).isEmpty() || !SameRow(w->geometry(), at))
                continue;
            if (w->x() < at.x() && (!left || w->x() > left->x()))
                left = w;
            auto *l = qobject_cast<QLabel *>(w);
            if (l && w->x() >= at.right() && w->x() - at.right() <= 6 && l->text().at(0).isLower())
                right = l;
        }
        if (left)
            pieces.push_back({left->x(), TextOf(left)});
        pieces.push_back({at.x(), QString()});
        if (right)
            pieces.push_back({right->x(), right->text()});
        for (QWidget *w : group->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            const int above = at.center().y() - w->geometry().center().y();
            if (!qobject_cast<QLabel *>(w) || above < 14 || above > 26)
                continue;
            const auto others = group->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
            const bool alone = std::none_of(others.begin(), others.end(), [&](QWidget *o) {
                return o != w && SameRow(o->geometry(), w->geometry());
            });
            if (alone)
                pieces.insert(pieces.begin(), {-1, qobject_cast<QLabel *>(w)->text()});
        }
    }
    std::stable_sort(pieces.begin(), pieces.end(), [](const Piece &a, const Piece &b) { return a.x < b.x; });
    QStringList words;
    for (const Piece &p : pieces)
        if (!p.text.isEmpty())
            words << p.text;
    QString caption = words.join(u' ').simplified();
    if (caption.endsWith(QStringLiteral(" -")))
        caption.chop(2);
    return (box ? box->title() : QString()) + QStringLiteral(" — ") + caption;
}

void DefectFinder::open(QWidget *checklist, const QList<QWidget *> &offered, QWidget *returnTo)
{
    m_returnTo = returnTo;
    m_list->clear();
    // The groups' boxes and fields in reading order: the sheet as it is seen.
    QList<QWidget *> controls;
    for (QWidget *w : offered) {
        if (!w || !checklist->isAncestorOf(w) || controls.contains(w))
            continue;
        const bool button = qobject_cast<QAbstractButton *>(w);
        const bool field = (qobject_cast<QLineEdit *>(w) && !qobject_cast<QComboBox *>(w->parentWidget()))
                           || qobject_cast<QComboBox *>(w);
        if ((button || field) && w->isEnabled())
            controls << w;
    }
    auto place = [checklist](QWidget *w) { return w->mapTo(checklist, QPoint(0, 0)); };
    auto group = [checklist, &place](QWidget *w) { return w->parentWidget() == checklist ? QPoint(0, 10000) : place(w->parentWidget()); };
    std::stable_sort(controls.begin(), controls.end(), [&](QWidget *a, QWidget *b) {
        const QPoint ga = group(a), gb = group(b);
        if (ga != gb)
            return ga.y() != gb.y() ? ga.y() < gb.y() : ga.x() < gb.x();
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    for (QWidget *w : controls) {
        auto *item = new QListWidgetItem(EntryText(w), m_list);
        item->setData(ControlRole, QVariant::fromValue(static_cast<QObject *>(w)));
        static const QRegularExpression apart(QStringLiteral("[\\s/—():.,-]+"));
        item->setData(FoldedRole, Folded(item->text()).split(apart, Qt::SkipEmptyParts));
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            item->setCheckState(b->isChecked() ? Qt::Checked : Qt::Unchecked);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
    m_filter->clear();
    refilter();
    QWidget *host = parentWidget();
    const QPoint corner = checklist->mapTo(host, QPoint(0, 0));
    move(corner.x() + (checklist->width() - width()) / 2, corner.y() + 30);
    show();
    raise();
    m_filter->setFocus(Qt::ShortcutFocusReason);
}

QStringList DefectFinder::shownTexts() const
{
    QStringList out;
    for (int i = 0; i < m_list->count(); ++i)
        if (!m_list->item(i)->isHidden())
            out << m_list->item(i)->text();
    return out;
}

QWidget *DefectFinder::currentControl() const
{
    const QListWidgetItem *item = m_list->currentItem();
    return item && !item->isHidden() ? qobject_cast<QWidget *>(item->data(ControlRole).value<QObject *>()) : nullptr;
}

void DefectFinder::refilter()
{
    // Each typed word is the start of some word of the entry: "отб 3" finds
    // "отбои 3 блоков", and few letters narrow the list quickly.
    const QStringList words = Folded(m_filter->text()).split(u' ', Qt::SkipEmptyParts);
    QListWidgetItem *first = nullptr;
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem *item = m_list->item(i);
        const QStringList own = item->data(FoldedRole).toStringList();
        const bool shown = std::all_of(words.begin(), words.end(), [&](const QString &w) {
            return std::any_of(own.begin(), own.end(), [&](const QString &o) { return o.startsWith(w); });
        });
        item->setHidden(!shown);
        if (shown && !first)
            first = item;
    }
    m_list->setCurrentItem(first);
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
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
            // The list moves under the typing, skipping what the words hide.
            QCoreApplication::sendEvent(m_list, event);
            return true;
        }
        default:
            break;
        }
    }
    // Enter and Escape belong to the finder, not to "Далее" or a running program's «Отменить».
    if (watched == m_filter && event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            event->accept();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void DefectFinder::choose()
{
    QListWidgetItem *item = m_list->currentItem();
    if (!item || item->isHidden()) {
        QApplication::beep();
        return;
    }
    auto *control = qobject_cast<QWidget *>(item->data(ControlRole).value<QObject *>());
    if (!control) {
        cancel();
        return;
    }
    close(control);
    // A box is ticked as a press of Space ticks it, so its rule runs; a box
    // already ticked stays ticked. A value field takes the cursor.
    if (auto *b = qobject_cast<QAbstractButton *>(control)) {
        if (!b->isChecked())
            b->click();
    } else if (auto *e = qobject_cast<QLineEdit *>(control)) {
        e->selectAll();
    } else if (auto *c = qobject_cast<QComboBox *>(control); c && c->lineEdit()) {
        c->lineEdit()->selectAll();
    }
}

void DefectFinder::cancel() { close(m_returnTo); }

void DefectFinder::close(QWidget *focus)
{
    m_closing = true;
    hide();
    if (focus)
        focus->setFocus(Qt::ShortcutFocusReason);
    m_closing = false;
}

} // namespace kv
