/*
 * Charts the defects of the acts folder, or of the act on screen, in a window of its own.
 * rebuild() takes the folder and today's day and scans the folder; the whole tree is scanned only
 * when the places' chart needs it. The kind box and the filters feed draw(), which builds m_data,
 * swaps the chart and fills the table of its numbers. A bar click or Enter in the table goes to
 * showBar(), which lists that bar's records. showBar() and the picture saving both read m_data, so
 * they always follow the last draw().
 */
#include "app/chartswindow.h"

#include "charts/chartdraw.h"
#include "model/storage.h"
#include "texts/rowtexts.h"

#include <QAbstractBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kv {

using namespace charts;

namespace {

// A list of a thousand rows is read by nobody; the count says the rest.
constexpr std::size_t kListed = 1000;

} // namespace

// Builds and lays out every control; the data comes later, from rebuild() and actChanged().
ChartsWindow::ChartsWindow(const Clock &clock, std::shared_ptr<ActsFolderCache> acts, ActSource act, QWidget *parent)
    : FolderWindow(clock, std::move(acts), parent), m_act(std::move(act)), m_kind(new QComboBox(this)),
      m_period(new QCheckBox(QStringLiteral("&Период с"), this)), m_from(new QDateEdit(this)),
      m_to(new QDateEdit(this)), m_station(new QComboBox(this)), m_section(new QComboBox(this)),
      m_question(new QLabel(this)), m_view(new QChartView(this)), m_table(new QTableWidget(this)),
      m_records(new QTreeWidget(this)), m_recordsCaption(new QLabel(this)),
      m_save(new QPushButton(QStringLiteral("&Сохранить картинку"), this))
{
    setObjectName(QStringLiteral("Grafiki_Okno"));
    setWindowTitle(QStringLiteral("Графики"));
    resize(1000, 720);
    m_kind->setObjectName(QStringLiteral("GrafikiVid"));
    for (ChartKind kind : kFolderCharts)
        m_kind->addItem(ChartTitle(kind), int(kind));
    m_period->setObjectName(QStringLiteral("GrafikiPeriod"));
    // The date boxes are greyed until «Период с» is ticked; the period's toggle enables them.
    const QDate today = clock.today();
    for (QDateEdit *edit : {m_from, m_to}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        edit->setEnabled(false);
    }
    m_from->setObjectName(QStringLiteral("GrafikiS"));
    m_to->setObjectName(QStringLiteral("GrafikiPo"));
    // The default period is twelve whole months ending today: on 15.03 the start is 15.04 of the
    // year before, minus 14 days, which gives 01.04.
    m_from->setDate(today.addMonths(-11).addDays(1 - today.day()));
    m_to->setDate(today);
    m_station->setObjectName(QStringLiteral("GrafikiStanciya"));
    m_section->setObjectName(QStringLiteral("GrafikiUchastok"));
    m_question->setObjectName(QStringLiteral("GrafikiVopros"));
    m_view->setObjectName(QStringLiteral("GrafikiChart"));
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setMinimumSize(560, 360);
    // The chart's numbers as a table: read by keyboard and screen readers,
    // and Enter on a cell lists its defects as a click on its bar does.
    m_table->setObjectName(QStringLiteral("GrafikiTablica"));
    // Cells are read-only; Enter or a double click activates a cell and lists its bar's records.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the table for the next control; the arrows move among its cells.
    m_table->setTabKeyNavigation(false);
    m_table->setAccessibleName(QStringLiteral("Числа графика"));
    m_table->setMaximumWidth(420); // the chart has the room; the table its numbers
    m_records->setObjectName(QStringLiteral("GrafikiNedostatki"));
    m_records->setRootIsDecorated(false);
    m_records->setUniformRowHeights(true);
    m_records->setAccessibleName(QStringLiteral("Недостатки столбца"));
    QStringList captions;
    for (const QString &c : RowCaptions())
        captions << c;
    m_records->setHeaderLabels(captions);
    m_recordsCaption->setObjectName(QStringLiteral("GrafikiPodpis"));
    m_recordsCaption->setText(QStringLiteral("Щелчок по столбцу или Enter в таблице — его недостатки."));
    m_save->setObjectName(QStringLiteral("GrafikiSohranit"));

    auto *filters = new QHBoxLayout;
    auto *kindCaption = new QLabel(QStringLiteral("&График:"), this);
    kindCaption->setBuddy(m_kind);
    filters->addWidget(kindCaption);
    filters->addWidget(m_kind, 1);
    filters->addWidget(m_period);
    filters->addWidget(m_from);
    auto *toCaption = new QLabel(QStringLiteral("по"), this);
    toCaption->setBuddy(m_to);
    filters->addWidget(toCaption);
    filters->addWidget(m_to);
    auto *stationCaption = new QLabel(QStringLiteral("С&танция:"), this);
    stationCaption->setBuddy(m_station);
    filters->addWidget(stationCaption);
    filters->addWidget(m_station);
    auto *sectionCaption = new QLabel(QStringLiteral("&Участок:"), this);
    sectionCaption->setBuddy(m_section);
    filters->addWidget(sectionCaption);
    filters->addWidget(m_section);
    auto *top = new QHBoxLayout;
    top->addWidget(m_question, 1);
    top->addWidget(m_save);
    auto *split = new QSplitter(Qt::Vertical, this);
    auto *upper = new QSplitter(Qt::Horizontal, split);
    upper->addWidget(m_view);
    upper->addWidget(m_table);
    upper->setStretchFactor(0, 3);
    upper->setStretchFactor(1, 1);
    auto *lower = new QWidget(split);
    auto *lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addWidget(m_recordsCaption);
    lowerLayout->addWidget(m_records);
    split->addWidget(upper);
    split->addWidget(lower);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addLayout(top);
    layout->addWidget(split, 1);
    // Keyboard order: the filters left to right, then saving, the numbers and the records.
    setTabOrder(m_kind, m_period);
    setTabOrder(m_period, m_from);
    setTabOrder(m_from, m_to);
    setTabOrder(m_to, m_station);
    setTabOrder(m_station, m_section);
    setTabOrder(m_section, m_save);
    setTabOrder(m_save, m_table);
    setTabOrder(m_table, m_records);

    // A change of the dates, station or section only redraws; the lists themselves stay.
    const auto redraw = [this] { draw(); };
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this] {
        // The places' chart reads the whole tree, "Отработанные" included.
        if (kind() == ChartKind::Places && !m_treeScan && !m_folder.isEmpty())
            m_treeScan = ScanActsTree(m_folder);
        fillFilters();
        draw();
    });
    connect(m_period, &QCheckBox::toggled, this, [this](bool on) {
        m_from->setEnabled(on);
        m_to->setEnabled(on);
        draw();
    });
    connect(m_from, &QDateEdit::dateChanged, this, redraw);
    connect(m_to, &QDateEdit::dateChanged, this, redraw);
    connect(m_station, &QComboBox::currentIndexChanged, this, redraw);
    connect(m_section, &QComboBox::currentIndexChanged, this, redraw);
    // A row is a category and a column a bar set, as showBar() takes them; a column of a line is
    // past the bar sets, so it lists nothing.
    connect(m_table, &QTableWidget::cellActivated, this, [this](int row, int column) {
        showBar(std::size_t(column), std::size_t(row));
    });
    connect(m_save, &QPushButton::clicked, this, &ChartsWindow::saveAs);
}

