/*
 * Builds the XDG paths of the archive settings file and the sync state file, and writes and reads
 * a SyncState as "key=value" lines. It also turns an optional SyncState into the status bar's
 * line. WriteSyncState creates the state folder and then replaces the file atomically.
 * ReadSyncState parses it back and accepts it only with a valid time and a known outcome.
 * SyncStatusText formats what was read, against the caller's current date.
 */
#include "syncstate.h"

#include "storage.h"

#include <QDir>
#include <QFile>

namespace kv {

namespace {

QString Folder(const char *variable, const QString &fallback)
{
    QString base = qEnvironmentVariable(variable);
    // An unset, empty or relative variable falls back to the home folder; with XDG_STATE_HOME
    // unset the state folder is $HOME/.local/state/karvelon.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + fallback;
    return base + QStringLiteral("/karvelon");
}

const char *Word(SyncState::Outcome o)
{
    switch (o) {
    case SyncState::Outcome::Done: return "done";
    case SyncState::Outcome::Unread: return "unread";
    case SyncState::Outcome::Failed: return "failed";
    }
    // An Outcome value outside the three cases is written as "failed".
    return "failed";
}

} // namespace

QString ArchiveSettingsPath()
{
    return Folder("XDG_CONFIG_HOME", QStringLiteral("/.config")) + QStringLiteral("/archive.conf");
}

QString SyncStatePath()
{
    return Folder("XDG_STATE_HOME", QStringLiteral("/.local/state")) + QStringLiteral("/archive-sync.state");
}

Result WriteSyncState(const SyncState &state)
{
    // The time is stored in UTC ISO form; ReadSyncState parses it with Qt::ISODate, and
    // SyncStatusText converts it back to local time.
    QByteArray text = "finished=" + state.Finished.toUTC().toString(Qt::ISODate).toUtf8() + '\n';
    text += QByteArray("outcome=") + Word(state.Result) + '\n';
    text += "unread=" + QByteArray::number(state.Unread) + '\n';
    QString failure = state.Failure;
    // Each key must stay on one line, because the reader splits on '\n'.
    failure.replace(u'\n', u' ');
    text += "failure=" + failure.toUtf8() + '\n';
    // The karvelon folder may not exist yet, and the atomic write needs it.
    QDir().mkpath(QFileInfo(SyncStatePath()).absolutePath());
    return WriteFileAtomically(SyncStatePath(), text, Operation::WriteSettings);
}

std::optional<SyncState> ReadSyncState()
{
    QFile f(SyncStatePath());
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    SyncState s;
    bool outcome = false;
    // At most 64 KiB are read. Lines without '=' and unknown keys are skipped, and a repeated key
    // keeps its last value. Splitting at the first '=' lets a failure text contain '='.
    for (const QByteArray &line : f.read(64 * 1024).split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = line.left(eq);
        const QString value = QString::fromUtf8(line.mid(eq + 1));
        if (key == "finished")
            s.Finished = QDateTime::fromString(value, Qt::ISODate);
        else if (key == "unread")
            s.Unread = value.toInt();
        else if (key == "failure")
            s.Failure = value;
        else if (key == "outcome") {
            for (auto o : {SyncState::Outcome::Done, SyncState::Outcome::Unread, SyncState::Outcome::Failed})
                if (value == QLatin1String(Word(o))) {
                    s.Result = o;
                    outcome = true;
                }
        }
    }
    // A file without a parseable time or a known outcome counts as no state at all.
    if (!s.Finished.isValid() || !outcome)
        return std::nullopt;
    return s;
}

QString SyncStatusText(bool configured, const std::optional<SyncState> &state, const QDate &today)
{
    if (!configured)
        return {};
    if (!state)
        return QStringLiteral("Архив дороги: ещё не передано");
    const QDateTime local = state->Finished.toLocalTime();
    QString when = local.toString(QStringLiteral("hh:mm"));
    // A sync finished today at 10:42 shows "10:42"; one from an earlier day shows the date, then "
    // в ", then "10:42".
    if (local.date() != today)
        when = local.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" в ") + when;
    switch (state->Result) {
    case SyncState::Outcome::Done: return QStringLiteral("Архив дороги: передано в %1").arg(when);
    case SyncState::Outcome::Unread:
        return QStringLiteral("Архив дороги: передано в %1, не прочитано актов: %2").arg(when).arg(state->Unread);
    case SyncState::Outcome::Failed:
        // The two-argument arg fills both places in one pass, so a '%1' inside the failure text is
        // not substituted again.
        return QStringLiteral("Архив дороги: не передано (%1): %2").arg(when, state->Failure);
    }
    return {};
}

} // namespace kv
