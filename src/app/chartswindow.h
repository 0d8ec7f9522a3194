// «Графики»: the charts of the division's defects over the acts folder, in a
// window of its own beside the main one (as «Сроки»), for the dispatcher
// mode. A period and a station or section choose the acts; a click on a bar,
// or Enter on its cell in the table beside the chart, lists the defects it
// counts; «Сохранить картинку» writes the chart as PNG, SVG or PDF.
#pragma once

#include "analysis/scan.h"
#include "app/folderwindow.h"
#include "charts/chartdata.h"
#include "model/clock.h"
#include "model/failure.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QChartView;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableWidget;
class QTreeWidget;

namespace kv {

class ChartsWindow : public FolderWindow {
    Q_OBJECT
public:
    // The act the dispatcher has on screen, for its own chart.
    struct ActOnScreen {
        DefectList Defects;
        Day Inspection = 0;
        QString Name;
    };
    using ActSource = std::function<std::optional<ActOnScreen>()>;

    ChartsWindow(const Clock &clock, std::shared_ptr<ActsFolderCache> acts, ActSource act, QWidget *parent);

    // Shown, brought forward and refreshed.
    void open();
    // The act on screen changed: its chart is drawn again when shown.
    void actChanged();
    // Reads the folder and draws the chosen chart for `today`.
    void rebuild(const QString &actsFolder, Day today) override;

    // The chart chosen: one of the folder's, or the act's when there is one.
    void setKind(charts::ChartKind kind);
    charts::ChartKind kind() const;
    const charts::ChartData &chart() const { return m_data; }
    // Lists the defects of the bar (bar set `set`, category `category`, as
    // the data counts them).
    void showBar(std::size_t set, std::size_t category);
    // The chart as the file's suffix says (.png, .svg, .pdf), as large as it
    // is on screen, through the one writer.
    Result saveTo(const QString &path) const;

protected:
    void changeEvent(QEvent *event) override;

private:
    charts::ChartFilter filter() const;
    const ScanResult &scanOf(charts::ChartKind kind);
    void fillFilters();
    void draw();
    void saveAs();

    ActSource m_act;
    QString m_folder;
    Day m_today = 0;
    ScanResult m_folderScan;
    std::optional<ScanResult> m_treeScan; // read when a chart needs the whole tree
    charts::ChartData m_data;
    QComboBox *m_kind;
    QCheckBox *m_period;
    QDateEdit *m_from, *m_to;
    QComboBox *m_station, *m_section;
    QLabel *m_question;
    QChartView *m_view;
    QTableWidget *m_table;
    QTreeWidget *m_records;
    QLabel *m_recordsCaption;
    QPushButton *m_save;
};

} // namespace kv
