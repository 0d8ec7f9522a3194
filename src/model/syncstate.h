// What the last sync of the acts folder into the road's archive left for the
// window to show: when it ended and how. karvelon-tool sync writes it (run by
// the user's timer or by hand) into $XDG_STATE_HOME/karvelon; the status bar
// reads it. The timer runs only with the archive's settings file
// ($XDG_CONFIG_HOME/karvelon/archive.conf); without it nothing is shown.
#pragma once

#include "model/failure.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace kv {

struct SyncState {
    QDateTime Finished;
    enum class Outcome { Done, Unread, Failed } Result = Outcome::Done;
    int Unread = 0;     // acts that could not be read (Unread)
    QString Failure;    // why it failed, as Describe words it (Failed)
    bool operator==(const SyncState &) const = default;
};

QString ArchiveSettingsPath(); // $XDG_CONFIG_HOME/karvelon/archive.conf
QString SyncStatePath();       // $XDG_STATE_HOME/karvelon/archive-sync.state

Result WriteSyncState(const SyncState &state);
// None when there is no file or it cannot be read.
std::optional<SyncState> ReadSyncState();

// The status bar's line: «Архив дороги: передано в 10:42» and the like, on
// the day `today` (a sync of another day shows its date); empty without
// the settings file. No state yet: that nothing has been sent.
QString SyncStatusText(bool configured, const std::optional<SyncState> &state, const QDate &today);

} // namespace kv
