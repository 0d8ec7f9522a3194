/*
 * Reads and writes the settings record field by field in one fixed order: mode, chairman name and
 * title, then the members, stations and extra-defect lists, each after its count, and finally an
 * optional skin index. EncodeSettings and Decode must walk that order identically. Callers apply
 * CleanMembers, CleanStations and SortExtraDefects to the lists before encoding. ReadSettingsFile
 * gets the bytes and DecodeSettings turns them into a SettingsReadResult with any fault.
 * WriteSettingsFile creates the folder, then writes the encoded bytes through WriteFileAtomically.
 */
#include "settingsfile.h"

#include "binio.h"
#include "storage.h"
#include "text.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

namespace kv {

void CleanMembers(MemberList &members)
{
    // The name is compared exactly, so a name of two spaces stays.
    std::erase_if(members, [](const MemberEntry &m) { return m.Name.isEmpty() || m.Name == u" "; });
}

void CleanStations(StationList &stations)
{
    StationList kept;
    kept.reserve(stations.size());
    // Each entry is checked against those already kept, so the cost grows with the square of the
    // list. Moving out of stations is harmless because the whole list is replaced at the end.
    for (StationEntry &s : stations) {
        const bool seen = std::any_of(kept.begin(), kept.end(), [&](const StationEntry &k) {
            return k.StationName == s.StationName && k.SectionNo == s.SectionNo;
        });
        if (!seen)
            kept.push_back(std::move(s));
    }
    stations = std::move(kept);
}

void SortExtraDefects(ExtraDefectList &extras)
{
    // stable_sort keeps equal texts in their earlier order.
    std::stable_sort(extras.begin(), extras.end(), [](const ExtraDefectEntry &a, const ExtraDefectEntry &b) {
        return CompareUpperCp1251(a.Text, b.Text) < 0;
    });
}

QByteArray EncodeSettings(const Settings &s)
{
    QByteArray out;
    ByteWriter w(out);
    w.U8(s.Mode);
    w.Text(s.ChairName, Cap::HeaderText);
    w.Text(s.ChairTitle, Cap::HeaderText);
    // Each count is stored as size minus one, so an empty list is written as -1.
    w.I32(std::int32_t(s.Members.size()) - 1);
    for (const MemberEntry &m : s.Members) {
        w.Text(m.Name, Cap::MemberName);
        w.Text(m.Title, Cap::MemberTitle);
    }
    w.I32(std::int32_t(s.Stations.size()) - 1);
    for (const StationEntry &st : s.Stations) {
        w.Text(st.MasterName, Cap::MasterName);
        w.Text(st.SectionNo, Cap::SectionNo);
        w.Text(st.StationName, Cap::StationName);
    }
    w.I32(std::int32_t(s.ExtraDefects.size()) - 1);
    for (const ExtraDefectEntry &e : s.ExtraDefects) {
        w.Text(e.Text, Cap::ExtraText);
        w.I16(e.Days);
    }
    // Without a skin the bytes end after the extras, which Decode reads back as no skin.
    if (s.Skin)
        w.I32(*s.Skin);
    return out;
}

namespace {

// Each list's loop stops at the first damaged entry, so a huge count costs
// nothing but the bytes present.

QString EntryDamage(const ByteReader &in, const QString &list, qint64 k, qint64 count)
{
    return QStringLiteral("%1 в %2 (запись № %3 из %4)").arg(FaultText(in.FaultKind()), list).arg(k + 1).arg(count);
}

// A name read, capitalised and cut to its field; a cut is noted.
QString Name(ByteReader &in, qsizetype capacity)
{
    // The text is read with the full 255 limit and cut only afterwards. A longer stored text is
    // therefore noticed and marked as a loss instead of being shortened silently.
    const QString text = CapitalizeFirstLetter(in.Text(255));
    if (text.size() > capacity)
        in.NoteLoss();
    return Cut(text, capacity);
}

// Decodes into `r`; returns the damage clause, empty for a sound file.
QString Decode(QByteArrayView data, SettingsReadResult &r)
{
    Settings &s = r.Values;
    ByteReader in(data);
    // Whatever way the reading ends, what it noted is kept.
    struct Note {
        ByteReader &in;
        SettingsReadResult &r;
        ~Note() { r.Lossy = in.Lossy(); }
    } note{in, r};

    // Every read is followed by an Ok check. The first failure returns a clause saying where it
    // happened, and Values keep everything read before it.
    s.Mode = in.U8();
    if (!in.Ok())
        return FaultText(in.FaultKind()) + QStringLiteral(" в начале файла");

    s.ChairName = CapitalizeFirstLetter(in.Text(255));
    if (!in.Ok())
        return FaultText(in.FaultKind()) + QStringLiteral(" в имени председателя комиссии");
    s.ChairTitle = in.Text(255);
    if (!in.Ok())
        return FaultText(in.FaultKind()) + QStringLiteral(" в должности председателя комиссии");

    const QString members = QStringLiteral("списке членов комиссии");
    const QString stations = QStringLiteral("списке станций");
    const QString extras = QStringLiteral("списке дополнительных замечаний");

    qint64 count = in.Count();
    if (!in.Ok())
        return FaultText(in.FaultKind()) + QStringLiteral(" перед ") + members;
    // An entry is appended only after all its fields have read cleanly, so a half-read entry never
    // reaches Values.
    for (qint64 k = 0; k < count; ++k) {
        MemberEntry m;
        m.Name = Name(in, Cap::MemberName);
        m.Title = in.Text(Cap::MemberTitle);
        if (!in.Ok())
            return EntryDamage(in, members, k, count);
        s.Members.push_back(std::move(m));
    }

    count = in.Count();
    if (!in.Ok())
        return FaultText(in.FaultKind()) + QStringLiteral(" перед ") + stations;
    for (qint64 k = 0; k < count; ++k) {
        StationEntry st;
        st.MasterName = Name(in, Cap::MasterName);
        st.SectionNo = in.Text(Cap::SectionNo);
        st.StationName = Name(in, Cap::StationName);
        if (!in.Ok())
            return EntryDamage(in, stations, k, count);
        s.Stations.push_back(std::move(st));
    }

    count = in.Count();
    if (!in.Ok())
        return FaultText(in.FaultKind()) + QStringLiteral(" перед ") + extras;
    for (qint64 k = 0; k < count; ++k) {
        ExtraDefectEntry e;
        e.Text = Name(in, Cap::ExtraText);
        e.Days = in.I16();
        if (!in.Ok())
            return EntryDamage(in, extras, k, count);
        s.ExtraDefects.push_back(std::move(e));
    }

    // Like the Windows program, a missing or partial skin index is no damage:
    // the skin simply keeps its earlier value. The bytes of a partial one are
    // still unread, and bytes after a whole one are told.
    if (in.Remaining() >= 4)
        s.Skin = in.I32();
    r.UnreadBytes = in.Remaining();
    return {};
}

} // namespace

SettingsReadResult DecodeSettings(QByteArrayView data)
{
    SettingsReadResult r;
    r.Found = true;
    r.BytesRead = true;
    const QString damage = Decode(data, r);
    // Damage takes precedence. ExtraData is raised only when a whole skin index was read and bytes
    // still follow it. One to three trailing bytes without a skin are no fault, but they still
    // make NeedsCopy true.
    if (!damage.isEmpty())
        r.Fault = Failure{Operation::ReadSettings, {}, Cause::Damaged, damage};
    else if (r.Values.Skin && r.UnreadBytes > 0)
        r.Fault = Failure{Operation::ReadSettings, {}, Cause::ExtraData,
                          QStringLiteral("после номера оформления лишних байт: %1").arg(r.UnreadBytes)};
    return r;
}

SettingsReadResult ReadSettingsFile(const QString &path)
{
    FileBytes file = ReadWholeFile(path, Operation::ReadSettings);
    // A missing file gives the default result: Found false, no fault and default Values.
    if (file.Missing)
        return {};
    // The file is there but its bytes were not read, so BytesRead stays false and Values stay at
    // their defaults.
    if (file.Fault) {
        SettingsReadResult r;
        r.Found = true;
        r.Fault = std::move(file.Fault);
        return r;
    }
    SettingsReadResult r = DecodeSettings(file.Bytes);
    if (r.Fault)
        r.Fault->File = path;
    return r;
}

Result WriteSettingsFile(const QString &path, const Settings &settings)
{
    const QString folder = QFileInfo(path).absolutePath();
    // errno is cleared first so that a value left by an earlier call is not reported. If mkpath
    // fails with an errno that maps to no cause, zero included, the failure is reported as
    // NoFolder.
    errno = 0;
    if (!QDir().mkpath(folder)) {
        const Cause why = CauseOfErrno(errno);
        return Failure{Operation::WriteSettings, path, why == Cause::Other ? Cause::NoFolder : why, {}};
    }
    return WriteFileAtomically(path, EncodeSettings(settings), Operation::WriteSettings);
}

} // namespace kv