// The kind is kept as the item's data, not its index, because the act's item comes and goes.
ChartKind ChartsWindow::kind() const { return ChartKind(m_kind->currentData().toInt()); }

// A kind not in the box, such as the act's with no act on screen, leaves the choice as it was.
void ChartsWindow::setKind(ChartKind kind)
{
    const int at = m_kind->findData(int(kind));
    if (at >= 0)
        m_kind->setCurrentIndex(at);
}

// The window is brought to the front and read again, and focus goes to the chart's kind.
void ChartsWindow::open()
{
    show();
    raise();
    activateWindow();
    refresh();
    m_kind->setFocus();
}

// Adds, renames or removes the act's item so that the box matches what m_act gives now.
void ChartsWindow::actChanged()
{
    // The act's chart is offered while an act is on screen.
    const std::optional<ActOnScreen> act = m_act ? m_act() : std::nullopt;
    const int at = m_kind->findData(int(ChartKind::Act));
    if (act && at < 0)
        m_kind->addItem(ChartTitle(ChartKind::Act) + QStringLiteral(": ") + act->Name, int(ChartKind::Act));
    else if (act)
        m_kind->setItemText(at, ChartTitle(ChartKind::Act) + QStringLiteral(": ") + act->Name);
    else if (at >= 0)
        m_kind->removeItem(at); // choosing another chart draws it
    // A hidden window is drawn when it is opened.
    if (isVisible() && kind() == ChartKind::Act)
        draw();
}

