// Reading many acts into one merged list: the acts folder itself, or the
// whole tree below it. Form-free: the window, the command-line tool and the
// tests call the same scans. Nothing here writes, except the archiving of
// worked-out acts, which only the window asks for.
#pragma once

#include "analysis/mergedlist.h"
#include "model/actnames.h"
#include "model/actfile.h"
#include "model/failure.h"
#include "model/statistics.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

namespace kv {

// One act read by a scan.
struct ScannedAct {
    QString File;   // the full path it was read from
    ActHeader Header;
    Day Inspection = std::numeric_limits<Day>::quiet_NaN(); // the header's date; NaN: no date
    std::uint32_t First = 0; // its first record in the merged list
    std::uint32_t Count = 0;
    bool Damaged = false;    // only the records before the damage were read
    bool ExtraData = false;  // bytes follow the records its count declares: they were not read
    QByteArray NativeName;   // the file name as the system spells it (not always valid UTF-8)

    // Everything in the file was read: only then can the act be worked out.
    bool ReadWhole() const { return !Damaged && !ExtraData; }
};

struct ScanResult {
    MergedList Records;             // every act's records, in reading order
    std::vector<ScannedAct> Acts;   // the acts read, in reading order
    std::vector<Failure> Failures;  // what could not be read; the scan went on

    // The act a record came from.
    const ScannedAct &ActOf(std::size_t record) const;
};

// Names as the Windows file system orders them: letter case ignored first
// (Ё before А, as their capitals are numbered), then exact.
bool ActNameLess(const QString &a, const QString &b);

// The act files of the folder itself that match the mask (empty: every
// file), in name order. Folders are skipped even when named like an act; a
// special file (a pipe, a device) or a dangling link is reported, not read.
ScanResult ScanActsFolder(const QString &folder, const QString &mask = ActFilePattern());

// The same over the folder and every folder below it, depth first: a
// folder's acts before its subfolders, each level in name order. Hidden
// folders and links to folders are not entered; "Отработанные" is.
ScanResult ScanActsTree(const QString &folder, const QString &mask = ActFilePattern());

// The acts of one folder read once and kept: a later scan lists the folder
// again but reads only the files that are new or changed since (another size,
// modification time or identity: every save replaces the file), so that a
// window following the folder pays one listing and the acts that changed,
// not the whole folder at every change. The result is what ScanActsFolder
// gives for the folder now.
class ActsFolderCache {
public:
    ScanResult Scan(const QString &folder, const QString &mask = ActFilePattern());
    // These files are read again at the next scan, whatever their stamp says.
    void Forget(const QStringList &paths);
    // How many files the last scan read (the rest came from the cache).
    std::size_t FilesRead() const { return m_read; }

private:
    struct Cached {
        std::uint64_t Device = 0, Inode = 0;
        std::int64_t Size = -1, ModifiedNs = 0;
        ScanResult Act;           // the file's act, or why it could not be read
        std::vector<TextId> Ids;  // its texts' numbers in m_texts
        std::string Name;         // as the system spells it
        bool Regular = false;
    };
    QString m_folder, m_mask;
    // Every text the acts read so far hold, numbered once: a scan starts from
    // it, so the acts' records are copied, not their texts looked up again.
    MergedList m_texts;
    std::unordered_map<std::string, Cached> m_files; // by the name as the system spells it
    std::size_t m_read = 0;
};

// The recursive worker of ScanActsTree: appends the acts below `path`.
void WalkActsFolder(const QString &path, const QString &mask, ScanResult &into);

// The counts of one act, its done records without a due date measured
// against its own inspection date.
ActStatistics StatisticsOf(const ScanResult &scan, const ScannedAct &act, Day today);
// The counts of the whole merged list: the sum over its acts.
ActStatistics MergedStatistics(const ScanResult &scan, Day today);

// Every defect of the act is done, and the act was read whole (neither
// damaged nor holding more than its count: what was not read is not known to be done).
bool IsWorkedOut(const ScannedAct &act, const MergedList &records);

// Puts the merged list into the session as its defect list and marks it
// with MergedListMarker, so that nothing saves it as an act until an act is
// loaded again.
void TakeMergedList(Session &session, const ScanResult &scan);

struct ArchiveOutcome {
    QStringList Archived;          // the act files moved, in reading order
    std::vector<Failure> Failures; // what could not be moved (those acts stay), and documents left behind
    QStringList Kept;              // files of the same names kept in "Отработанные" under new names
};

// Moves every worked-out act of the acts folder itself, with its document
// (the same name with ".doc"), into "Отработанные" through MoveActIntoArchive,
// each act judged on its own and moved by the name it was read under. An act
// read incompletely whose readable records are all done is refused (and told
// in Failures), never moved. A moved act leaves the merged list as it left
// the folder, so the counts are those of the acts still to be worked on; an
// act that could not be moved stays in both.
ArchiveOutcome ArchiveWorkedOutActs(ScanResult &scan, const QString &actsFolder);

} // namespace kv
