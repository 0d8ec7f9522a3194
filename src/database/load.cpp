// The reports' records read back from the archive: a division at a time, in
// one snapshot, the acts in the order their keys give and the records
// streamed by COPY into the merged list, so that the client holds the list
// and little besides.
#include "roadarchive.h"

#include "connection.h"
#include "loading.h"
#include "pgtext.h"
#include "schema.h"

#include "model/actfile.h"

#include <QFile>

#include <array>
#include <charconv>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kv::db {

namespace {

// Which rows a load takes: Folder and both deadline kinds read only acts flagged top, Tree reads
// every act not deleted and also gets its repeats found; Overdue and Late further keep only the
// records a deadline report lists.
enum class Rows { Folder, Tree, Overdue, Late };

// The record columns as COPY gives them.
enum Column : int { ActId, Place, Kind, Detail, Due, RespIndex, RespName, Done, Station, Section, ColumnCount };

// A field that does not begin with a number leaves n at its 0, so an empty or NULL field reads as
// 0; "42" gives 42.
template <typename Number = int>
Number Int(QByteArrayView text)
{
    Number n = 0;
    std::from_chars(text.data(), text.data() + text.size(), n);
    return n;
}

// Each distinct text once in the list, found by its bytes; a field equal to
// the same field of the record before takes its number without a lookup.
class Texts {
public:
    // The list is shared with the caller, which keeps appending records to it while texts are
    // interned here.
    explicit Texts(MergedList &list) : m_list(list) {}

    // Three steps: the column's last field, then the map by bytes, then a new interned text. An
    // empty field is TextId 0 and is never interned. Station fields "A", "A", "B", "A" intern "A"
    // once, hit the last-field check on the second, intern "B", and find "A" in the map on the
    // fourth.
    TextId Of(int column, QByteArrayView utf8)
    {
        Last &last = m_last[std::size_t(column)];
        if (last.Valid && std::string_view(last.Bytes) == std::string_view(utf8.data(), std::size_t(utf8.size())))
            return last.Id;
        const std::string key(utf8.data(), std::size_t(utf8.size()));
        auto found = m_ids.find(key);
        if (found == m_ids.end())
            found = m_ids.emplace(key, utf8.isEmpty() ? TextId(0) : m_list.Intern(Loaded(utf8))).first;
        // The last entry is replaced on a map hit too, so a run of equal fields after it skips the
        // lookup.
        last = Last{true, key, found->second};
        return found->second;
    }

private:
    struct Last {
        bool Valid = false;
        std::string Bytes;
        TextId Id = 0;
    };
    MergedList &m_list;
    std::unordered_map<std::string, TextId> m_ids;
    // Indexed by the Column value; only the text columns' slots are ever filled.
    std::array<Last, ColumnCount> m_last;
};

// The divisions asked, each checked; every division of the archive when none was.
Problem Divisions(Connection &c, QStringList *divisions)
{
    PgResult r;
    // With none asked, every division in byte order: COLLATE "C" keeps the order the same whatever
    // the server's locale.
    if (divisions->isEmpty()) {
        if (Problem p = c.Query("SELECT DISTINCT division COLLATE \"C\" FROM kv_act ORDER BY 1", {},
                                Operation::ReadArchive, &r))
            return p;
        for (int i = 0; i < PQntuples(r.get()); ++i)
            *divisions << Loaded(r.get(), i, 0);
        return std::nullopt;
    }
    // The first division with no act stops the check with NoDivision naming it; the divisions
    // after it are not looked at.
    for (const QString &d : *divisions) {
        if (Problem p = c.Query("SELECT 1 FROM kv_act WHERE division = $1 LIMIT 1", {Stored(d)},
                                Operation::ReadArchive, &r))
            return p;
        if (PQntuples(r.get()) == 0)
            return Failure{Operation::ReadArchive, c.Address(), Cause::NoDivision, d};
    }
    return std::nullopt;
}

// The query sends epoch seconds as a decimal text; "1700000000.25" becomes 1700000000250 ms. NULL
// gives an invalid QDateTime, which SyncState takes as not finished.
QDateTime Time(const PGresult *r, int row, int column)
{
    if (PQgetisnull(r, row, column))
        return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(Cell(r, row, column).toDouble() * 1000));
}

