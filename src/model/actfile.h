// The act file (.cod): ten header texts, LastIndex, then the defect items.
// Byte for byte the layout of the Windows program, so acts travel both ways.
#pragma once

#include "defects.h"
#include "failure.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>

namespace kv {

// The header texts in file order.
namespace HeaderField {
enum : int {
    Date,         // DateEdit1
    Section,      // ComboBoxNO
    Station,      // ComboBox2
    Master,       // Edit6
    ChairName,    // Edit4
    ChairTitle,   // Edit5
    Member1Name,  // ComboBox7
    Member1Title, // Edit7
    Member2Name,  // ComboBox8
    Member2Title, // Edit8
    Count
};
}

// The form controls that hold the header texts, in file order.
inline constexpr std::array<const char *, HeaderField::Count> HeaderControls = {
    "DateEdit1", "ComboBoxNO", "ComboBox2", "Edit6", "Edit4", "Edit5", "ComboBox7", "Edit7", "ComboBox8", "Edit8"};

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
    // Nothing for a sound file; otherwise what failed (for damage: where,
    // and how many items were kept).
    Problem Fault;
    QString message() const { return Describe(Fault); }
};

// Reads an act. A damaged file (it ends early, or a text's two length fields
// disagree) keeps the header and the items read before the damage and sets
// Fault. A negative LastIndex is an empty list. Bytes after the last declared
// item are ignored, as the Windows program does.
ActReadResult DecodeAct(QByteArrayView data);
// The same, but the items are appended to `list` (the result's Defects stays
// empty): the archive scans merge many acts into one list this way.
ActReadResult DecodeAct(QByteArrayView data, DefectList &list);

// Writes the act through a temporary file (WriteFileAtomically): on failure the
// old file stays whole.
Result WriteActFile(const QString &path, const ActHeader &header, const DefectList &defects);

// Reads the file at the path. Fault names the file: it could not be opened
// or read, or it is damaged.
ActReadResult ReadActFile(const QString &path);
// The same, appending the items to `list`; the items read before any damage
// stay appended.
ActReadResult ReadActFile(const QString &path, DefectList &list);

} // namespace kv
