// A window over the acts folder («Сроки», «Графики»): it reads the folder
// through the cache the window's parts share, only while it is shown, and
// once for all that happened in a moment.
#pragma once

#include "analysis/scan.h"
#include "model/clock.h"

#include <QStringList>
#include <QWidget>

#include <memory>

namespace kv {

class FolderWindow : public QWidget {
    Q_OBJECT
public:
    // "Today" is the clock's; it must outlive the window. `acts`: the acts
    // folder as kept between looks, shared with the other windows that read it.
    FolderWindow(const Clock &clock, std::shared_ptr<ActsFolderCache> acts, QWidget *parent);

    // Reads the acts folder again and shows it for `today`.
    virtual void rebuild(const QString &actsFolder, Day today) = 0;
    // The same for the acts folder and the clock's today, while the window is
    // shown; a folder that cannot be had is said (`said`). Only acts whose
    // files changed since the last look are read again, and those named in
    // `written` (this program wrote or moved them).
    void refresh(const QStringList &written = {});
    // The same once the events of now are done: a save tells the session's
    // signal and the folder's watch, and one refresh serves both.
    void refreshSoon(const QStringList &written = {});

signals:
    // A short message for the main window's status bar.
    void said(const QString &text);

protected:
    const Clock &clock() const { return m_clock; }
    // The acts of the folder, as the cache keeps them.
    ScanResult scanFolder(const QString &actsFolder) { return m_acts->Scan(actsFolder); }

private:
    const Clock &m_clock;
    std::shared_ptr<ActsFolderCache> m_acts;
    bool m_refreshDue = false;
};

} // namespace kv
