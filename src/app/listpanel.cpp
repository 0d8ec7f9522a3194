#include "app/listpanel.h"

#include "app/defectmodel.h"
#include "app/widgetform.h"
#include "dispatch/dispatcher.h"
#include "dispatch/entryundo.h"
#include "dispatch/livesession.h"
#include "texts/catalogue.h"
#include "texts/rowtexts.h"

#include <QAction>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolTip>

namespace kv {

namespace {

// The list's cells: a tool tip with the whole text, only when the cell cuts it.
class CutCellTips : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool fits(const QAbstractItemView *view, const QStyleOptionViewItem &base, const QModelIndex &index) const
    {
        QStyleOptionViewItem opt = base;
        opt.rect = view->visualRect(index);
        initStyleOption(&opt, index);
        const QStyle *style = view->style();
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, view);
        // The style keeps a margin on both sides of the text.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &opt, view) + 1;
        return opt.fontMetrics.horizontalAdvance(opt.text) <= textRect.width() - 2 * margin;
    }

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override
    {
        if (event->type() != QEvent::ToolTip)
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const QString shown = index.data(Qt::DisplayRole).toString();
        QStringList tip;
        if (!shown.isEmpty() && !fits(view, option, index))
            tip << shown;
        if (const QString repeat = index.data(Qt::ToolTipRole).toString(); !repeat.isEmpty())
            tip << repeat;
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(event->globalPos(), tip.join(u'\n'), view->viewport(), view->visualRect(index));
        return true;
    }

    // A repeated defect keeps an amber bar at the row's start even while the
    // row is selected and the selection colour covers its background.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        if (index.column() != 0)
            return;
        const QVariant mark = index.data(Qt::BackgroundRole);
        if (mark.canConvert<QColor>() && mark.value<QColor>().isValid())
            painter->fillRect(QRect(option.rect.left(), option.rect.top(), RepeatBarWidth, option.rect.height()),
                              QColor(230, 140, 0));
    }
    static constexpr int RepeatBarWidth = 6;
};

} // namespace

ListPanel::ListPanel(LiveSession &live, DefectModel *model, QWidget *client, Hooks hooks)
    : QWidget(client), m_live(live), m_session(live.state()), m_hooks(std::move(hooks)), m_model(model)
{
    // The defect list lies above the checklists in the same place.
    setObjectName(QStringLiteral("Panel1"));
    setGeometry(8, 120, 855, 440);
    setAutoFillBackground(true); // covers the checklist beneath it
    hide();

    // Below the list, the current row's whole sentence, wrapped: the sentence
    // column cannot show a long one in a single line.
    constexpr int detailHeight = 58;
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("ListView1"));
    m_view->setGeometry(0, 0, width(), height() - detailHeight - 2);
    m_detail = new QLabel(this);
    m_detail->setObjectName(QStringLiteral("ListDetail1"));
    m_detail->setGeometry(0, height() - detailHeight, width(), detailHeight);
    m_detail->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_detail->setWordWrap(true);
    m_detail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_detail->setMargin(3);
    m_detail->setAutoFillBackground(true);
    m_detail->setBackgroundRole(QPalette::Base);
    QFont detailFont(QStringLiteral("Liberation Sans"));
    detailFont.setPointSize(10);
    m_detail->setFont(detailFont);
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the list (for «Назад»); the arrows move in it.
    m_view->setTabKeyNavigation(false);
    m_view->setShowGrid(true);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setDefaultSectionSize(24);
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont listFont(QStringLiteral("Liberation Sans"));
    listFont.setPointSize(14);
    m_view->setFont(listFont);
    m_view->setItemDelegate(new CutCellTips(m_view));
    auto *header = m_view->horizontalHeader();
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setMinimumSectionSize(20);
    header->setFont(client->font());
    // The columns are sized to their texts in the list's font (fitColumns);
    // the sentence takes what is left.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(RowSentence, QHeaderView::Stretch);
    connect(header, &QHeaderView::sectionClicked, this, &ListPanel::ListView1ColumnClick);
    connect(m_view, &QAbstractItemView::clicked, this, &ListPanel::ListView1Click);
    connect(m_view, &QAbstractItemView::doubleClicked, this, [this] { m_hooks.run([this] { ListView1DblClick(); }); });
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { showDetail(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { showDetail(); });
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] { showDetail(); });
    fitColumns();

    auto *menu = new QMenu(m_view);
    menu->setObjectName(QStringLiteral("PopupMenu_L1"));
    m_remove = menu->addAction(CommandCaption(u"UDal_L1"));
    m_remove->setObjectName(QStringLiteral("UDal_L1"));
    // The Delete key in the list is the same command, under the same rule.
    m_remove->setShortcut(QKeySequence::Delete);
    m_remove->setShortcutContext(Qt::WidgetShortcut);
    m_view->addAction(m_remove);
    connect(m_remove, &QAction::triggered, this, [this] { m_hooks.command(Command::DeleteRow); });
    // Esc leaves the list as «Назад» does.
    auto *back = new QAction(this);
    back->setObjectName(QStringLiteral("ListBack"));
    back->setShortcut(QKeySequence(Qt::Key_Escape));
    back->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(back);
    connect(back, &QAction::triggered, this, [this] { m_hooks.command(Command::Exit); });
    // A click below the rows is a click on the table too.
    m_view->viewport()->installEventFilter(this);
    // A completion mark set by mistake is cleared on its row.
    m_clearMark = menu->addAction(CommandCaption(u"Snyat_Otm"));
    m_clearMark->setObjectName(QStringLiteral("Snyat_Otm"));
    connect(m_clearMark, &QAction::triggered, this, [this] { m_hooks.command(Command::ClearMark); });
    connect(menu, &QMenu::aboutToShow, this, [this] {
        const int row = currentRow();
        m_clearMark->setEnabled(row >= 0 && CanClearCompletionMark(m_session, row));
    });
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &at) { menu->popup(m_view->viewport()->mapToGlobal(at)); });

    // Another act: no column's order holds (before its rows are shown).
    connect(&m_live, &LiveSession::actChanged, this, [this] { m_order = {}; });
    connect(&m_live, &LiveSession::listChanged, this, &ListPanel::refresh);
}

