// Nastr.ini: the mode, the chairman, the learned lists and the skin, in the
// binary layout of the Windows program (not an INI text file).
#pragma once

#include "defects.h"
#include "failure.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

namespace kv {

struct Settings {
    std::uint8_t Mode = ActMode; // stored as read; start-up treats anything but 1 as ActMode
    QString ChairName;
    QString ChairTitle;
    MemberList Members;
    StationList Stations;
    ExtraDefectList ExtraDefects;
    std::optional<std::int32_t> Skin; // absent when the file ends before it
    bool operator==(const Settings &) const = default;
};

// The writer's clean-ups; the caller applies them to the lists in memory
// before encoding, since they are meant to change the lists themselves.
// Drops members whose Name is empty or a single space.
void CleanMembers(MemberList &members);
// Drops every later entry with the same StationName and SectionNo (exact,
// case-sensitive); the first of equal entries stays, the order is kept.
void CleanStations(StationList &stations);

// Ascending by Text, both upper-cased, by Windows-1251 code, a prefix first;
// equal texts keep their order.
void SortExtraDefects(ExtraDefectList &extras);

// Chairman texts are cut to 250 characters, list texts to their capacities.
// The lists are written as given (clean them first). No skin, no skin field.
QByteArray EncodeSettings(const Settings &settings);

struct SettingsReadResult {
    Settings Values;
    // False when there is no settings file (first run); not an error.
    bool Found = false;
    // The file's bytes were read: Values hold what they say (all of it, or
    // what came before the damage). False with Found when the file is there
    // but could not be read.
    bool BytesRead = false;
    // Nothing for a sound file; for a damaged one Values hold everything read
    // before the damage; Cause::ExtraData when bytes follow the skin index.
    Problem Fault;
    // Bytes after the last field read: a partial skin index (no fault, as the
    // Windows program ignores it) or bytes after the skin index (Fault says so).
    qsizetype UnreadBytes = 0;
    // Something read would not be written back as it is: a text longer than
    // its field, a text whose N and L disagree, a negative count other than -1.
    bool Lossy = false;
    QString message() const { return Describe(Fault); }
    // The next write would lose something of the file that was read, beyond
    // the writer's own clean-ups: its bytes must be kept first.
    bool NeedsCopy() const { return Found && (Fault || UnreadBytes > 0 || Lossy); }
};

// Reads the data-only rules: names, master names, station names and extra
// texts pass through CapitalizeFirstLetter; list texts are cut to their
// capacities; titles and section numbers are kept as read. A file that ends
// within or right before the skin index leaves Skin empty without an error.
// Does not sort the extra defects.
SettingsReadResult DecodeSettings(QByteArrayView data);

// Reads the file at the path; a missing file gives Found false and no error.
// A file that is there but cannot be read (not a regular file, too large, no
// permission) gives Found true and the Fault.
SettingsReadResult ReadSettingsFile(const QString &path);
// Writes the settings through a temporary file, creating the folder if needed.
Result WriteSettingsFile(const QString &path, const Settings &settings);

} // namespace kv