// A new folder or a new day: the old tree scan is dropped, so the places' chart can never show a
// tree that is out of date.
void ChartsWindow::rebuild(const QString &actsFolder, Day today)
{
    m_folder = actsFolder;
    m_today = today;
    m_folderScan = scanFolder(actsFolder);
    m_treeScan.reset();
    // Other kinds leave the tree unscanned; choosing «Places» later scans it in the kind box's
    // handler.
    if (kind() == ChartKind::Places)
        m_treeScan = ScanActsTree(actsFolder);
    fillFilters();
    actChanged();
    draw();
}

// Places without a tree scan, which happens when the folder is empty, fall back to the folder
// scan.
const ScanResult &ChartsWindow::scanOf(ChartKind chartKind)
{
    if (chartKind == ChartKind::Places && m_treeScan)
        return *m_treeScan;
    return m_folderScan;
}

void ChartsWindow::fillFilters()
{
    // The choice stays when the new lists still hold it.
    const ScanResult &scan = scanOf(kind());
    const auto fill = [](QComboBox *box, const QString &all, const QStringList &names) {
        // Item 0 stands for "all", so a choice at 0 is remembered as no name.
        const QString chosen = box->currentIndex() > 0 ? box->currentText() : QString();
        // Without the blocker each clear and add would redraw; callers draw once afterwards.
        const QSignalBlocker quiet(box);
        box->clear();
        box->addItem(all);
        box->addItems(names);
        // A name missing from the new list gives -1, and the box goes back to "all".
        box->setCurrentIndex(std::max(0, box->findText(chosen)));
    };
    fill(m_station, QStringLiteral("Все станции"), StationsOf(scan));
    fill(m_section, QStringLiteral("Все участки"), SectionsOf(scan));
}

// An unticked period or an "all" item leaves that field of the filter unset, so it does not narrow
// the chart.
ChartFilter ChartsWindow::filter() const
{
    ChartFilter f;
    if (m_period->isChecked()) {
        f.From = m_from->date();
        f.To = m_to->date();
    }
    if (m_station->currentIndex() > 0)
        f.Station = m_station->currentText();
    if (m_section->currentIndex() > 0)
        f.Section = m_section->currentText();
    return f;
}

// Rebuilds everything from the current choice: the filters' state, m_data, the chart and the
// table. The old list of records is cleared because its bar may be gone.
void ChartsWindow::draw()
{
    const ChartKind chosen = kind();
    // The act's chart is of one act, so the folder filters mean nothing there and are greyed.
    const bool filtering = chosen != ChartKind::Act;
    for (QWidget *w : std::initializer_list<QWidget *>{m_period, m_station, m_section})
        w->setEnabled(filtering);
    m_from->setEnabled(filtering && m_period->isChecked());
    m_to->setEnabled(filtering && m_period->isChecked());
    if (chosen == ChartKind::Act) {
        const std::optional<ActOnScreen> act = m_act ? m_act() : std::nullopt;
        // With the act's item chosen but no act given, the chart is drawn empty.
        m_data = act ? ActChart(act->Defects, act->Inspection, m_today, act->Name) : ChartData{};
    } else {
        m_data = FolderChart(chosen, scanOf(chosen), m_today, filter());
    }
    m_question->setText(ChartQuestion(chosen));
    // The old chart is taken before it is replaced, then deleted once the view holds the new one.
    QChart *old = m_view->chart();
    QChart *chart = MakeChart(m_data, LookOf(palette())).release();
    m_view->setChart(chart); // the view owns it; the one before is ours to delete
    delete old;
    m_view->setBackgroundBrush(palette().color(QPalette::Base));
    for (QAbstractSeries *series : chart->series()) {
        auto *bars = qobject_cast<QAbstractBarSeries *>(series);
        if (!bars)
            continue;
        const auto count = std::size_t(m_data.Categories.size());
        // Each redraw builds new series, so these connections go with the chart that is deleted
        // next time.
        connect(bars, &QAbstractBarSeries::clicked, this, [this, count](int index, QBarSet *set) {
            // A horizontal chart lists its categories from the top down.
            const auto at = std::size_t(index);
            // With 5 categories, bar index 0 of a horizontal chart is category 4, the last in
            // m_data and the first row of the table.
            showBar(set->property("set").toULongLong(), m_data.Horizontal ? count - 1 - at : at);
        });
    }
    // The table: a row per category, a column per bar set (and per line).
    m_table->clear();
    QStringList columns;
    for (const BarSet &set : m_data.Bars)
        columns << set.Name;
    // In a chart with days across, its lines get no columns in the table.
    if (!m_data.DaysAcross)
        for (const Line &line : m_data.Lines)
            columns << line.Name;
    m_table->setColumnCount(int(columns.size()));
    m_table->setHorizontalHeaderLabels(columns);
    m_table->setRowCount(int(m_data.Categories.size()));
    m_table->setVerticalHeaderLabels(m_data.Categories);
    // Each set's values, and each line's points, are read by row, one for each category.
    for (int row = 0; row < m_table->rowCount(); ++row) {
        int column = 0;
        for (const BarSet &set : m_data.Bars)
            m_table->setItem(row, column++, new QTableWidgetItem(QString::number(set.Values[std::size_t(row)])));
        if (!m_data.DaysAcross)
            for (const Line &line : m_data.Lines)
                m_table->setItem(row, column++,
                                 new QTableWidgetItem(QString::number(line.Points[std::size_t(row)].Y)));
    }
    m_table->resizeColumnsToContents();
    m_records->clear();
}

