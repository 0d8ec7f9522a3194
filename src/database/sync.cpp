// karvelon-tool sync: a division's acts folder tree into the archive.
//
// The tree is listed first (names, stamps), then only the acts whose files
// the system changed since the last sync are read: each file's bytes once,
// hashed and decoded from what was read, on a thread of its own while this
// one writes. What changed is written in batches, a transaction each, with
// COPY: a batch the database refuses is written again act by act, each at
// its own savepoint, so that an act is whole or absent. An act is its
// path; its place in the reading order is a key made from the path alone,
// so adding or removing an act never moves another. The last step marks
// what left the folder and closes the sync's row in the log.
#include "roadarchive.h"

#include "actstree.h"
#include "connection.h"
#include "pgtext.h"
#include "schema.h"

#include "model/actfile.h"
#include "model/dates.h"
#include "model/text.h"
#include "model/version.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QHash>
#include <QSysInfo>

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::db {

namespace {

// A batch ends at about this many records or acts: large enough that a
// commit is rare, small enough that a batch refused is soon written again act by act.
constexpr std::size_t kBatchRecords = 20000;
constexpr std::size_t kBatchActs = 1000;
// Acts read ahead of the writing.
constexpr std::size_t kReadAhead = 64;

constexpr char kActColumns[] =
    "COPY kv_act (division, act_id, path, file, read_key, top, hash, size, stamp, header, inspection, records, "
    "damaged, extra_data, read_fault, unreadable, deleted, deleted_at, counted, loaded_by, loaded_at) FROM STDIN";
constexpr char kDefectColumns[] =
    "COPY kv_defect (division, act_id, seq, place, kind, detail, due, resp_index, resp_name, done, station, section) "
    "FROM STDIN";

// The statements a sync runs act by act, prepared once.
struct Statement {
    const char *Name;
    const char *Sql;
};
// The same bytes found again: its stamp now, back from deleted, readable again.
constexpr Statement kKeep{"kv_keep",
                          "UPDATE kv_act SET stamp = $3, size = $4, deleted = false, deleted_at = NULL, unreadable = NULL "
                          "WHERE division = $1 AND act_id = $2"};
// The same bytes under another path: the act's row follows them.
constexpr Statement kMove{"kv_move",
                          "UPDATE kv_act SET path = $3, file = $4, read_key = $5, top = $6, stamp = $7, deleted = false, "
                          "deleted_at = NULL, unreadable = NULL WHERE division = $1 AND act_id = $2"};
// In the folder, but not readable now: kept, and said why.
constexpr Statement kUnreadable{"kv_unreadable",
                                "UPDATE kv_act SET unreadable = $3, stamp = '' WHERE division = $1 AND act_id = $2"};

struct Known {
    qint64 Id = 0;
    QByteArray Hash;
    QByteArray Stamp;
    QString File;
    bool Deleted = false;
    bool Damaged = false;
    bool ExtraData = false;
    QString ReadFault;
    bool Unreadable = false;
    bool Seen = false; // in the folder now, or taken by a move
};

// An act read and put into COPY's text form by the reading thread.
struct ReadAct {
    std::size_t Entry = 0;
    Problem Fault;        // could not be read
    QByteArray Hash;
    QByteArray Stamp;
    qint64 Size = 0;
    bool Damaged = false;
    bool ExtraData = false;
    QString ReadFault;    // the reader's words
    qint64 Records = 0;
    QByteArray ActRow;    // kv_act's columns before loaded_at, each followed by a tab
    QByteArray RecordRows;
};

// A text's UTF-8 for COPY, remembered while the same string comes again:
// an act's records share their station, section and mostly their place.
class Utf8Slot {
public:
    const QByteArray &Of(const QString &text)
    {
        if (text.constData() != m_text.constData() || text.size() != m_text.size()) {
            m_text = text;
            m_bytes.clear();
            AppendCopyField(m_bytes, Stored(text));
        }
        return m_bytes;
    }

private:
    QString m_text;
    QByteArray m_bytes;
};

// An array literal of texts, every element quoted.
QByteArray ArrayLiteral(const ActHeader &header)
{
    QByteArray out = "{";
    for (std::size_t i = 0; i < header.Texts.size(); ++i) {
        if (i)
            out += ',';
        out += '"';
        for (const char c : Stored(header.Texts[i])) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        out += '"';
    }
    return out + '}';
}

// The path as people read it: the bytes as UTF-8, or as Windows-1251, the
// acts' own encoding, when they are no UTF-8.
QString ReadablePath(const QByteArray &path)
{
    return QByteArrayView(path).isValidUtf8() ? QString::fromUtf8(path) : FromCp1251(path);
}

QByteArray Bool(bool b) { return b ? QByteArrayLiteral("t") : QByteArrayLiteral("f"); }

// Reads, hashes and decodes the acts that need it, in order, ahead of the
// writing; the rows it makes need only loaded_at.
class Reader {
public:
    Reader(const QByteArray &root, const QString &shown, const TreeListing &tree, const std::vector<std::size_t> &entries,
           const std::vector<qint64> &ids, const QByteArray &division, qint64 syncId)
        : m_root(root), m_shown(shown), m_tree(tree), m_entries(entries), m_ids(ids), m_division(division),
          m_syncId(syncId)
    {
        m_thread = std::thread([this] { Run(); });
    }
    ~Reader()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    // The next act in order.
    ReadAct Next()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_ready.empty(); });
        ReadAct act = std::move(m_ready.front());
        m_ready.pop_front();
        m_changed.notify_all();
        return act;
    }

