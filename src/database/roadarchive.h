// The road's archive of acts in PostgreSQL. `sync` loads a division's acts
// folder tree into it; the reports read the same records back, in the order
// a folder scan reads them, so a report from the archive is the report of
// the folder. Form-free and window-free: only the command-line tool, its
// tests and the benchmark use it. The database is named by a libpq address
// (a URL or "key=value" words) that never holds a password: libpq finds it
// in its service file or in PGPASSFILE.
#pragma once

#include "analysis/repeats.h"
#include "analysis/reports.h"
#include "analysis/scan.h"
#include "model/clock.h"
#include "model/failure.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace kv::db {

// The schema version this program writes and reads.
inline constexpr int kSchemaVersion = 2;

// A refusal when the address holds a password (or cannot be read at all).
Problem CheckAddress(const QString &address);

struct SyncOutcome {
    Problem Fault;                 // what stopped the sync; the acts loaded before it stay loaded
    std::vector<Failure> Damaged;  // acts read incompletely (loaded as far as they read, flagged) and
                                   // acts or folders that could not be read (kept as they were), in reading order
    int Added = 0;
    int Replaced = 0;   // their bytes changed since the last sync
    int Moved = 0;      // the same bytes under another path (into "Отработанные"): the act's row follows them
    int Revived = 0;    // marked deleted, and found again with the same bytes
    int Unchanged = 0;
    int Deleted = 0;    // gone from the folder: marked, never removed
    int Unreadable = 0; // in the folder but not readable: kept as they were
    qint64 Records = 0; // records written
};

// Loads every act of the folder tree (the acts folder, "Отработанные" and
// the folders below) as the division's acts, and records the sync in the
// archive's log. An act is its division and its path below the folder; it
// is written only when its bytes changed, many acts to a transaction, each
// act whole or not at all. A sync cut off leaves its log row unfinished;
// the next one repairs what it left. A second sync of a division while one
// runs is refused. Creates the schema in an empty database, brings an older
// one up to this version, and refuses one of a newer version.
SyncOutcome SyncActsFolder(const QString &address, const QString &folder, const QString &division,
                           Progress &progress);

// A sync as the archive's log holds it.
struct SyncRecord {
    qint64 Id = 0;
    QString Computer;
    QString Folder;     // the acts folder it read
    QDateTime Started;
    QDateTime Finished; // null: it did not finish
    QString Outcome;    // "успешно", "с ошибками чтения", "остановлена"; empty while unfinished
    bool Running = false; // still running now (it holds the division's sync lock)
};

// One division's records as a folder scan would give them.
struct DivisionScan {
    QString Division;
    ScanResult Scan;      // Acts: the paths below the folder the last sync read; records in
                          // reading order; Failures: the damaged acts', as a scan tells them
    RepeatGroups Repeats; // filled only by LoadRepeats
    QStringList Unread;   // acts the last sync could not read (they are as loaded before), told
    std::optional<SyncRecord> LastFinished; // the division's last sync that finished
    std::optional<SyncRecord> Unfinished;   // a later one that did not: running, cut off or stopped
};

// Takes each division's records as they are read, in order: the reader
// holds one division at a time. A failure it returns stops the reading.
using DivisionSink = std::function<Problem(DivisionScan &&)>;

// What was asked is checked, and the divisions read in one snapshot: a
// sync running meanwhile is seen as it was when the reading began.
// An empty list of divisions means every division of the archive, by name.

// The records of the acts folders themselves (no "Отработанные"), as
// ScanActsFolder reads them: what the analysis takes.
Problem LoadFolders(const QString &address, const QStringList &divisions, const DivisionSink &each);
// The same with only the records a deadline report lists on `today` (the
// report is the same: the others are never shown), chosen by the database.
Problem LoadDeadlines(const QString &address, const QStringList &divisions, DeadlineReportMode mode, Day today,
                      const DivisionSink &each);
// The records of the whole trees with their repetition groups: what
// FindRepeats gives for ScanActsTree.
Problem LoadRepeats(const QString &address, const QStringList &divisions, const DivisionSink &each);

} // namespace kv::db
