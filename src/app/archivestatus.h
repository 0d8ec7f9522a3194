// The status bar's line on the road's archive: what the last sync (the
// user's timer, or the tool by hand) left in the state folder, followed as
// it changes. Nothing without the archive's settings file.
#pragma once

#include "model/clock.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

namespace kv {

class ArchiveSyncStatus : public QObject {
    Q_OBJECT
public:
    ArchiveSyncStatus(const Clock &clock, QObject *parent = nullptr);
    QString text() const { return m_text; }
    // Reads the files again and says when the line changed.
    void refresh();

signals:
    void changed(const QString &text);

private:
    void watch();

    const Clock &m_clock;
    QFileSystemWatcher m_watcher;
    QTimer m_minute; // a sync of yesterday shows its date
    QString m_text;
};

} // namespace kv