private:
    void Run()
    {
        for (std::size_t k = 0; k < m_entries.size(); ++k) {
            ReadAct act = Read(k);
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stop || m_ready.size() < kReadAhead; });
            if (m_stop)
                return;
            m_ready.push_back(std::move(act));
            m_changed.notify_all();
        }
    }

    ReadAct Read(std::size_t k)
    {
        ReadAct out;
        out.Entry = m_entries[k];
        const TreeAct &e = m_tree.Acts[out.Entry];
        const QString shown = (m_shown.endsWith(u'/') ? m_shown : m_shown + u'/') + e.File;
        if (!e.Regular) {
            // Reading a pipe would wait for ever, and a device is no act; a link that
            // leads nowhere says why, as the scan says it.
            struct stat st;
            const QByteArray path = m_root + '/' + e.Path;
            out.Fault = ::stat(path.constData(), &st) == 0
                            ? Failure{Operation::ReadAct, shown, Cause::NotRegular, {}}
                            : Failure{Operation::ReadAct, shown, CauseOfErrno(errno), {}};
            return out;
        }
        ActBytes read = ReadActBytes(m_root + '/' + e.Path, shown);
        if (read.Fault) {
            out.Fault = std::move(read.Fault);
            return out;
        }
        out.Hash = QCryptographicHash::hash(read.Bytes, QCryptographicHash::Blake2b_256);
        out.Stamp = read.Stamp;
        out.Size = read.Bytes.size();

        QByteArray prefix;
        AppendCopyField(prefix, m_division);
        prefix += '\t' + QByteArray::number(m_ids[k]) + '\t';
        QByteArray &rows = out.RecordRows;
        Utf8Slot place, detail, name, station, section;
        qint64 seq = 0;
        const ActReadResult r = DecodeAct(read.Bytes, [&](const ActHeader &, const DefectRecord &d) {
            rows += prefix;
            rows += QByteArray::number(seq++);
            rows += '\t';
            rows += place.Of(d.Place);
            rows += '\t';
            rows += QByteArray::number(d.Kind);
            rows += '\t';
            rows += detail.Of(d.Detail);
            rows += '\t';
            rows += DayText(d.DueDate);
            rows += '\t';
            rows += QByteArray::number(d.ResponsibleIndex);
            rows += '\t';
            rows += name.Of(d.ResponsibleName);
            rows += '\t';
            rows += DayText(d.DoneDate);
            rows += '\t';
            rows += station.Of(d.Station);
            rows += '\t';
            rows += section.Of(d.Section);
            rows += '\n';
        });
        out.Records = seq;
        if (r.Fault) {
            out.Damaged = r.Fault->Why == Cause::Damaged;
            out.ExtraData = r.Fault->Why == Cause::ExtraData;
            out.ReadFault = r.Fault->Detail;
        }
        const std::optional<Day> inspection = ParseDate(r.Header.Texts[HeaderField::Date]);

        QByteArray &a = out.ActRow;
        a = prefix;
        AppendCopyField(a, ByteaText(e.Path));
        a += '\t';
        AppendCopyField(a, Stored(ReadablePath(e.Path)));
        a += '\t';
        AppendCopyField(a, ByteaText(e.Key));
        a += '\t' + Bool(!e.Path.contains('/')) + '\t';
        AppendCopyField(a, ByteaText(out.Hash));
        a += '\t' + QByteArray::number(out.Size) + '\t';
        AppendCopyField(a, out.Stamp);
        a += '\t';
        AppendCopyField(a, ArrayLiteral(r.Header));
        a += '\t' + (inspection ? DayText(*inspection) : QByteArrayLiteral("\\N")) + '\t';
        a += QByteArray::number(out.Records) + '\t' + Bool(out.Damaged) + '\t' + Bool(out.ExtraData) + '\t';
        if (r.Fault)
            AppendCopyField(a, Stored(out.ReadFault));
        else
            a += "\\N";
        // Its records are counted for the repetitions in the sync's last step.
        a += "\t\\N\tf\t\\N\tf\t" + QByteArray::number(m_syncId) + '\t';
        return out;
    }

    const QByteArray m_root;
    const QString m_shown;
    const TreeListing &m_tree;
    const std::vector<std::size_t> &m_entries;
    const std::vector<qint64> &m_ids;
    const QByteArray m_division;
    const qint64 m_syncId;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<ReadAct> m_ready;
    bool m_stop = false;
    std::thread m_thread;
};

