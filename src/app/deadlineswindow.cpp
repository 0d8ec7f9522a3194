/*
 * Shows the due overview as a two-level tree. DueModel presents a DueOverview and the ScanResult
 * it was built from as one row per responsible, with that responsible's entries below it.
 * DeadlinesWindow rebuilds both on each refresh: it scans the folder, builds the overview for
 * `today` and the spin box's working days, sums the three counts into the summary line, and hands
 * scan and overview to the model in one reset. The scan is shared with the model because the
 * entries hold indexes into its acts and records. Activating an entry row emits actChosen with the
 * act's file.
 */
#include "deadlineswindow.h"

#include "model/dates.h"
#include "model/storage.h"
#include "texts/rowtexts.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSpinBox>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace kv {

namespace {
// Entry rows carry their group's number + 1; responsible rows carry 0.
constexpr quintptr kGroupRow = 0;
// ColumnCount ends the enum, so it equals the number of columns (4). index() rejects any column at
// or past it, and data() sends every column past ColStation to the defect sentence.
enum Column { ColWhen, ColAct, ColStation, ColDefect, ColumnCount };
} // namespace

void DueModel::reset(std::shared_ptr<const ScanResult> scan, DueOverview overview)
{
    // Scan and overview are swapped inside one reset, so a view never reads one overview's entries
    // against another scan's acts.
    beginResetModel();
    m_scan = std::move(scan);
    m_overview = std::move(overview);
    endResetModel();
}

QString DueModel::groupText(const DueGroup &g, int workingDays)
{
    // For example, a group with no responsible, 2 overdue, 1 today, 3 soon and 5 working days
    // reads «(без ответственного) — просрочено: 2, сегодня: 1, в ближайшие 5 раб. дн.: 3».
    return QStringLiteral("%1 — просрочено: %2, сегодня: %3, в ближайшие %4 раб. дн.: %5")
        .arg(g.Responsible.isEmpty() ? QStringLiteral("(без ответственного)") : g.Responsible)
        .arg(g.Overdue)
        .arg(g.Today)
        .arg(workingDays)
        .arg(g.Soon);
}

QString DueModel::whenText(const DueEntry &e)
{
    switch (e.When) {
    case DueWhen::Overdue:
        // An overdue entry whose Due is 0 has no deadline, so no date is shown for it.
        return e.Due == 0 ? QStringLiteral("просрочено (без срока)")
                          : QStringLiteral("просрочено (срок %1)").arg(FormatDate(e.Due));
    case DueWhen::Today: return QStringLiteral("сегодня");
    case DueWhen::Soon: return QStringLiteral("срок %1").arg(FormatDate(e.Due));
    }
    // Reached only for a When outside the three cases; it gives an empty text.
    return {};
}

QString DueModel::actPath(const QModelIndex &index) const
{
    // Responsible rows, and any row before the first reset, give an empty path, which the
    // activated handler ignores.
    if (!index.isValid() || index.internalId() == kGroupRow || !m_scan)
        return {};
    // An internal id of 3 means group 2, and the entry's Act indexes the scan's Acts.
    const DueGroup &g = m_overview.Groups[std::size_t(index.internalId() - 1)];
    return m_scan->Acts[g.Entries[std::size_t(index.row())].Act].File;
}

QModelIndex DueModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= ColumnCount)
        return {};
    // Top-level rows are the responsible groups, each marked with kGroupRow.
    if (!parent.isValid())
        return std::size_t(row) < m_overview.Groups.size() ? createIndex(row, column, kGroupRow) : QModelIndex();
    // Only group rows have children, so an entry's index never has rows below it.
    if (parent.internalId() != kGroupRow)
        return {};
    const DueGroup &g = m_overview.Groups[std::size_t(parent.row())];
    // For example, row 4 under group 2 gets internal id 3, which parent() and data() turn back
    // into group 2.
    return std::size_t(row) < g.Entries.size() ? createIndex(row, column, quintptr(parent.row()) + 1) : QModelIndex();
}

QModelIndex DueModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == kGroupRow)
        return {};
    // Parents are always made in column 0, which matches what index() creates for a top-level row.
    return createIndex(int(child.internalId() - 1), 0, kGroupRow);
}

int DueModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_overview.Groups.size());
    // Only column 0 of a group row reports children, as tree views expect.
    if (parent.internalId() != kGroupRow || parent.column() != 0)
        return 0;
    return int(m_overview.Groups[std::size_t(parent.row())].Entries.size());
}

int DueModel::columnCount(const QModelIndex &) const { return ColumnCount; }