// Columns in the order of kColumns in SyncState.
SyncRecord SyncOf(const PGresult *r, int row)
{
    SyncRecord s;
    s.Id = Cell(r, row, 0).toLongLong();
    s.Computer = Loaded(r, row, 1);
    s.Folder = Loaded(r, row, 2);
    s.Started = Time(r, row, 3);
    s.Finished = Time(r, row, 4);
    s.Outcome = Loaded(r, row, 5);
    return s;
}

// The division's last finished sync, and a later one that did not finish.
Problem SyncState(Connection &c, const QByteArray &division, DivisionScan &ds)
{
    // One select list for both queries; coalesce keeps the outcome from being NULL.
    constexpr char kColumns[] = "SELECT sync_id, computer, folder, extract(epoch FROM started), "
                                "extract(epoch FROM finished), coalesce(outcome, '') FROM kv_sync ";
    PgResult r;
    // The finished sync with the highest sync_id, leaving out the one outcome text the query
    // names.
    if (Problem p = c.Query((QByteArray(kColumns) + "WHERE division = $1 AND finished IS NOT NULL "
                                                    "AND outcome <> 'остановлена' ORDER BY sync_id DESC LIMIT 1")
                                .constData(),
                            {division}, Operation::ReadArchive, &r))
        return p;
    if (PQntuples(r.get()) > 0)
        ds.LastFinished = SyncOf(r.get(), 0);
    // Any sync above the last finished one, or above 0 when there is none. One that has a finish
    // time is kept in Unfinished but not tested for a lock.
    if (Problem p = c.Query((QByteArray(kColumns) + "WHERE division = $1 AND sync_id > $2 "
                                                    "ORDER BY sync_id DESC LIMIT 1")
                                .constData(),
                            {division, QByteArray::number(ds.LastFinished ? ds.LastFinished->Id : 0)},
                            Operation::ReadArchive, &r))
        return p;
    if (PQntuples(r.get()) == 0)
        return std::nullopt;
    ds.Unfinished = SyncOf(r.get(), 0);
    if (ds.Unfinished->Finished.isValid())
        return std::nullopt;
    // Running, or cut off: a running sync holds the division's lock.
    if (Problem p = c.Query("SELECT pg_try_advisory_lock_shared(hashtextextended($1, 7262002))", {division},
                            Operation::ReadArchive, &r))
        return p;
    ds.Unfinished->Running = Cell(r.get(), 0, 0) != "t";
    if (!ds.Unfinished->Running)
        return c.Run("SELECT pg_advisory_unlock_shared(hashtextextended($1, 7262002))", {division},
                     Operation::ReadArchive);
    return std::nullopt;
}