// Act numbers as an array literal for $n::bigint[].
QByteArray IdArray(const std::vector<qint64> &ids)
{
    QByteArray out = "{";
    for (std::size_t i = 0; i < ids.size(); ++i)
        out += (i ? "," : "") + QByteArray::number(ids[i]);
    return out + '}';
}

// One act's writing within a batch.
struct Write {
    std::size_t Entry = 0;
    const Statement *Update = nullptr; // a row updated, or
    std::vector<QByteArray> Params;
    qint64 Replaces = 0;               // the act's rows written anew: those of this act number go first
    QByteArray ActRow;
    QByteArray RecordRows;
};

class Sync {
public:
    Sync(Connection &c, const QString &folder, const QString &division)
        : m_c(c), m_folder(folder), m_division(Stored(division))
    {
    }

    // The writes of one batch, in one transaction.
    Problem Flush(const TreeListing &tree)
    {
        if (m_batch.empty())
            return std::nullopt;
        const std::vector<Write> batch = std::move(m_batch);
        m_batch.clear();
        m_batchRecords = 0;
        if (Problem p = m_c.Run("BEGIN", Operation::WriteArchive))
            return p;
        PgResult now;
        if (Problem p = m_c.Query("SELECT now()", {}, Operation::WriteArchive, &now))
            return p;
        const QByteArray loadedAt = Cell(now.get(), 0, 0);
        if (Problem p = m_c.Run("SAVEPOINT kv_batch", Operation::WriteArchive))
            return p;
        if (!WriteAll(batch, loadedAt)) {
            // Refused: again act by act, to keep those before the one refused.
            if (Problem p = m_c.Run("ROLLBACK TO SAVEPOINT kv_batch", Operation::WriteArchive))
                return p;
            for (const Write &w : batch) {
                if (Problem p = m_c.Run("SAVEPOINT kv_act", Operation::WriteArchive))
                    return p;
                if (Problem p = WriteOne(w, loadedAt)) {
                    m_c.Run("ROLLBACK TO SAVEPOINT kv_act", Operation::WriteArchive);
                    m_c.Run("COMMIT", Operation::WriteArchive);
                    p->File = (m_folder.endsWith(u'/') ? m_folder : m_folder + u'/') + tree.Acts[w.Entry].File;
                    return p;
                }
                if (Problem p = m_c.Run("RELEASE SAVEPOINT kv_act", Operation::WriteArchive))
                    return p;
            }
        }
        return m_c.Run("COMMIT", Operation::WriteArchive);
    }