// Lists the records behind one bar: a bar set and a category of m_data.
void ChartsWindow::showBar(std::size_t set, std::size_t category)
{
    m_records->clear();
    // An index past m_data, such as a table column of a line, leaves the list empty.
    if (set >= m_data.Bars.size() || category >= std::size_t(m_data.Categories.size()))
        return;
    const ScanResult &scan = scanOf(m_data.Kind);
    const std::vector<std::uint32_t> records = RecordsOf(m_data, scan, m_today, set, category);
    QList<QTreeWidgetItem *> items;
    // At most kListed rows are built; rows are numbered from 1, and each is dated by its own act's
    // inspection.
    for (std::size_t k = 0; k < std::min(records.size(), kListed); ++k) {
        const std::uint32_t r = records[k];
        const auto texts = RowTexts(scan.Records.At(r), qsizetype(k + 1), scan.ActOf(r).Inspection);
        items << new QTreeWidgetItem(QStringList(texts.begin(), texts.end()));
    }
    m_records->addTopLevelItems(items);
    // For example "Станция А, устранено: 1500", when the bar set is named "Устранено" and 1500
    // records match.
    QString caption = QStringLiteral("%1, %2: %3").arg(m_data.Categories[qsizetype(category)],
                                                       m_data.Bars[set].Name.toLower())
                          .arg(records.size());
    if (records.size() > kListed)
        caption += QStringLiteral(" (показаны первые %1)").arg(kListed);
    m_recordsCaption->setText(caption);
    // A bar click marks the matching cell, so the table and the chart show the same choice.
    m_table->setCurrentCell(int(category), int(set));
}

// The format comes from the path's ending; any other ending fails before anything is drawn.
Result ChartsWindow::saveTo(const QString &path) const
{
    const std::optional<PictureFormat> format = PictureFormatOf(path);
    // The failure says which three endings are taken.
    if (!format)
        return Failure{Operation::SavePicture, path, Cause::BadName,
                       QStringLiteral("картинка сохраняется как .png, .svg или .pdf")};
    // Drawn again offscreen, as large as on screen, in the window's look.
    const QSizeF size = m_view->size();
    return WriteFileAtomically(path, RenderChart(m_data, *format, size, LookOf(palette())), Operation::SavePicture);
}

// Asks for a path and saves the last drawn chart; the outcome goes out through said().
void ChartsWindow::saveAs()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The name offered is the chart's word with ".png", in the user's documents folder.
    const QString name = folder + u'/' + ChartWord(m_data.Kind) + QStringLiteral(".png");
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Сохранить картинку"), name,
        QStringLiteral("Картинка PNG (*.png);;Рисунок SVG (*.svg);;Документ PDF (*.pdf)"));
    // An empty path means the dialog was cancelled, and nothing is written.
    if (path.isEmpty())
        return;
    if (const Result saved = saveTo(path); !saved)
        Q_EMIT said(saved.message());
    else
        Q_EMIT said(QStringLiteral("Картинка сохранена: %1").arg(path));
}

// The chart's colours come from LookOf(palette()) when it is drawn, so a palette change redraws
// it.
void ChartsWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Another look: the chart takes its colours.
    if (event->type() == QEvent::PaletteChange && isVisible())
        draw();
}

} // namespace kv
