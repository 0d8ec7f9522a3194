#include "actfile.h"

#include "binio.h"
#include "storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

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

// Decodes into `r` and returns the damage as a clause that fits both
// "Акт повреждён: ..." and "Файл «…» повреждён: ...", empty for a sound file.
QString Decode(QByteArrayView data, ActReadResult &r)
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
    // Never trust the count for memory: reserve only what the bytes left could hold.
    r.Defects.reserve(std::size_t(std::min<qint64>(count, in.remaining() / kMinItemSize)));

    DefectRecord rec;
    for (qint64 k = 0; k < count; ++k) {
        rec.Place = in.text(Cap::Place);
        rec.Kind = in.u8();
        rec.Detail = KindHasDetail(rec.Kind) ? in.text(Cap::Detail) : QString();
        rec.DueDate = in.f64();
        rec.ResponsibleIndex = in.u8();
        rec.ResponsibleName = ResponsibleHasName(rec.ResponsibleIndex) ? in.text(Cap::ResponsibleName) : QString();
        rec.DoneDate = in.f64();
        rec.Station = in.text(Cap::Station);
        rec.Section = in.text(Cap::Section);
        if (!in.ok())
            return QStringLiteral("%1 в замечании № %2 из %3; прочитано замечаний: %4")
                .arg(FaultText(in.fault()))
                .arg(k + 1)
                .arg(count)
                .arg(k);
        r.Defects.push_back(std::move(rec));
    }
    return {};
}

} // namespace

ActReadResult DecodeAct(QByteArrayView data)
{
    ActReadResult r;
    const QString damage = Decode(data, r);
    if (!damage.isEmpty())
        r.Error = QStringLiteral("Акт повреждён: %1.").arg(damage);
    return r;
}

bool WriteActFile(const QString &path, const ActHeader &header, const DefectList &defects, QString *error)
{
    return WriteFileAtomically(path, EncodeAct(header, defects), error);
}

ActReadResult ReadActFile(const QString &path)
{
    ActReadResult r;
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    if (QFileInfo(path).isDir()) {
        r.Error = QStringLiteral("Не удалось открыть файл «%1»: это папка.").arg(shown);
        return r;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        r.Error = file.exists() ? QStringLiteral("Не удалось открыть файл «%1» (%2).").arg(shown, file.errorString())
                                : QStringLiteral("Не удалось открыть файл «%1»: файл не найден.").arg(shown);
        return r;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        r.Error = QStringLiteral("Не удалось прочитать файл «%1» (%2).").arg(shown, file.errorString());
        return r;
    }
    const QString damage = Decode(bytes, r);
    if (!damage.isEmpty())
        r.Error = QStringLiteral("Файл «%1» повреждён: %2.").arg(shown, damage);
    return r;
}

} // namespace kv
