/*
 * Keeps the shared acts cache told of written files and reads the folder only while the window is
 * shown, merging refreshes asked for in one moment.
 */
#include "app/folderwindow.h"

#include "model/storage.h"

#include <QTimer>

#include <utility>

namespace kv {

FolderWindow::FolderWindow(const Clock &clock, std::shared_ptr<ActsFolderCache> acts, QWidget *parent)
    : QWidget(parent, Qt::Window), m_clock(clock), m_acts(std::move(acts))
{
}

void FolderWindow::refresh(const QStringList &written)
{
    // Forget runs even while hidden, so the next look reads those acts again.
    m_acts->Forget(written);
    if (!isVisible())
        return;
    const PathResult acts = GetActsFolder();
    if (acts.Fault)
        Q_EMIT said(acts.message());
    else
        rebuild(acts.Path, DayFromDate(m_clock.today()));
}

void FolderWindow::refreshSoon(const QStringList &written)
{
    m_acts->Forget(written);
    // Later calls before the timer fires only forget their files.
    if (std::exchange(m_refreshDue, true))
        return;
    QTimer::singleShot(0, this, [this] {
        // Cleared first, so a refresh asked during this one schedules another.
        m_refreshDue = false;
        refresh();
    });
}

} // namespace kv
