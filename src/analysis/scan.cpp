#include "scan.h"

#include "model/archive.h"
#include "model/binio.h"
#include "model/dates.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>

namespace kv {

namespace {

constexpr Day kNoDay = std::numeric_limits<Day>::quiet_NaN();
// No item of an act is shorter (seven fields, three of them empty texts):
// a count from a file never reserves more than its bytes could hold.
constexpr qsizetype kMinItemSize = 3 + 1 + 8 + 1 + 8 + 3 + 3;

// Consecutive items of an act mostly repeat their station, section and
// place: the same bytes as the item before take its number without a lookup.
class Slot {
public:
    TextId Read(ByteReader &in, qsizetype capacity, MergedList &list)
    {
        QByteArrayView bytes = in.textBytes();
        if (bytes.size() > capacity)
            bytes = bytes.first(capacity); // one byte is one character
        if (bytes.size() != last_.size() ||
            (!bytes.empty() && std::memcmp(bytes.data(), last_.data(), std::size_t(bytes.size())) != 0)) {
            last_ = bytes;
            id_ = list.InternBytes(bytes);
        }
        return id_;
    }

private:
    QByteArrayView last_;
    TextId id_ = 0;
};

struct Listed {
    QString Name;
    bool Regular;
    bool Dangling;
};

class Scanner {
public:
    explicit Scanner(ScanResult &into) : r_(into) {}

    // The act files of one folder, read in name order.
    void ReadFiles(const QString &folder, const QString &mask)
    {
        std::vector<Listed> files;
        QDirIterator it(folder, QStringList{mask.isEmpty() ? QStringLiteral("*") : mask},
                        QDir::Files | QDir::Hidden | QDir::System);
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            if (info.isDir())
                continue;
            files.push_back({info.fileName(), info.isFile(), info.isSymLink() && !info.exists()});
        }
        std::sort(files.begin(), files.end(),
                  [](const Listed &a, const Listed &b) { return ActNameLess(a.Name, b.Name); });
        const QDir dir(folder);
        filesLeft_ = files.size();
        for (const Listed &f : files) {
            --filesLeft_;
            const QString path = dir.filePath(f.Name);
            if (!f.Regular) {
                // Reading a pipe would wait for ever; a device is no act.
                r_.Failures.push_back(
                    Failure{Operation::ReadAct, path, f.Dangling ? Cause::NotFound : Cause::NotRegular, {}});
                continue;
            }
            ReadAct(path);
        }
    }

    void Walk(const QString &folder, const QString &mask)
    {
        ReadFiles(folder, mask);
        // Without QDir::Hidden: hidden folders are not entered, as the
        // Windows enumeration leaves them out. Links to folders could loop.
        QStringList subfolders =
            QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::NoSort);
        std::sort(subfolders.begin(), subfolders.end(), ActNameLess);
        for (const QString &name : subfolders) {
            const QString path = QDir(folder).filePath(name);
            if (!Listable(path))
                continue;
            Walk(path, mask);
        }
    }

