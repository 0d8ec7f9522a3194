// The road's archive of acts in PostgreSQL. `sync` loads a division's acts
// folder tree into it; the reports read the same records back, in the order
// a folder scan reads them, so a report from the archive is the report of
// the folder. Form-free and window-free: only the command-line tool and the
// tests use it. The database is named by a libpq address (a URL or
// "key=value" words) that never holds a password: libpq finds it in its
// service file or in PGPASSFILE.
#pragma once

#include "analysis/repeats.h"
#include "analysis/reports.h"
#include "analysis/scan.h"
#include "model/clock.h"
#include "model/failure.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace kv::db {

// The schema version this program writes and reads.
inline constexpr int kSchemaVersion = 1;

// A refusal when the address holds a password (or cannot be read at all).
Problem CheckAddress(const QString &address);

struct SyncOutcome {
    Problem Fault;                 // what stopped the sync; the acts loaded before it stay loaded
    std::vector<Failure> Damaged;  // acts read incompletely: loaded as far as they read, flagged
    int Added = 0;
    int Replaced = 0;   // their bytes changed since the last sync
    int Unchanged = 0;
    int Updated = 0;    // unchanged bytes, but found again after being marked deleted, or moved in the reading order
    int Deleted = 0;    // gone from the folder: marked, never removed
};

// Loads every act of the folder tree (the acts folder, "Отработанные" and
// the folders below) as the division's acts. An act is its division and its
// path below the folder; it is replaced only when its bytes changed, each
// in a transaction of its own. Creates the schema in an empty database and
// refuses one of a newer version.
SyncOutcome SyncActsFolder(const QString &address, const QString &folder, const QString &division,
                           Progress &progress);

// One division's records as a folder scan would give them.
struct DivisionScan {
    QString Division;
    ScanResult Scan;      // Acts: the file names (no folder); records in reading order
    RepeatGroups Repeats; // filled only by LoadRepeats
};

struct LoadOutcome {
    Problem Fault;
    std::vector<DivisionScan> Divisions; // in the order asked, or by name when none was asked
};

// The records of the acts folders themselves (no "Отработанные"), as
// ScanActsFolder reads them: what the deadline reports and the analysis take.
// An empty list of divisions means every division of the archive.
LoadOutcome LoadFolders(const QString &address, const QStringList &divisions);
// The same with only the records a deadline report lists on `today` (the
// report is the same: the others are never shown), chosen by the database.
LoadOutcome LoadDeadlines(const QString &address, const QStringList &divisions, DeadlineReportMode mode, Day today);

// The records of the whole trees with their repetition groups, found by the
// database (one GROUP BY over the compared fields): what FindRepeats gives
// for ScanActsTree.
LoadOutcome LoadRepeats(const QString &address, const QStringList &divisions);

} // namespace kv::db
