// The window's parts that only the tests look into, found as the window holds
// them (its children), so that the window keeps no accessor for tests alone.
#pragma once

#include "app/Osnovn_Unit.h"
#include "app/deadlineswindow.h"
#include "app/defectfinder.h"
#include "app/defectmodel.h"
#include "app/entrykeys.h"
#include "app/listpanel.h"

#include <QLabel>
#include <QListWidget>
#include <QTableView>
#include <QTreeView>

namespace kvtest {

inline kv::DefectModel *ListModel(kv::TAForm1 &w) { return qobject_cast<kv::DefectModel *>(w.list().view()->model()); }
inline kv::EntryKeys *Keys(kv::TAForm1 &w) { return w.findChild<kv::EntryKeys *>(); }
inline kv::DeadlinesWindow *Deadlines(kv::TAForm1 &w) { return w.findChild<kv::DeadlinesWindow *>(); }
inline QLabel *ListDetail(kv::TAForm1 &w) { return qobject_cast<QLabel *>(w.control(u"ListDetail1")); }
inline QTreeView *DueTree(kv::DeadlinesWindow *d) { return d->findChild<QTreeView *>(); }
inline kv::DueModel *DueRows(kv::DeadlinesWindow *d) { return dynamic_cast<kv::DueModel *>(DueTree(d)->model()); }

// The finder's lines shown now, in order.
inline QStringList FinderTexts(const kv::DefectFinder *f)
{
    QStringList out;
    for (int i = 0; i < f->list()->count(); ++i)
        out << f->list()->item(i)->text();
    return out;
}
// The box or field a line of the finder ticks (0: the first line), or nullptr.
inline QWidget *FinderControl(kv::TAForm1 &w, const kv::DefectFinder *f, int line)
{
    const QListWidgetItem *item = f->list()->item(line);
    if (!item)
        return nullptr;
    const QString name = item->data(kv::DefectFinder::ControlRole).toString();
    return w.control(name.isEmpty() ? QStringLiteral("ComboBox_Dop") : name);
}
// The line Enter would take now.
inline QWidget *FinderControl(kv::TAForm1 &w, const kv::DefectFinder *f)
{
    return FinderControl(w, f, f->list()->currentRow());
}

} // namespace kvtest