    // Whether the folder can be listed; a folder that cannot is reported.
    bool Listable(const QString &folder)
    {
        const QFileInfo info(folder);
        if (!info.exists()) {
            r_.Failures.push_back(Failure{Operation::ScanFolder, folder, Cause::NotFound, {}});
            return false;
        }
        if (!info.isDir()) {
            r_.Failures.push_back(Failure{Operation::ScanFolder, folder, Cause::NoFolder, {}});
            return false;
        }
        if (!info.isReadable() || !info.isExecutable()) {
            r_.Failures.push_back(Failure{Operation::ScanFolder, folder, Cause::NoPermission, {}});
            return false;
        }
        return true;
    }

private:
    void ReadAct(const QString &path)
    {
        QFile file(path);
        errno = 0;
        if (!file.open(QIODevice::ReadOnly)) {
            r_.Failures.push_back(Failure{Operation::ReadAct, path, CauseOfErrno(errno), file.errorString()});
            return;
        }
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            r_.Failures.push_back(Failure{Operation::ReadAct, path, Cause::Other, file.errorString()});
            return;
        }
        ScannedAct act;
        act.File = path;
        act.First = std::uint32_t(r_.Records.size());
        if (!Decode(bytes, act)) {
            // Damaged: the reader of single acts says where, in its own
            // words, and gives the records before the damage.
            r_.Records.Truncate(act.First);
            ActReadResult read = DecodeAct(bytes);
            act.Header = read.Header;
            for (const DefectRecord &d : read.Defects)
                r_.Records.Append(d);
            act.Damaged = true;
            if (read.Fault) {
                read.Fault->What = Operation::ReadAct;
                read.Fault->File = path;
                r_.Failures.push_back(*read.Fault);
            }
        }
        act.Count = std::uint32_t(r_.Records.size() - act.First);
        act.Inspection = ParseDate(act.Header.Texts[HeaderField::Date]).value_or(kNoDay);
        if (std::isnan(act.Inspection)) {
            // Only a done record without a due date is measured against it.
            for (std::size_t i = act.First; i < act.First + act.Count; ++i) {
                const MergedRecord &m = r_.Records[i];
                if (m.DoneDate != 0 && m.DueDate == 0) {
                    r_.Failures.push_back(
                        Failure{Operation::ActDate, path, Cause::Other, act.Header.Texts[HeaderField::Date]});
                    break;
                }
            }
        }
        ++filesRead_;
        r_.Acts.push_back(std::move(act));
    }

    // The act's header into `act` and its records onto the list; false when
    // the bytes are damaged (what was appended is then the caller's to drop).
    bool Decode(QByteArrayView data, ScannedAct &act)
    {
        MergedList &list = r_.Records;
        ByteReader in(data);
        for (QString &t : act.Header.Texts) {
            QByteArrayView bytes = in.textBytes();
            if (!in.ok())
                return false;
            t = list.Text(list.InternBytes(bytes.first(std::min(bytes.size(), Cap::HeaderText))));
        }
        const std::int32_t last = in.i32();
        if (!in.ok())
            return false;
        if (last < 0)
            return true;
        const qint64 count = qint64(last) + 1;
        Reserve(std::size_t(std::min<qint64>(count, in.remaining() / kMinItemSize)));

        Slot place, detail, name, station, section;
        for (qint64 k = 0; k < count; ++k) {
            MergedRecord m;
            m.Place = place.Read(in, Cap::Place, list);
            m.Kind = in.u8();
            if (KindHasDetail(m.Kind))
                m.Detail = detail.Read(in, Cap::Detail, list);
            m.DueDate = in.f64();
            m.ResponsibleIndex = in.u8();
            if (ResponsibleHasName(m.ResponsibleIndex))
                m.ResponsibleName = name.Read(in, Cap::ResponsibleName, list);
            m.DoneDate = in.f64();
            m.Station = station.Read(in, Cap::Station, list);
            m.Section = section.Read(in, Cap::Section, list);
            if (!in.ok())
                return false;
            list.Append(m);
        }
        return true;
    }

    // Room for this act's records and, when the list must grow anyway, for
    // the acts still to come in this folder at the average size so far: the
    // records are copied once or twice, not at every doubling.
    void Reserve(std::size_t records)
    {
        MergedList &list = r_.Records;
        const std::size_t needed = list.size() + records;
        if (needed <= list.Capacity())
            return;
        const std::size_t average = (needed + filesRead_) / (filesRead_ + 1);
        const std::size_t projected = needed + average * filesLeft_ + average * filesLeft_ / 16;
        list.Reserve(std::max(projected, 2 * list.Capacity()));
    }

    ScanResult &r_;
    std::size_t filesRead_ = 0;
    std::size_t filesLeft_ = 0;
};

} // namespace

const ScannedAct &ScanResult::ActOf(std::size_t record) const
{
    // Acts are in record order; an empty act shares its First with the next.
    const auto after = std::upper_bound(Acts.begin(), Acts.end(), record,
                                        [](std::size_t r, const ScannedAct &a) { return r < a.First; });
    return *(after - 1);
}