    void Add(Write w, std::size_t records)
    {
        m_batchRecords += records;
        m_batch.push_back(std::move(w));
    }
    bool Full() const { return m_batchRecords >= kBatchRecords || m_batch.size() >= kBatchActs; }

private:
    bool WriteAll(const std::vector<Write> &batch, const QByteArray &loadedAt)
    {
        std::vector<qint64> replaced;
        QByteArray acts, records;
        for (const Write &w : batch) {
            if (w.Update) {
                if (m_c.RunPrepared(w.Update->Name, w.Params, Operation::WriteArchive))
                    return false;
                continue;
            }
            if (w.Replaces)
                replaced.push_back(w.Replaces);
            acts += w.ActRow + loadedAt + '\n';
            records += w.RecordRows;
        }
        if (!replaced.empty() && Remove(replaced))
            return false;
        if (!acts.isEmpty() && m_c.Copy(kActColumns, acts, Operation::WriteArchive))
            return false;
        if (!records.isEmpty() && m_c.Copy(kDefectColumns, records, Operation::WriteArchive))
            return false;
        return true;
    }

    Problem WriteOne(const Write &w, const QByteArray &loadedAt)
    {
        if (w.Update)
            return m_c.RunPrepared(w.Update->Name, w.Params, Operation::WriteArchive);
        if (w.Replaces)
            if (Problem p = Remove({w.Replaces}))
                return p;
        if (Problem p = m_c.Copy(kActColumns, w.ActRow + loadedAt + '\n', Operation::WriteArchive))
            return p;
        if (!w.RecordRows.isEmpty())
            return m_c.Copy(kDefectColumns, w.RecordRows, Operation::WriteArchive);
        return std::nullopt;
    }

    // The rows of acts about to be written anew, their records out of the
    // repetition counts first.
    Problem Remove(const std::vector<qint64> &acts)
    {
        const QByteArray ids = IdArray(acts);
        if (Problem p = m_c.Run("SELECT kv_uncount_repeats($1, $2::bigint[])", {m_division, ids}, Operation::WriteArchive))
            return p;
        if (Problem p = m_c.Run("DELETE FROM kv_defect WHERE division = $1 AND act_id = ANY($2::bigint[])",
                                {m_division, ids}, Operation::WriteArchive))
            return p;
        return m_c.Run("DELETE FROM kv_act WHERE division = $1 AND act_id = ANY($2::bigint[])", {m_division, ids},
                       Operation::WriteArchive);
    }

    Connection &m_c;
    QString m_folder;
    QByteArray m_division;
    std::vector<Write> m_batch;
    std::size_t m_batchRecords = 0;
};

QString OsUser()
{
    if (const passwd *p = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(p->pw_name);
    return qEnvironmentVariable("USER");
}

QString When(const QByteArray &epoch)
{
    return QDateTime::fromSecsSinceEpoch(qint64(epoch.toDouble())).toString(QStringLiteral("dd.MM.yyyy hh:mm"));
}

// The division's sync lock, held by this connection until it ends: the
// second sync of a division is told who holds it.
Problem TakeDivision(Connection &c, const QString &folder, const QByteArray &division)
{
    PgResult r;
    if (Problem p = c.Query("SELECT pg_try_advisory_lock(hashtextextended($1, 7262002))", {division},
                            Operation::WriteArchive, &r))
        return p;
    if (Cell(r.get(), 0, 0) == "t")
        return std::nullopt;
    QString detail;
    if (!c.Query("SELECT computer, extract(epoch FROM started) FROM kv_sync WHERE division = $1 AND finished IS NULL "
                 "ORDER BY sync_id DESC LIMIT 1",
                 {division}, Operation::WriteArchive, &r) &&
        PQntuples(r.get()) > 0)
        detail = QStringLiteral("%1, с %2").arg(Loaded(r.get(), 0, 0), When(Cell(r.get(), 0, 1)));
    return Failure{Operation::WriteArchive, folder, Cause::SyncRunning, detail};
}

} // namespace