// One division's acts and records, in reading order, as a scan holds them.
Problem LoadDivision(Connection &c, Rows which, Day today, DivisionScan &ds)
{
    const QByteArray name = Stored(ds.Division);
    const bool tree = which == Rows::Tree;
    // The folder comes from the last finished sync, else from the later one, else is empty.
    const SyncRecord *source = ds.LastFinished ? &*ds.LastFinished : ds.Unfinished ? &*ds.Unfinished : nullptr;
    const QString folder = source ? source->Folder : QString();
    // A folder "D:/acts" gives the prefix "D:/acts/"; an empty one or one already ending in '/' is
    // used as it is.
    const QString prefix = folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';

    // The acts by COPY too: no result is held beside the list.
    QByteArray acts = "COPY (SELECT a.act_id, a.path, a.header[1], a.header[2], a.header[3], a.header[4], "
                      "a.header[5], a.header[6], a.header[7], a.header[8], a.header[9], a.header[10], a.inspection, "
                      "a.damaged, a.extra_data, a.read_fault, a.unreadable, a.inspection IS NULL AND EXISTS (SELECT 1 "
                      "FROM kv_defect d WHERE d.division = a.division AND d.act_id = a.act_id AND d.done <> 0 AND "
                      "d.due = 0), a.records FROM kv_act a WHERE a.division = " +
                      c.Literal(name) + " AND NOT a.deleted";
    if (!tree)
        acts += " AND a.top";
    // The records' COPY below uses the same read_key order, which is what lets its rows be matched
    // to these acts in one pass.
    acts += " ORDER BY a.read_key) TO STDOUT";

    ScanResult &scan = ds.Scan;
    MergedList &list = scan.Records;
    // ids[k] is the act_id of scan.Acts[k]; records sums each act's record count for the
    // reservation below.
    std::vector<qint64> ids;
    std::size_t records = 0;
    CopyRow row;
    // Set by a row that does not split, or by a record that matches no act still ahead; it is
    // reported only after both streams have been read.
    bool stray = false;
    if (Problem p = c.CopyOut(acts, Operation::ReadArchive, [&](const char *line, int size) {
            // A row that does not split is skipped before anything is pushed, so ids and scan.Acts
            // stay the same length.
            if (!row.Split(line, size, 19)) {
                stray = true;
                return;
            }
            ScannedAct act;
            ids.push_back(Int<qint64>(row.Field(0)));
            // The path comes as bytea in hex. The native name is what follows the last '/', or the
            // whole path when it has none (index -1 + 1 = 0).
            const QByteArray path = ByteaOf(row.Field(1));
            act.File = prefix + QString::fromUtf8(path);
            act.NativeName = path.mid(path.lastIndexOf('/') + 1);
            // The list's own strings: the acts of a division share most of their headers.
            for (int i = 0; i < HeaderField::Count; ++i)
                act.Header.Texts[std::size_t(i)] = list.Text(list.Intern(Loaded(row.Field(2 + i))));
            if (!row.IsNull(12))
                act.Inspection = DayOf(row.Field(12));
            act.Damaged = row.Field(13) == "t";
            act.ExtraData = row.Field(14) == "t";
            // As a scan tells them: the reader's words, then an inspection date that is no date.
            if (act.Damaged || act.ExtraData)
                scan.Failures.push_back(Failure{Operation::ReadAct, act.File,
                                                act.Damaged ? Cause::Damaged : Cause::ExtraData, Loaded(row.Field(15))});
            // Field 17 is the query's test: no inspection day, yet a record that is done and has
            // due 0.
            if (row.Field(17) == "t")
                scan.Failures.push_back(Failure{Operation::ActDate, act.File, Cause::Other,
                                                act.Header.Texts[HeaderField::Date]});
            if (!row.IsNull(16))
                ds.Unread << Loaded(row.Field(16));
            // The act's records column, used only to size the list.
            records += std::size_t(Int<qint64>(row.Field(18)));
            scan.Acts.push_back(std::move(act));
        }))
        return p;
    const int actCount = int(scan.Acts.size());

    QByteArray copy = "COPY (SELECT d.act_id, d.place, d.kind, d.detail, d.due, d.resp_index, d.resp_name, d.done, "
                      "d.station, d.section FROM kv_act a JOIN kv_defect d ON d.division = a.division AND "
                      "d.act_id = a.act_id WHERE a.division = " +
                      c.Literal(name) + " AND NOT a.deleted";
    if (!tree)
        copy += " AND a.top";
    // COPY takes no parameters, so today goes as a literal; DayText's 17 digits make the
    // comparison with the stored double exact.
    if (which == Rows::Overdue)
        copy += " AND d.done = 0 AND d.due < " + c.Literal(DayText(today)) + "::double precision";
    // Late: done, with a done day that is not NaN and is after the due day.
    if (which == Rows::Late)
        copy += " AND d.done <> 0 AND d.done <> 'NaN' AND d.due < d.done";
    copy += " ORDER BY a.read_key, d.seq) TO STDOUT";
    // Every record of the acts comes, or only those a deadline report lists.
    if (which == Rows::Folder || which == Rows::Tree)
        list.Reserve(records);

    // The records arrive in the acts' order: each act takes those of its number.
    Texts texts(list);
    // a is the act whose records are coming; each act's records are list[First, First + Count).
    int a = 0;
    auto startAct = [&](int k) { scan.Acts[std::size_t(k)].First = std::uint32_t(list.size()); };
    auto endAct = [&](int k) {
        ScannedAct &act = scan.Acts[std::size_t(k)];
        act.Count = std::uint32_t(list.size()) - act.First;
    };
    if (actCount > 0)
        startAct(0);
    Problem p = c.CopyOut(copy, Operation::ReadArchive, [&](const char *line, int size) {
        if (!row.Split(line, size, ColumnCount)) {
            stray = true;
            return;
        }
        const qint64 id = Int<qint64>(row.Field(ActId));
        // Acts with no records are passed over here and get Count 0. With ids 5, 7, 9 and records
        // for 5 and 9 only, the first record of act 9 closes act 5, then closes act 7 with Count
        // 0, and opens act 9.
        while (a < actCount && id != ids[std::size_t(a)]) {
            endAct(a);
            if (++a < actCount)
                startAct(a);
        }
        // An id that no act still ahead has: the stream is out of step with the acts.
        if (a >= actCount) {
            stray = true;
            return;
        }
        MergedRecord m;
        m.Place = texts.Of(Place, row.Field(Place));
        // Kind and the responsible index are narrowed to 8 bits; the text columns go through the
        // interning cache.
        m.Kind = std::uint8_t(Int(row.Field(Kind)));
        m.Detail = texts.Of(Detail, row.Field(Detail));
        m.DueDate = DayOf(row.Field(Due));
        m.ResponsibleIndex = std::uint8_t(Int(row.Field(RespIndex)));
        m.ResponsibleName = texts.Of(RespName, row.Field(RespName));
        m.DoneDate = DayOf(row.Field(Done));
        m.Station = texts.Of(Station, row.Field(Station));
        m.Section = texts.Of(Section, row.Field(Section));
        list.Append(m);
    });
    if (p)
        return p;
    // After the stream, the current act and any after it are closed, each after it with Count 0.
    for (; a < actCount; ++a) {
        endAct(a);
        if (a + 1 < actCount)
            startAct(a + 1);
    }
    if (stray)
        return Failure{Operation::ReadArchive, c.Address(), Cause::Other,
                       QStringLiteral("записи не совпадают с актами подразделения %1").arg(ds.Division)};
    return std::nullopt;
}

