// The act file (.cod): ten header texts, LastIndex, then the defect items.
// Byte for byte the layout of the Windows program, so acts travel both ways.
#pragma once

#include "defects.h"
#include "failure.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <functional>

namespace kv {

// The header texts in file order.
namespace HeaderField {
enum : int {
    Date,         // the inspection date, dd.mm.yyyy
    Section,      // the section's number
    Station,      // the station or stretch
    Master,       // the track master
    ChairName,    // the commission's chairman
    ChairTitle,
    Member1Name,  // the two members
    Member1Title,
    Member2Name,
    Member2Title,
    Count,
    None = -1
};
}

struct ActHeader {
    std::array<QString, HeaderField::Count> Texts;
    bool operator==(const ActHeader &) const = default;
};

// Header texts are cut to 250 characters, record texts to their capacities.
// Characters without a Windows-1251 code are written as '?'.
QByteArray EncodeAct(const ActHeader &header, const DefectList &defects);

struct ActReadResult {
    ActHeader Header;
    // All ten header texts were read; when false, Header holds only those
    // read before the damage and Defects is empty.
    bool HeaderRead = false;
    // The items read completely, in file order, each text cut to its capacity.
    DefectList Defects;
    // Bytes after the last item the count declares (Fault says so too).
    qsizetype UnreadBytes = 0;
    // Something read would not be written back as it is, even without a
    // change: a text longer than its field, a text whose N and L disagree, a
    // negative count other than -1.
    bool Lossy = false;
    // Nothing for a sound file; otherwise what failed: the file could not be
    // read, it is damaged (where, and how many items were kept), or it holds
    // more than its count declares (Cause::ExtraData).
    Problem Fault;
    QString message() const { return Describe(Fault); }
    // Writing Header and Defects back gives exactly the bytes that were read.
    // When false, the original must be kept before it is written over.
    bool Exact() const { return HeaderRead && !Fault && !Lossy; }
};

// Reads an act. A damaged file (it ends early, or a text's N is 0 or above
// 256) keeps the header and the items read before the damage and sets Fault.
// A negative LastIndex is an empty list. Bytes after the last declared item
// are not read (the Windows program ignores them too) but are reported.
ActReadResult DecodeAct(QByteArrayView data);
// The same, but the items are appended to `list` (the result's Defects stays
// empty): the archive scans merge many acts into one list this way, and the
// window reads into its own list without a second copy.
ActReadResult DecodeAct(QByteArrayView data, DefectList &list);

// Items one at a time, for a reader that keeps none (the tool's listing): the
// header is complete before the first call.
using ActItemSink = std::function<void(const ActHeader &header, const DefectRecord &item)>;
ActReadResult DecodeAct(QByteArrayView data, const ActItemSink &each);

// Where WriteActFile may write and whether it may replace.
struct ActWrite {
    // False: an act already at the path is not replaced; the write fails with
    // Cause::Exists (for saving a new act under a name that is taken).
    bool Replace = true;
    // When set, the file (its links resolved) must lie in this folder or
    // below, else the write fails with Cause::OutsideFolder. SaveState passes
    // the acts folder.
    QString ActsFolder;
};

// Writes the act through a temporary file (WriteFileAtomically): on failure the
// old file stays whole. An act larger than MaxFileSize is refused.
Result WriteActFile(const QString &path, const ActHeader &header, const DefectList &defects,
                    const ActWrite &how = {});

// Reads the file at the path. Fault names the file: it could not be opened
// or read (not a regular file, larger than MaxFileSize ...), it is damaged,
// or it holds more than its count.
ActReadResult ReadActFile(const QString &path);
// The same, appending the items to `list`; the items read before any damage
// stay appended.
ActReadResult ReadActFile(const QString &path, DefectList &list);
// The same, handing the items one at a time to `each`.
ActReadResult ReadActFile(const QString &path, const ActItemSink &each);

} // namespace kv
