// The window's parts that only the tests look into, found as the window holds
// them (its children), so that the window keeps no accessor for tests alone.
#pragma once

#include "app/Osnovn_Unit.h"
#include "app/deadlineswindow.h"
#include "app/defectmodel.h"
#include "app/entrykeys.h"
#include "app/listpanel.h"

#include <QLabel>
#include <QTableView>
#include <QTreeView>

namespace kvtest {

inline kv::DefectModel *ListModel(kv::TAForm1 &w) { return qobject_cast<kv::DefectModel *>(w.list().view()->model()); }
inline kv::EntryKeys *Keys(kv::TAForm1 &w) { return w.findChild<kv::EntryKeys *>(); }
inline kv::DeadlinesWindow *Deadlines(kv::TAForm1 &w) { return w.findChild<kv::DeadlinesWindow *>(); }
inline QLabel *ListDetail(kv::TAForm1 &w) { return qobject_cast<QLabel *>(w.control(u"ListDetail1")); }
inline QTreeView *DueTree(kv::DeadlinesWindow *d) { return d->findChild<QTreeView *>(); }
inline kv::DueModel *DueRows(kv::DeadlinesWindow *d) { return dynamic_cast<kv::DueModel *>(DueTree(d)->model()); }

} // namespace kvtest