SyncOutcome SyncActsFolder(const QString &address, const QString &folder, const QString &division,
                           Progress &progress)
{
    SyncOutcome out;
    if ((out.Fault = CheckAddress(address)))
        return out;
    const QFileInfo info(folder);
    if (!info.exists()) {
        out.Fault = Failure{Operation::WriteArchive, folder, Cause::NoFolder, {}};
        return out;
    }
    if (!info.isDir()) {
        out.Fault = Failure{Operation::WriteArchive, folder, Cause::IsFile, {}};
        return out;
    }
    const TreeListing tree = ListActsTree(folder);
    if (tree.RootFault) {
        out.Fault = tree.RootFault;
        return out;
    }
    // Nothing to load would mark every act of the division deleted: a wrong
    // folder must not empty a division.
    if (tree.Acts.empty() && tree.Unlisted.empty()) {
        out.Fault = Failure{Operation::WriteArchive, folder, Cause::NotActsFolder, {}};
        return out;
    }

    Connection c(address);
    if ((out.Fault = c.Fault()))
        return out;
    if ((out.Fault = EnsureSchema(c)))
        return out;
    const QByteArray name = Stored(division);
    if ((out.Fault = TakeDivision(c, folder, name)))
        return out;

    // No commit but the last step's waits for the disk. The log is written
    // in order: a server that loses a commit (a crash) loses every one after
    // it, so what survives of a sync without its last step has its row
    // unfinished, and the next sync writes the rest.
    if ((out.Fault = c.Run("SET synchronous_commit = off", Operation::WriteArchive)))
        return out;
    // The sync's row in the log, there from the start: a sync cut off leaves it unfinished.
    qint64 syncId = 0;
    {
        PgResult r;
        if ((out.Fault = c.Query("INSERT INTO kv_sync (division, computer, os_user, folder, tool_version) "
                                 "VALUES ($1, $2, $3, $4, $5) RETURNING sync_id",
                                 {name, Stored(QSysInfo::machineHostName()), Stored(OsUser()),
                                  Stored(info.absoluteFilePath()), Stored(ProgramVersion())},
                                 Operation::WriteArchive, &r)))
            return out;
        syncId = Cell(r.get(), 0, 0).toLongLong();
    }
    // Whatever stops the sync is its row's last word, when the database still listens.
    auto stopped = [&](SyncOutcome &o) -> SyncOutcome & {
        c.Run("UPDATE kv_sync SET finished = clock_timestamp(), outcome = 'остановлена', failure = $3 "
              "WHERE division = $1 AND sync_id = $2",
              {name, QByteArray::number(syncId), Stored(Describe(o.Fault))}, Operation::WriteArchive);
        return o;
    };

    QHash<QByteArray, Known> known;
    {
        PgResult r;
        if ((out.Fault = c.Query("SELECT path, act_id, hash, stamp, deleted, damaged, extra_data, read_fault, "
                                 "unreadable IS NOT NULL, file FROM kv_act WHERE division = $1",
                                 {name}, Operation::WriteArchive, &r)))
            return stopped(out);
        known.reserve(PQntuples(r.get()));
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            Known k;
            k.Id = Cell(r.get(), i, 1).toLongLong();
            k.Hash = ByteaOf(Cell(r.get(), i, 2));
            k.Stamp = Cell(r.get(), i, 3);
            k.Deleted = Cell(r.get(), i, 4) == "t";
            k.Damaged = Cell(r.get(), i, 5) == "t";
            k.ExtraData = Cell(r.get(), i, 6) == "t";
            k.ReadFault = Loaded(r.get(), i, 7);
            k.Unreadable = Cell(r.get(), i, 8) == "t";
            k.File = Loaded(r.get(), i, 9);
            known.insert(ByteaOf(Cell(r.get(), i, 0)), k);
        }
    }
    for (const Statement *st : {&kKeep, &kMove, &kUnreadable})
        if ((out.Fault = c.Prepare(st->Name, st->Sql, Operation::WriteArchive)))
            return stopped(out);

    // What the listing leaves unread (its stamp as last time) and what it
    // reads; the acts new to the archive get their numbers now.
    const QString shownPrefix = folder.endsWith(u'/') ? folder : folder + u'/';
    const std::size_t n = tree.Acts.size();
    std::vector<std::optional<Failure>> told(n);
    std::vector<std::size_t> toRead;
    std::vector<qint64> ids;
    std::size_t fresh = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const TreeAct &e = tree.Acts[i];
        const auto k = known.find(e.Path);
        if (k != known.end()) {
            k->Seen = true;
            if (!k->Deleted && !k->Unreadable && !e.Stamp.isEmpty() && k->Stamp == e.Stamp) {
                ++out.Unchanged;
                if (k->Damaged || k->ExtraData)
                    told[i] = Failure{Operation::ReadAct, shownPrefix + e.File,
                                      k->Damaged ? Cause::Damaged : Cause::ExtraData, k->ReadFault};
                continue;
            }
        } else {
            ++fresh;
        }
        toRead.push_back(i);
        ids.push_back(k != known.end() ? k->Id : 0);
    }
    if (fresh > 0) {
        PgResult r;
        if ((out.Fault = c.Query("SELECT nextval('kv_act_id_seq') FROM generate_series(1, $1)",
                                 {QByteArray::number(qulonglong(fresh))}, Operation::WriteArchive, &r)))
            return stopped(out);
        int next = 0;
        for (qint64 &id : ids)
            if (id == 0)
                id = Cell(r.get(), next++, 0).toLongLong();
    }
    // The acts that left their paths, by their bytes: an act found under
    // another path with the same bytes has moved. Those below a folder that
    // could not be listed have not left.
    auto inUnlisted = [&](const QByteArray &path) {
        for (const QByteArray &prefix : tree.Unlisted)
            if (path.startsWith(prefix))
                return true;
        return false;
    };
    QHash<QByteArray, QByteArray> goneByHash; // hash -> path
    for (auto k = known.begin(); k != known.end(); ++k) {
        if (!k->Seen && inUnlisted(k.key()))
            k->Seen = true;
        if (!k->Seen && !k->Hash.isEmpty())
            goneByHash.insert(k->Hash, k.key());
    }

    c.KeepTransactionOnFailure(true);
    Sync sync(c, folder, division);
    progress.begin(QStringLiteral("Загрузка актов в архив"));
    {
        Reader reader(QFile::encodeName(folder), folder, tree, toRead, ids, name, syncId);
        for (std::size_t k = 0; k < toRead.size(); ++k) {
            ReadAct act = reader.Next();
            const TreeAct &e = tree.Acts[act.Entry];
            const auto was = known.find(e.Path);
            Known *kn = was != known.end() ? &*was : nullptr;
            Write w;
            w.Entry = act.Entry;
            std::size_t records = 1;
            if (act.Fault) {
                ++out.Unreadable;
                told[act.Entry] = act.Fault;
                // Told once in the archive, until it reads again.
                if (!kn || kn->Deleted || kn->Unreadable)
                    continue;
                w.Update = &kUnreadable;
                w.Params = {name, QByteArray::number(kn->Id), Stored(Describe(act.Fault))};
            } else if (kn && kn->Hash == act.Hash) {
                (kn->Deleted ? out.Revived : out.Unchanged) += 1;
                if (kn->Damaged || kn->ExtraData)
                    told[act.Entry] = Failure{Operation::ReadAct, shownPrefix + e.File,
                                              kn->Damaged ? Cause::Damaged : Cause::ExtraData, kn->ReadFault};
                // An untrusted stamp stays as it was: nothing to write.
                if (!kn->Deleted && !kn->Unreadable && act.Stamp == kn->Stamp)
                    continue;
                w.Update = &kKeep;
                w.Params = {name, QByteArray::number(kn->Id), act.Stamp, QByteArray::number(act.Size)};
            } else if (const auto gone = goneByHash.find(act.Hash); !kn && gone != goneByHash.end()) {
                Known &from = known[gone.value()];
                from.Seen = true;
                goneByHash.erase(gone);
                ++out.Moved;
                if (from.Damaged || from.ExtraData)
                    told[act.Entry] = Failure{Operation::ReadAct, shownPrefix + e.File,
                                              from.Damaged ? Cause::Damaged : Cause::ExtraData, from.ReadFault};
                w.Update = &kMove;
                w.Params = {name,
                            QByteArray::number(from.Id),
                            ByteaText(e.Path),
                            Stored(ReadablePath(e.Path)),
                            ByteaText(e.Key),
                            Bool(!e.Path.contains('/')),
                            act.Stamp};
            } else {
                ++(kn ? out.Replaced : out.Added);
                if (act.Damaged || act.ExtraData)
                    told[act.Entry] = Failure{Operation::ReadAct, shownPrefix + e.File,
                                              act.Damaged ? Cause::Damaged : Cause::ExtraData, act.ReadFault};
                w.Replaces = kn ? kn->Id : 0;
                w.ActRow = std::move(act.ActRow);
                w.RecordRows = std::move(act.RecordRows);
                records += std::size_t(act.Records);
                out.Records += act.Records;
            }
            sync.Add(std::move(w), records);
            if (sync.Full() && (out.Fault = sync.Flush(tree)))
                break;
            progress.set(int(100 * (k + 1) / toRead.size()));
        }
    }
    if (!out.Fault)
        out.Fault = sync.Flush(tree);
    c.KeepTransactionOnFailure(false);
    for (std::size_t i = 0; i < n; ++i)
        if (told[i])
            out.Damaged.push_back(*told[i]);
    out.Damaged.insert(out.Damaged.end(), tree.Failures.begin(), tree.Failures.end());
    if (out.Fault) {
        progress.end();
        return stopped(out);
    }

    // The last step: what left the folder is marked, and the sync's row closed.
    std::vector<qint64> gone;
    for (auto k = known.cbegin(); k != known.cend(); ++k)
        if (!k->Seen && !k->Deleted)
            gone.push_back(k->Id);
    const QByteArray goneIds = IdArray(gone);
    out.Deleted = int(gone.size());
    int damaged = 0;
    for (const Failure &f : out.Damaged)
        damaged += f.What == Operation::ReadAct && (f.Why == Cause::Damaged || f.Why == Cause::ExtraData);
    const bool clean = out.Damaged.empty();
    auto number = [](qint64 v) { return QByteArray::number(v); };
    auto lastStep = [&]() -> Problem {
        if (Problem p = c.Run("BEGIN; SET LOCAL synchronous_commit = on", Operation::WriteArchive))
            return p;
        if (!gone.empty()) {
            if (Problem p = c.Run("SELECT kv_uncount_repeats($1, $2::bigint[])", {name, goneIds},
                                  Operation::WriteArchive))
                return p;
            if (Problem p = c.Run("UPDATE kv_act SET deleted = true, deleted_at = now() "
                                  "WHERE division = $1 AND act_id = ANY($2::bigint[])",
                                  {name, goneIds}, Operation::WriteArchive))
                return p;
        }
        // The records written or found again by this sync (and by one cut off
        // before it) into the repetition counts, at once.
        if (Problem p = c.Run("SELECT kv_count_repeats($1)", {name}, Operation::WriteArchive))
            return p;
        if (Problem p = c.Run("UPDATE kv_sync SET finished = clock_timestamp(), outcome = $3, added = $4, "
                              "replaced = $5, moved = $6, revived = $7, unchanged = $8, deleted = $9, damaged = $10, "
                              "unreadable = $11, records = $12 WHERE division = $1 AND sync_id = $2",
                              {name, number(syncId),
                               clean ? QByteArrayLiteral("успешно") : QByteArrayLiteral("с ошибками чтения"),
                               number(out.Added), number(out.Replaced), number(out.Moved), number(out.Revived),
                               number(out.Unchanged), number(out.Deleted), number(damaged), number(out.Unreadable),
                               number(out.Records)},
                              Operation::WriteArchive))
            return p;
        return c.Run("COMMIT", Operation::WriteArchive);
    };
    out.Fault = lastStep();
    progress.end();
    if (out.Fault)
        return stopped(out);
    return out;
}

} // namespace kv::db
