#include "actfile.h"

#include "binio.h"
#include "storage.h"
#include "text.h"

#include <QDir>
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
        w.text(t, Cap::HeaderText);
    w.i32(std::int32_t(defects.size()) - 1);
    for (const DefectRecord &r : defects) {
        w.text(r.Place, Cap::Place);
        w.u8(r.Kind);
        if (KindHasDetail(r.Kind))
            w.text(r.Detail, Cap::Detail);
        w.f64(r.DueDate);
        w.u8(r.ResponsibleIndex);
        if (ResponsibleHasName(r.ResponsibleIndex))
            w.text(r.ResponsibleName, Cap::ResponsibleName);
        w.f64(r.DoneDate);
        w.text(r.Station, Cap::Station);
        w.text(r.Section, Cap::Section);
    }
    return out;
}

namespace {

// Consecutive items of an act mostly repeat their station and section, and
// often their place: an equal text shares the previous item's string instead
// of being converted and allocated again (reading archives stays close to
// the speed of reading the bytes).
class TextSlot {
public:
    const QString &read(ByteReader &in, qsizetype capacity)
    {
        const QByteArrayView bytes = in.textBytes();
        const bool same = bytes.size() == last_.size()
            && (bytes.empty() || std::memcmp(bytes.data(), last_.data(), std::size_t(bytes.size())) == 0);
        if (!same) {
            last_ = bytes;
            text_ = FastFromCp1251(bytes.data(), std::min(bytes.size(), capacity));
        }
        return text_;
    }

private:
    QByteArrayView last_;
    QString text_;
};

// Decodes the header into `r` and appends the items to `list`. Returns the
// damage as a clause that fits both "Акт повреждён: ..." and
// "Файл «…» повреждён: ...", empty for a sound file.
QString Decode(QByteArrayView data, ActReadResult &r, DefectList &list)
{
    ByteReader in(data);
    for (QString &t : r.Header.Texts) {
        t = in.text(Cap::HeaderText);
        if (!in.ok())
            return FaultText(in.fault()) + QStringLiteral(" в заголовке акта");
    }
    r.HeaderRead = true;

    const std::int32_t last = in.i32();
    if (!in.ok())
        return FaultText(in.fault()) + QStringLiteral(" перед списком замечаний");
    if (last < 0)
        return {};
    const qint64 count = qint64(last) + 1;
    // Never trust the count for memory: reserve only what the bytes left
    // could hold, and grow geometrically when appending act after act.
    const std::size_t needed = list.size() + std::size_t(std::min<qint64>(count, in.remaining() / kMinItemSize));
    if (needed > list.capacity())
        list.reserve(std::max(needed, 2 * list.capacity()));

    TextSlot place, detail, name, station, section;
    for (qint64 k = 0; k < count; ++k) {
        DefectRecord &rec = list.emplace_back();
        rec.Place = place.read(in, Cap::Place);
        rec.Kind = in.u8();
        if (KindHasDetail(rec.Kind))
            rec.Detail = detail.read(in, Cap::Detail);
        rec.DueDate = in.f64();
        rec.ResponsibleIndex = in.u8();
        if (ResponsibleHasName(rec.ResponsibleIndex))
            rec.ResponsibleName = name.read(in, Cap::ResponsibleName);
        rec.DoneDate = in.f64();
        rec.Station = station.read(in, Cap::Station);
        rec.Section = section.read(in, Cap::Section);
        if (!in.ok()) {
            list.pop_back();
            return QStringLiteral("%1 в замечании № %2 из %3; прочитано замечаний: %4")
                .arg(FaultText(in.fault()))
                .arg(k + 1)
                .arg(count)
                .arg(k);
        }
    }
    return {};
}

} // namespace

ActReadResult DecodeAct(QByteArrayView data, DefectList &list)
{
    ActReadResult r;
    const QString damage = Decode(data, r, list);
    if (!damage.isEmpty())
        r.Fault = Failure{Operation::DecodeAct, {}, Cause::Damaged, damage};
    return r;
}

ActReadResult DecodeAct(QByteArrayView data)
{
    DefectList list;
    ActReadResult r = DecodeAct(data, list);
    r.Defects = std::move(list);
    return r;
}

Result WriteActFile(const QString &path, const ActHeader &header, const DefectList &defects)
{
    return WriteFileAtomically(path, EncodeAct(header, defects), Operation::WriteAct);
}

ActReadResult ReadActFile(const QString &path, DefectList &list)
{
    FileBytes file = ReadWholeFile(path, Operation::ReadAct);
    if (file.Fault) {
        ActReadResult r;
        r.Fault = std::move(file.Fault);
        return r;
    }
    ActReadResult r = DecodeAct(file.Bytes, list);
    if (r.Fault) {
        r.Fault->What = Operation::ReadAct;
        r.Fault->File = path;
    }
    return r;
}

ActReadResult ReadActFile(const QString &path)
{
    DefectList list;
    ActReadResult r = ReadActFile(path, list);
    r.Defects = std::move(list);
    return r;
}

} // namespace kv
