// «Сроки»: what is overdue, due today and due soon over all acts of the acts
// folder, per responsible. A window of its own beside the main one, so that
// it can stay open while acts are worked on; Enter or a double click on a row
// opens its act in the dispatcher.
#pragma once

#include "analysis/deadlines.h"
#include "app/folderwindow.h"
#include "model/clock.h"

#include <QAbstractItemModel>
#include <QWidget>

#include <memory>

class QLabel;
class QSpinBox;
class QTreeView;

namespace kv {

// The overview as a tree: a row per responsible with its three counts, the
// defects below it. Texts are made only for the rows shown.
class DueModel : public QAbstractItemModel {
public:
    using QAbstractItemModel::QAbstractItemModel;
    void reset(std::shared_ptr<const ScanResult> scan, DueOverview overview);
    const DueOverview &overview() const { return m_overview; }
    // The act file of an entry's row; empty for a responsible's row.
    QString actPath(const QModelIndex &index) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The texts of a responsible's row and of an entry's first column.
    static QString groupText(const DueGroup &g, int workingDays);
    static QString whenText(const DueEntry &e);

private:
    std::shared_ptr<const ScanResult> m_scan;
    DueOverview m_overview;
};

class DeadlinesWindow : public FolderWindow {
    Q_OBJECT
public:
    DeadlinesWindow(const Clock &clock, std::shared_ptr<ActsFolderCache> acts, QWidget *parent);
    // Reads the acts folder again and shows what is due on `today`.
    void rebuild(const QString &actsFolder, Day today) override;
    // Shown, brought forward and refreshed.
    void open();
    int days() const;

signals:
    void actChosen(const QString &path);

private:
    QTreeView *m_tree;
    DueModel *m_model;
    QSpinBox *m_days;
    QLabel *m_summary;
};

} // namespace kv
