#include "actfile.h"

#include "binio.h"
#include "storage.h"
#include "text.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace kv {

namespace {

// Place, Kind, DueDate, ResponsibleIndex, DoneDate, Station, Section with
// empty texts: no item is shorter, so this bounds what a count can claim.
constexpr qsizetype kMinItemSize = 3 + 1 + 8 + 1 + 8 + 3 + 3;

} // namespace

QByteArray EncodeAct(const ActHeader &header, const DefectList &defects)
{
    QByteArray out;
    out.reserve(HeaderField::Count * 16 + 4 + qsizetype(defects.size()) * 96);
    ByteWriter w(out);
    for (const QString &t : header.Texts)
        w.Text(t, Cap::HeaderText);
    w.I32(std::int32_t(defects.size()) - 1);
    for (const DefectRecord &r : defects) {
        w.Text(r.Place, Cap::Place);
        w.U8(r.Kind);
        if (KindHasDetail(r.Kind))
            w.Text(r.Detail, Cap::Detail);
        w.F64(r.DueDate);
        w.U8(r.ResponsibleIndex);
        if (ResponsibleHasName(r.ResponsibleIndex))
            w.Text(r.ResponsibleName, Cap::ResponsibleName);
        w.F64(r.DoneDate);
        w.Text(r.Station, Cap::Station);
        w.Text(r.Section, Cap::Section);
    }
    return out;
}

