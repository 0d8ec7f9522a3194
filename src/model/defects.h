// The in-memory act: defect records, the lists learned from use, and the
// program-wide state that the commands read and set.
#pragma once

#include "actlock.h"
#include "clock.h"
#include "dates.h"
#include "failure.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace kv {

// Capacities of the short strings, in characters.
namespace Cap {
constexpr qsizetype Place = 150;
constexpr qsizetype Detail = 250;
constexpr qsizetype ResponsibleName = 150;
constexpr qsizetype Station = 150;
constexpr qsizetype Section = 2;
constexpr qsizetype MemberName = 100;
constexpr qsizetype MemberTitle = 10;
constexpr qsizetype MasterName = 100;
constexpr qsizetype SectionNo = 3;
constexpr qsizetype StationName = 250;
constexpr qsizetype ExtraText = 250;
constexpr qsizetype HeaderText = 250;
} // namespace Cap

// Kinds that carry a Detail: 0 (free text) and the measurement prefixes 82..93,
// the kinds whose row in the defect kinds table reads a value field. The act
// file stores a Detail for these alone.
constexpr bool KindHasDetail(unsigned kind) { return kind == 0 || (kind >= 82 && kind <= 93); }
// The listed responsibles in index order, as the drop-down "Ответственный"
// offers them; ResponsibleIndex counts into this list.
inline constexpr char ResponsibleItemsText[] = "ПДБ|ПД|ПЧУ|ПЧЗ|ПЧ";
constexpr unsigned ResponsibleItemCount = 5;
// Indexes past the listed responsibles carry a free-text name.
constexpr bool ResponsibleHasName(unsigned index) { return index >= ResponsibleItemCount; }
// The index of "ПД", whose text is followed by the section.
constexpr unsigned SectionMasterIndex = 1;

// The fields in the order the act file stores them (code and tests build records
// positionally, so the order is kept even though it costs 8 bytes of padding:
// 152 bytes on a 64-bit system). The reader shares equal texts of consecutive
// records (implicit sharing), so a repeated station, section or place costs
// no more than its 24-byte QString, and an empty text nothing beyond it.
struct DefectRecord {
    QString Place;
    std::uint8_t Kind = 0;
    QString Detail;
    Day DueDate = 0;
    std::uint8_t ResponsibleIndex = 0;
    QString ResponsibleName;
    Day DoneDate = 0;
    QString Station;
    QString Section;

    bool operator==(const DefectRecord &) const = default;
};

using DefectList = std::vector<DefectRecord>;

struct MemberEntry {
    QString Name;
    QString Title;
    bool operator==(const MemberEntry &) const = default;
};

struct StationEntry {
    QString MasterName;
    QString SectionNo;
    QString StationName;
    bool operator==(const StationEntry &) const = default;
};

struct ExtraDefectEntry {
    QString Text;
    std::int16_t Days = 0;
    bool operator==(const ExtraDefectEntry &) const = default;
};

using MemberList = std::vector<MemberEntry>;
using StationList = std::vector<StationEntry>;
using ExtraDefectList = std::vector<ExtraDefectEntry>;

constexpr std::uint8_t ActMode = 0;
constexpr std::uint8_t DispatcherMode = 1;
inline const QString MergedListMarker = QStringLiteral("g5w1");

struct ProgramState {
    std::uint8_t ProgramMode = ActMode;
    QString CurrentActPath;
    // The file a new act (one without CurrentActPath) was last written to in
    // this run: saving it again there replaces its own earlier copy without a
    // question. Empty until the first save and again once the act is cleared.
    QString SavedActPath;
    // How many rows of the list that write held: rows after them are the
    // ones entered since (what «Добавить» adds to another act of the name).
    std::size_t SavedRows = 0;
    QString WorkPath;
    bool Modified = false;
    bool ActOpen = false;
    bool ListHandled = false;
    bool PreviewShown = false;
    bool FirstPreview = true;
    std::int32_t SkinIndex = 26;
    std::uint8_t SortColumn = 1;
    std::uint8_t SortDescending = 0;
    // The act file that the act on screen was read from incompletely (damaged,
    // longer than its count, texts cut): before the first save over it, its
    // bytes are kept as a copy beside it. Empty when nothing is due; only
    // honoured while it equals CurrentActPath.
    QString KeepOriginalOf;
    // What the reader found wrong with the act file the list was read from
    // (damaged: only the items before the damage were read; or bytes beyond
    // its count), else nothing. Such a list is never archived as worked out,
    // even with every item read done, wherever it is saved. ClearDefects
    // forgets it with the list.
    Problem ActReadFault;
    // The same for Nastr.ini, read incompletely or not at all at start-up.
    bool KeepSettingsOriginal = false;
    // The act file whose lock (beside it) this session holds, and the
    // session's mark in its locks (made on the first lock).
    QString LockedActPath;
    QString LockToken;
    // Who holds the act on screen, when it was opened read-only because of
    // them («Иванов@PC-3 с 09:41»); empty otherwise.
    QString HeldBy;
    // The act file as this session last read or wrote it: a save goes over
    // it only while the file is still that one (StampedPath empty: never seen).
    QString StampedPath;
    FileStamp ReadStamp;
};

// Everything that lives for the whole run besides the form: the act's list,
// the staging record, the learned lists and the state.
struct Session {
    DefectList Defects;
    DefectRecord PendingDefect;
    MemberList Members;
    StationList Stations;
    ExtraDefectList ExtraDefects;
    ProgramState State;
    // The time written into act locks; the window's clock (none: no time).
    const Clock *LockClock = nullptr;
};

// Whether closing, opening or switching would drop defects that are not on
// disk: a list that nobody has handled yet, or a list changed since it was
// read or last written (also after "Новый"), including an act on disk whose
// every row was deleted. An empty list otherwise loses nothing.
bool HasUnsavedWork(const Session &s);

// The index must be valid; callers check it against the count first.
DefectRecord &DefectAt(Session &s, std::size_t index);
// Forgets the list; the act's lock, if the session holds one, is given up.
void ClearDefects(Session &s);
// Gives up the act's lock and forgets which file the act was read as.
void ReleaseAct(Session &s);
// Copies PendingDefect into a new record at the end of the list, each text
// cut to the capacity of its field.
void AppendDefect(Session &s);
void AppendDefectOfKind(Session &s, std::uint8_t kind);

// A record as the list stores it: every text cut to its capacity.
DefectRecord Bounded(const DefectRecord &r);

} // namespace kv