QVariant DueModel::data(const QModelIndex &index, int role) const
{
    // Display and tool tip give the same text, so a cut cell shows its whole text on hover.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    if (index.internalId() == kGroupRow) {
        // The group's text fills only the first column; its other cells stay empty.
        if (index.column() != ColWhen)
            return {};
        return groupText(m_overview.Groups[std::size_t(index.row())], m_overview.WorkingDays);
    }
    const DueGroup &g = m_overview.Groups[std::size_t(index.internalId() - 1)];
    const DueEntry &e = g.Entries[std::size_t(index.row())];
    // Entry rows exist only after a reset, and that reset also set m_scan.
    const ScannedAct &act = m_scan->Acts[e.Act];
    switch (index.column()) {
    case ColWhen: return whenText(e);
    case ColAct: return QFileInfo(act.File).fileName();
    case ColStation: {
        const DefectRecord r = m_scan->Records.At(e.Record);
        // When the station is empty, only the place is shown, with no leading comma.
        return r.Station.isEmpty() ? r.Place : r.Station + QStringLiteral(", ") + r.Place;
    }
    // The record is shown with row number 0 and its own act's inspection day.
    default: return RowText(m_scan->Records.At(e.Record), 0, act.Inspection, RowSentence);
    }
}

Qt::ItemFlags DueModel::flags(const QModelIndex &index) const
{
    const Qt::ItemFlags flags = QAbstractItemModel::flags(index);
    // An entry never has rows below it: the view need not ask.
    return index.isValid() && index.internalId() != kGroupRow ? flags | Qt::ItemNeverHasChildren : flags;
}

QVariant DueModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ColWhen: return QStringLiteral("Ответственный, срок");
    case ColAct: return QStringLiteral("Акт");
    case ColStation: return QStringLiteral("Место");
    default: return QStringLiteral("Неисправность");
    }
}

DeadlinesWindow::DeadlinesWindow(const Clock &clock, std::shared_ptr<ActsFolderCache> acts, QWidget *parent)
    : FolderWindow(clock, std::move(acts), parent), m_tree(new QTreeView(this)), m_model(new DueModel(this)),
      m_days(new QSpinBox(this)), m_summary(new QLabel(this))
{
    setObjectName(QStringLiteral("Sroki_Okno"));
    setWindowTitle(QStringLiteral("Сроки"));
    resize(900, 520);
    m_tree->setObjectName(QStringLiteral("SrokiTree"));
    m_tree->setModel(m_model);
    m_tree->setUniformRowHeights(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->header()->setStretchLastSection(true);
    m_days->setObjectName(QStringLiteral("SrokiDays"));
    // The working days run from 1 to 30. The value is set before the valueChanged connection, so
    // loading it from the settings neither saves it back nor refreshes.
    m_days->setRange(1, 30);
    m_days->setValue(DueWorkingDays());
    m_summary->setObjectName(QStringLiteral("SrokiSummary"));

    auto *top = new QHBoxLayout;
    auto *caption = new QLabel(QStringLiteral("Скоро — в ближайшие рабочие дни:"), this);
    caption->setBuddy(m_days);
    top->addWidget(caption);
    top->addWidget(m_days);
    top->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_tree);
    layout->addWidget(m_summary);

    // Enter and a double click both activate a row.
    connect(m_tree, &QAbstractItemView::activated, this, [this](const QModelIndex &index) {
        const QString path = m_model->actPath(index);
        if (!path.isEmpty())
            Q_EMIT actChosen(path);
    });
    // The days ahead are kept in the settings; a failure to keep them is said.
    connect(m_days, &QSpinBox::valueChanged, this, [this] {
        if (const Result saved = SetDueWorkingDays(days()); !saved)
            Q_EMIT said(saved.message());
        // The tree is refreshed whether or not the setting was kept.
        refresh();
    });
}

int DeadlinesWindow::days() const { return m_days->value(); }

void DeadlinesWindow::open()
{
    show();
    raise();
    activateWindow();
    refresh();
}

void DeadlinesWindow::rebuild(const QString &actsFolder, Day today)
{
    // Shared, so the model can keep the scan alive for as long as its rows refer into it.
    auto scan = std::make_shared<ScanResult>(scanFolder(actsFolder));
    DueOverview overview = BuildDueOverview(*scan, today, m_days->value());
    // The counts are summed in 64 bits across all groups.
    std::int64_t overdue = 0, dueToday = 0, soon = 0;
    for (const DueGroup &g : overview.Groups) {
        overdue += g.Overdue;
        dueToday += g.Today;
        soon += g.Soon;
    }
    m_summary->setText(QStringLiteral("Актов: %1. Просрочено: %2, сегодня: %3, до %4: %5.")
                           .arg(scan->Acts.size())
                           .arg(overdue)
                           .arg(dueToday)
                           .arg(FormatDate(overview.Horizon))
                           .arg(soon));
    // The summary reads `scan` before it is moved here; after the move `scan` is empty.
    m_model->reset(std::move(scan), std::move(overview));
    // Each responsible shows its rows; the first row is current, for Enter.
    // At once: one layout of the rows, not one per responsible.
    m_tree->expandAll();
    // The column is sized after expanding, so that the group texts and entry texts both count.
    m_tree->resizeColumnToContents(0);
    // The current index is set only when there is at least one group; with no acts due, nothing is
    // current.
    if (m_model->rowCount() > 0)
        m_tree->setCurrentIndex(m_model->index(0, 0));
}

} // namespace kv