void ListPanel::addTo(Controls &controls)
{
    controls.add(this);
    controls.add(m_view);
    controls.add(m_detail);
    controls.add(m_remove);
    controls.add(m_clearMark);
}

void ListPanel::refresh()
{
    ListShownAgain(m_session, m_order, m_model->rowCount());
    // The same rows, marked or reordered: the selection stays where it was.
    // Rows added or taken while the list is shown (a save that added this
    // act to one on disk): the selection stays on its place, the list keeps the focus.
    const int selected = selectedRow();
    if (const int rows = int(m_session.Defects.size()); rows != m_model->rowCount()) {
        m_model->setRowCount(rows);
        if (isVisible() && selected >= 0 && m_selectAfter < 0 && rows > 0)
            m_view->selectionModel()->setCurrentIndex(m_model->index(std::min(selected, rows - 1), 0),
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        m_model->repaint();
    }
    // The arrow first: it takes room in its heading.
    showSortIndicator();
    fitColumns();
    if (m_selectAfter >= 0)
        selectRow(std::exchange(m_selectAfter, -1));
}

void ListPanel::ListView1ColumnClick(int column)
{
    m_hooks.run([this, column] { ColumnClick(m_live.state(), m_order, column); });
    showSortIndicator();
    fitColumns();
}

void ListPanel::ListView1Click()
{
    if (selectedRow() < 0)
        selectRow(m_model->rowCount() - 1);
}

void ListPanel::UDal_L1Click()
{
    const int row = selectedRow();
    if (row < 0 || !m_remove->isEnabled())
        return;
    // Selected once the list shows the rows left: the session tells it when
    // the command ends, which may be after this.
    m_selectAfter = m_live.deleteRow(row);
    if (m_selectAfter >= 0 && m_model->rowCount() == int(m_session.Defects.size()))
        selectRow(std::exchange(m_selectAfter, -1));
}

void ListPanel::ListView1DblClick()
{
    if (const int row = selectedRow(); row >= 0)
        m_live.makeDueToday(row);
}

void ListPanel::Snyat_OtmClick()
{
    if (const int row = currentRow(); row >= 0)
        m_live.clearMark(row);
}

void ListPanel::fitColumns()
{
    // Every column but the sentence is as wide as its widest text in the
    // list's font, and never narrower than its heading; the sentence takes
    // what is left, at least half the list. A cell cut all the same shows
    // whole in its tool tip and in the line under the list.
    const QHeaderView *header = m_view->horizontalHeader();
    const QFontMetrics list(m_view->font());
    const int pad = 2 * (m_view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1) + 8;
    const auto heading = [header](int column) { return header->sectionSizeHint(column); };
    const auto fit = [&](int column, const QStringList &texts, int most) {
        int w = heading(column);
        for (const QString &t : texts)
            w = std::max(w, std::min(list.horizontalAdvance(t) + pad, most));
        m_view->setColumnWidth(column, w);
    };
    const auto count = m_session.Defects.size();
    const QString widestNumber(QString::number(std::max<std::size_t>(count, 9)).size(), u'0');
    QSet<QString> stations, dues, responsibles, dones;
    const Day inspection = m_model->inspectionDate();
    for (const DefectRecord &r : m_session.Defects) {
        stations.insert(r.Station);
        dues.insert(DueText(r, inspection));
        responsibles.insert(ResponsibleText(r));
        dones.insert(DoneText(r));
    }
    const auto widest = [&](const QSet<QString> &texts) {
        QString out;
        int best = -1;
        for (const QString &t : texts)
            if (const int w = list.horizontalAdvance(t); w > best) {
                best = w;
                out = t;
            }
        return out;
    };
    fit(RowNumber, {widestNumber}, 90);
    fit(RowStation, {widest(stations)}, 220);
    fit(RowDue, {widest(dues)}, 160);
    fit(RowResponsible, {widest(responsibles)}, 190);
    fit(RowDone, {widest(dones)}, 160);
    // The sentence keeps at least half the list: a long station or
    // responsible name gives way first, then the dates, never past the heading.
    // (From the view's own width: hidden, its viewport is not laid out yet.)
    const int half = (m_view->width() - 2 * m_view->frameWidth()
                      - m_view->verticalScrollBar()->sizeHint().width() + 1) / 2;
    int others = 0;
    for (int c = 0; c < RowColumnCount; ++c)
        if (c != RowSentence)
            others += m_view->columnWidth(c);
    for (int column : {int(RowStation), int(RowResponsible), int(RowDue), int(RowDone)}) {
        if (others <= half)
            break;
        const int width = m_view->columnWidth(column);
        const int narrower = std::max(std::min(heading(column), width), width - (others - half));
        m_view->setColumnWidth(column, narrower);
        others -= width - narrower;
    }
}

void ListPanel::showSortIndicator()
{
    QHeaderView *header = m_view->horizontalHeader();
    const QSignalBlocker block(header);
    header->setSortIndicatorShown(m_order.Column >= 0);
    header->setSortIndicator(m_order.Column, m_order.Descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    header->viewport()->update();
}

void ListPanel::showDetail()
{
    const QModelIndex at = m_view->currentIndex();
    if (!at.isValid() || std::size_t(at.row()) >= m_session.Defects.size() || at.row() >= m_model->rowCount()) {
        m_detail->clear();
        return;
    }
    const DefectRecord &r = m_session.Defects[std::size_t(at.row())];
    QString text = QString::number(at.row() + 1) + QStringLiteral(". ") + DefectText(r);
    // The repeat mark in words, for whoever reads the list by keyboard.
    if (const QString repeat = m_model->data(m_model->index(at.row(), 0), Qt::ToolTipRole).toString(); !repeat.isEmpty())
        text += u'\n' + repeat;
    m_detail->setText(text);
}

bool ListPanel::cellFits(int row, int column) const
{
    const QModelIndex at = m_model->index(row, column);
    QStyleOptionViewItem option;
    option.initFrom(m_view);
    option.font = m_view->font();
    option.fontMetrics = QFontMetrics(option.font);
    const auto *tips = dynamic_cast<const CutCellTips *>(m_view->itemDelegate());
    return tips && tips->fits(m_view, option, at);
}

void ListPanel::shown(bool first)
{
    const int selected = selectedRow();
    if (first || selected < 0)
        selectRow(0);
    else
        selectRow(selected);
    // An empty list still holds the focus, so that Esc and Ctrl+L leave it.
    m_view->setFocus(Qt::OtherFocusReason);
}

void ListPanel::selectRow(int index)
{
    if (index < 0 || index >= m_model->rowCount())
        return;
    const QModelIndex at = m_model->index(index, 0);
    m_view->scrollTo(at);
    m_view->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_view->setFocus(Qt::OtherFocusReason);
}

int ListPanel::currentRow() const
{
    const QModelIndex current = m_view->currentIndex();
    return current.isValid() ? current.row() : -1;
}

int ListPanel::selectedRow() const
{
    const QModelIndexList rows = m_view->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

bool ListPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::MouseButtonRelease
        && !m_view->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint()).isValid())
        // After the view has taken the release itself, which may still change the selection.
        QTimer::singleShot(0, this, [this] { ListView1Click(); });
    return QWidget::eventFilter(watched, event);
}

} // namespace kv
