#include "app/archivestatus.h"

#include "model/syncstate.h"

#include <QDir>
#include <QFileInfo>

namespace kv {

ArchiveSyncStatus::ArchiveSyncStatus(const Clock &clock, QObject *parent) : QObject(parent), m_clock(clock)
{
    // The files are replaced whole (written beside and renamed): their folders are watched.
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { refresh(); });
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { refresh(); });
    m_minute.setInterval(60000);
    connect(&m_minute, &QTimer::timeout, this, [this] { refresh(); });
    m_minute.start();
    refresh();
}

void ArchiveSyncStatus::watch()
{
    for (const QString &file : {ArchiveSettingsPath(), SyncStatePath()}) {
        // The nearest folder that exists: a folder made later is seen from its parent.
        QString folder = QFileInfo(file).absolutePath();
        while (!QFileInfo::exists(folder) && folder != QDir::rootPath())
            folder = QFileInfo(folder).absolutePath();
        if (!m_watcher.directories().contains(folder))
            m_watcher.addPath(folder);
    }
}

void ArchiveSyncStatus::refresh()
{
    watch();
    const QString text =
        SyncStatusText(QFileInfo::exists(ArchiveSettingsPath()), ReadSyncState(), m_clock.now().date());
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT changed(m_text);
}

} // namespace kv