bool ActNameLess(const QString &a, const QString &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].toUpper().unicode();
        const char16_t y = b[i].toUpper().unicode();
        if (x != y)
            return x < y;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

ScanResult ScanActsFolder(const QString &folder, const QString &mask)
{
    ScanResult r;
    const QString path = folder.isEmpty() ? QDir::currentPath() : folder;
    Scanner scan(r);
    if (scan.Listable(path))
        scan.ReadFiles(path, mask);
    return r;
}

void WalkActsFolder(const QString &path, const QString &mask, ScanResult &into)
{
    Scanner scan(into);
    if (scan.Listable(path))
        scan.Walk(path, mask);
}

ScanResult ScanActsTree(const QString &folder, const QString &mask)
{
    ScanResult r;
    WalkActsFolder(folder.isEmpty() ? QDir::currentPath() : folder, mask, r);
    return r;
}

ActStatistics StatisticsOf(const ScanResult &scan, const ScannedAct &act, Day today)
{
    ActStatistics s;
    for (std::size_t i = act.First; i < std::size_t(act.First) + act.Count; ++i) {
        const MergedRecord &m = scan.Records[i];
        CountDefect(s, m.DueDate, m.DoneDate, today, act.Inspection);
    }
    s.Total = act.Count;
    s.Open = s.Total - s.InTime - s.Late;
    return s;
}

ActStatistics MergedStatistics(const ScanResult &scan, Day today)
{
    ActStatistics s;
    for (const ScannedAct &act : scan.Acts)
        s += StatisticsOf(scan, act, today);
    return s;
}

bool IsWorkedOut(const ScannedAct &act, const MergedList &records)
{
    if (act.Damaged || act.Count == 0)
        return false;
    for (std::size_t i = act.First; i < std::size_t(act.First) + act.Count; ++i)
        if (records[i].DoneDate == 0)
            return false;
    return true;
}

void TakeMergedList(Session &session, const ScanResult &scan)
{
    session.Defects = scan.Records.ToDefectList();
    session.State.CurrentActPath = MergedListMarker;
}

ArchiveOutcome ArchiveWorkedOutActs(ScanResult &scan, const QString &actsFolder)
{
    ArchiveOutcome out;
    const QString folder = QDir(actsFolder).absolutePath();
    const QString target = QDir(folder).filePath(ArchiveFolderName());
    std::vector<bool> moved(scan.Acts.size(), false);
    for (std::size_t a = 0; a < scan.Acts.size(); ++a) {
        const ScannedAct &act = scan.Acts[a];
        const QFileInfo file(act.File);
        // Only acts of the folder itself: an archived act stays archived.
        if (file.absolutePath() != folder || !IsWorkedOut(act, scan.Records))
            continue;
        const Result act_moved = MoveIntoFolder(act.File, target);
        if (!act_moved) {
            out.Failures.push_back(*act_moved.Fault);
            continue;
        }
        moved[a] = true;
        out.Archived << act.File;
        const Result doc = MoveIntoFolder(file.dir().filePath(file.completeBaseName() + QStringLiteral(".doc")),
                                          target);
        if (!doc)
            out.Failures.push_back(*doc.Fault);
    }
    if (out.Archived.isEmpty())
        return out;

    // Drop the moved acts' records and renumber the rest.
    std::vector<bool> keep(scan.Records.size(), true);
    for (std::size_t a = 0; a < scan.Acts.size(); ++a)
        if (moved[a])
            std::fill_n(keep.begin() + scan.Acts[a].First, scan.Acts[a].Count, false);
    scan.Records.KeepIf([&](std::size_t i) { return bool(keep[i]); });
    std::vector<ScannedAct> acts;
    std::uint32_t first = 0;
    for (std::size_t a = 0; a < scan.Acts.size(); ++a) {
        if (moved[a])
            continue;
        ScannedAct act = std::move(scan.Acts[a]);
        act.First = first;
        first += act.Count;
        acts.push_back(std::move(act));
    }
    scan.Acts = std::move(acts);
    return out;
}

} // namespace kv
