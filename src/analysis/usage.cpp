// The kept counts are UTF-8, not Windows-1251 like Nastr.ini: the file is this
// program's own, and it names act files, whose names on this system may hold
// characters Windows-1251 has no code for.
#include "analysis/usage.h"

#include "model/actfile.h"
#include "model/actnames.h"
#include "model/storage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <map>

namespace kv {

namespace {

constexpr char kHeading[] = "[Частота]";
// Far more than any acts folder's lines; a larger file is no file of ours.
constexpr qint64 kMostBytes = 16 * 1024 * 1024;

// One act as it was counted: by its size and time, so that an act saved since is read again.
struct CountedAct {
    qint64 Size = -1;
    qint64 Modified = 0;
    std::map<int, std::uint32_t> Kinds;
    bool operator==(const CountedAct &) const = default;
};

using Counted = std::map<QString, CountedAct>;

Counted ReadKept(const QString &path)
{
    Counted out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMostBytes)
        return out;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        // name, size, time, then "kind:count" pairs; a line that does not read so is left out.
        const QList<QByteArray> fields = raw.split('\t');
        if (fields.size() != 4 || fields[0].isEmpty())
            continue;
        CountedAct act;
        bool sized = false, timed = false;
        act.Size = fields[1].toLongLong(&sized);
        act.Modified = fields[2].toLongLong(&timed);
        bool whole = sized && timed && act.Size >= 0;
        for (const QByteArray &pair : fields[3].split(' ')) {
            if (pair.isEmpty())
                continue;
            const qsizetype colon = pair.indexOf(':');
            bool kindOk = false, countOk = false;
            const int kind = pair.left(colon).toInt(&kindOk);
            const uint count = pair.mid(colon + 1).toUInt(&countOk);
            if (colon < 0 || !kindOk || !countOk || kind < 0 || kind > 255 || count > 100000) {
                whole = false;
                break;
            }
            act.Kinds[kind] += count;
        }
        if (whole)
            out[QString::fromUtf8(fields[0])] = std::move(act);
    }
    return out;
}

QByteArray Written(const Counted &acts)
{
    QByteArray out = QByteArray(kHeading) + '\n';
    for (const auto &[name, act] : acts) {
        out += name.toUtf8() + '\t' + QByteArray::number(act.Size) + '\t' + QByteArray::number(act.Modified) + '\t';
        bool first = true;
        for (const auto &[kind, count] : act.Kinds) {
            if (!first)
                out += ' ';
            first = false;
            out += QByteArray::number(kind) + ':' + QByteArray::number(count);
        }
        out += '\n';
    }
    return out;
}

CountedAct Count(const QFileInfo &info)
{
    CountedAct act;
    act.Size = info.size();
    act.Modified = info.lastModified().toMSecsSinceEpoch();
    // What a damaged act holds before the damage counts as much as a whole act's.
    (void)ReadActFile(info.filePath(), [&act](const ActHeader &, const DefectRecord &r) { ++act.Kinds[r.Kind]; });
    return act;
}

} // namespace

QString KindUsagePath() { return QFileInfo(SettingsPath()).dir().filePath(QStringLiteral("Частота.ini")); }

LearnedUsage LearnKindUsage(const QString &actsFolder)
{
    LearnedUsage out;
    const QString path = KindUsagePath();
    const Counted kept = ReadKept(path);
    Counted now;
    const QFileInfoList files = QDir(actsFolder).entryInfoList({ActFilePattern()}, QDir::Files, QDir::Name);
    for (const QFileInfo &info : files) {
        const QString name = info.fileName();
        // A name the kept file cannot hold on one line is read each time.
        const bool keepable = !name.contains(u'\t') && !name.contains(u'\n') && !name.contains(u'\r');
        const auto known = kept.find(name);
        CountedAct act;
        if (keepable && known != kept.end() && known->second.Size == info.size()
            && known->second.Modified == info.lastModified().toMSecsSinceEpoch()) {
            act = known->second;
        } else {
            act = Count(info);
            ++out.ActsRead;
        }
        for (const auto &[kind, count] : act.Kinds)
            out.Usage.Count[std::size_t(kind)] += count;
        if (keepable)
            now[name] = std::move(act);
    }
    if (now != kept) {
        QDir().mkpath(QFileInfo(path).path());
        out.Kept = WriteFileAtomically(path, Written(now), Operation::WriteSettings);
    }
    return out;
}

} // namespace kv