Problem LoadOn(Connection &c, const QStringList &asked, Rows which, Day today, const DivisionSink &each)
{
    // Checked before a transaction is opened.
    if (Problem p = CheckReadable(c))
        return p;
    // One snapshot for every query: a sync running meanwhile is seen as it was.
    // Compiling the plans costs more than it saves on a report's queries.
    if (Problem p = c.Run("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY; SET LOCAL jit = off",
                          Operation::ReadArchive))
        return p;
    QStringList divisions = asked;
    if (Problem p = Divisions(c, &divisions))
        return p;
    // The sink gets each division before the next is read, so only one division's list is held at
    // a time. An early return leaves the transaction open: the ArchiveReader's Finished rolls it
    // back, and Load's own connection ends when Load returns.
    for (const QString &d : divisions) {
        DivisionScan ds;
        ds.Division = d;
        if (Problem p = SyncState(c, Stored(d), ds))
            return p;
        if (Problem p = LoadDivision(c, which, today, ds))
            return p;
        // Only Tree looks for repeats, over every record of the division.
        if (which == Rows::Tree)
            ds.Repeats = FindRepeats(ds.Scan.Records);
        if (Problem p = each(std::move(ds)))
            return p;
    }
    // The snapshot ends only after the last division has gone to the sink.
    return c.Run("COMMIT", Operation::ReadArchive);
}

Problem Load(const QString &address, const QStringList &asked, Rows which, Day today, const DivisionSink &each)
{
    if (Problem p = CheckAddress(address))
        return p;
    // The connection is Load's own and closes when Load returns.
    Connection c(address);
    if (c.Fault())
        return c.Fault();
    return LoadOn(c, asked, which, today, each);
}

Rows RowsOf(DeadlineReportMode mode)
{
    // Any mode other than Overdue reads as Late.
    return mode == DeadlineReportMode::Overdue ? Rows::Overdue : Rows::Late;
}

} // namespace

// Over the caller's open connection. today is 0 here, since only the deadline rows compare with
// it.
Problem LoadFolders(Connection &c, const QStringList &divisions, const DivisionSink &each)
{
    return LoadOn(c, divisions, Rows::Folder, 0, each);
}

Problem LoadDeadlines(Connection &c, const QStringList &divisions, DeadlineReportMode mode, Day today,
                      const DivisionSink &each)
{
    return LoadOn(c, divisions, RowsOf(mode), today, each);
}

Problem LoadRepeats(Connection &c, const QStringList &divisions, const DivisionSink &each)
{
    return LoadOn(c, divisions, Rows::Tree, 0, each);
}

// Each opens and closes a connection of its own at the address.
Problem LoadFolders(const QString &address, const QStringList &divisions, const DivisionSink &each)
{
    return Load(address, divisions, Rows::Folder, 0, each);
}

Problem LoadDeadlines(const QString &address, const QStringList &divisions, DeadlineReportMode mode, Day today,
                      const DivisionSink &each)
{
    return Load(address, divisions, RowsOf(mode), today, each);
}

Problem LoadRepeats(const QString &address, const QStringList &divisions, const DivisionSink &each)
{
    return Load(address, divisions, Rows::Tree, 0, each);
}

} // namespace kv::db