namespace {

// Consecutive items of an act mostly repeat their station and section, and
// often their place: an equal text shares the previous item's string instead
// of being converted and allocated again (reading archives stays close to
// the speed of reading the bytes, and a list of many items keeps one copy of
// each repeated text).
class TextSlot {
public:
    const QString &read(ByteReader &in, qsizetype capacity)
    {
        const QByteArrayView bytes = in.TextBytes();
        const bool same = bytes.size() == m_last.size()
            && (bytes.empty() || std::memcmp(bytes.data(), m_last.data(), std::size_t(bytes.size())) == 0);
        if (!same) {
            m_last = bytes;
            if (bytes.size() > capacity)
                in.NoteLoss();
            m_text = FastFromCp1251(bytes.data(), std::min(bytes.size(), capacity));
        }
        return m_text;
    }

private:
    QByteArrayView m_last;
    QString m_text;
};

// Where the items go: straight into a list (no record is copied), or one at
// a time to a callback.
struct ListSink {
    DefectList &list;
    void expect(std::size_t more)
    {
        // Grow geometrically when appending act after act.
        const std::size_t needed = list.size() + more;
        if (needed > list.capacity())
            list.reserve(std::max(needed, 2 * list.capacity()));
    }
    DefectRecord &next() { return list.emplace_back(); }
    void done(const ActHeader &, DefectRecord &) {}
    void drop() { list.pop_back(); }
};

struct CallbackSink {
    const ActItemSink &each;
    DefectRecord record;
    void expect(std::size_t) {}
    DefectRecord &next()
    {
        record = DefectRecord();
        return record;
    }
    void done(const ActHeader &header, DefectRecord &r) { each(header, r); }
    void drop() {}
};

// Decodes the header into `r` and hands the items to `sink`. Returns the
// fault, if any.
template <class Sink>
Problem Decode(QByteArrayView data, ActReadResult &r, Sink &sink)
{
    auto damage = [](const QString &where) { return Failure{Operation::DecodeAct, {}, Cause::Damaged, where}; };
    ByteReader in(data);
    for (QString &t : r.Header.Texts) {
        t = in.Text(Cap::HeaderText);
        if (!in.Ok())
            return damage(FaultText(in.FaultKind()) + QStringLiteral(" в заголовке акта"));
    }
    r.HeaderRead = true;

    const qint64 count = in.Count();
    if (!in.Ok())
        return damage(FaultText(in.FaultKind()) + QStringLiteral(" перед списком замечаний"));
    // Never trust the count for memory: set aside only what the bytes left could hold.
    sink.expect(std::size_t(std::min<qint64>(count, in.Remaining() / kMinItemSize)));

    TextSlot place, detail, name, station, section;
    for (qint64 k = 0; k < count; ++k) {
        DefectRecord &rec = sink.next();
        rec.Place = place.read(in, Cap::Place);
        rec.Kind = in.U8();
        if (KindHasDetail(rec.Kind))
            rec.Detail = detail.read(in, Cap::Detail);
        rec.DueDate = in.F64();
        rec.ResponsibleIndex = in.U8();
        if (ResponsibleHasName(rec.ResponsibleIndex))
            rec.ResponsibleName = name.read(in, Cap::ResponsibleName);
        rec.DoneDate = in.F64();
        rec.Station = station.read(in, Cap::Station);
        rec.Section = section.read(in, Cap::Section);
        if (!in.Ok()) {
            sink.drop();
            r.Lossy = in.Lossy();
            return damage(QStringLiteral("%1 в замечании № %2 из %3; прочитано замечаний: %4")
                              .arg(FaultText(in.FaultKind()))
                              .arg(k + 1)
                              .arg(count)
                              .arg(k));
        }
        sink.done(r.Header, rec);
    }
    r.Lossy = in.Lossy();
    // The count said less than the file holds: whatever follows is not read,
    // and a save would drop it, so it is told like damage.
    r.UnreadBytes = in.Remaining();
    if (r.UnreadBytes > 0)
        return Failure{Operation::DecodeAct, {}, Cause::ExtraData,
                       QStringLiteral("объявлено замечаний: %1, все прочитаны; после них лишних байт: %2")
                           .arg(count)
                           .arg(r.UnreadBytes)};
    return std::nullopt;
}

template <class Sink>
ActReadResult DecodeInto(QByteArrayView data, Sink &sink)
{
    ActReadResult r;
    r.Fault = Decode(data, r, sink);
    return r;
}

// Items looked at and forgotten: whether the bytes are a whole act.
struct CheckSink {
    DefectRecord record;
    void expect(std::size_t) {}
    DefectRecord &next() { return record; }
    void done(const ActHeader &, DefectRecord &) {}
    void drop() {}
};

// The act's bytes. On a network disk an act just replaced elsewhere can
// still show its old size for a second or two, and is read cut off: bytes
// that end early (or run past the count) are read again for up to
// NetworkSettleMs before they count as damage.
FileBytes ReadSettled(const QString &path)
{
    FileBytes file = ReadWholeFile(path, Operation::ReadAct);
    if (file.Fault || !OnNetworkDisk(path))
        return file;
    QElapsedTimer settling;
    settling.start();
    for (;;) {
        ActReadResult check;
        CheckSink none;
        const Problem fault = Decode(file.Bytes, check, none);
        if (!fault || (fault->Why != Cause::Damaged && fault->Why != Cause::ExtraData)
            || settling.elapsed() >= NetworkSettleMs)
            return file;
        PauseForNetworkDisk();
        FileBytes again = ReadWholeFile(path, Operation::ReadAct);
        if (again.Fault)
            return file;
        file = std::move(again);
    }
}

template <class Sink>
ActReadResult ReadInto(const QString &path, Sink &sink)
{
    FileBytes file = ReadSettled(path);
    if (file.Fault) {
        ActReadResult r;
        r.Fault = std::move(file.Fault);
        return r;
    }
    ActReadResult r = DecodeInto(file.Bytes, sink);
    if (r.Fault) {
        r.Fault->What = Operation::ReadAct;
        r.Fault->File = path;
    }
    return r;
}

} // namespace

ActReadResult DecodeAct(QByteArrayView data, DefectList &list)
{
    ListSink sink{list};
    return DecodeInto(data, sink);
}

ActReadResult DecodeAct(QByteArrayView data)
{
    DefectList list;
    ActReadResult r = DecodeAct(data, list);
    r.Defects = std::move(list);
    return r;
}

ActReadResult DecodeAct(QByteArrayView data, const ActItemSink &each)
{
    CallbackSink sink{each, {}};
    return DecodeInto(data, sink);
}

Result WriteActFile(const QString &path, const ActHeader &header, const DefectList &defects, const ActWrite &how)
{
    return WriteFileAtomically(path, EncodeAct(header, defects), Operation::WriteAct,
                               WriteOptions{how.Replace, how.ActsFolder, {}});
}

ActReadResult ReadActFile(const QString &path, DefectList &list)
{
    ListSink sink{list};
    return ReadInto(path, sink);
}

ActReadResult ReadActFile(const QString &path)
{
    DefectList list;
    ActReadResult r = ReadActFile(path, list);
    r.Defects = std::move(list);
    return r;
}

ActReadResult ReadActFile(const QString &path, const ActItemSink &each)
{
    CallbackSink sink{each, {}};
    return ReadInto(path, sink);
}

} // namespace kv
