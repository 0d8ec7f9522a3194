/*
 * Moves a division's acts between a folder tree and a PostgreSQL archive over a Connection.
 * SyncActsFolder checks the address and the folder, then scans the tree and makes sure the schema
 * exists. It reads the division's known rows and reuses the hash of each file whose stat stamp is
 * unchanged, hashing the rest on two threads. Each act is then counted unchanged, has only its
 * row's order and stamp updated, or is rewritten through LoadAct, and acts no longer seen are
 * marked deleted. The three Load entry points share Load, which checks the version, opens one
 * repeatable-read snapshot and rebuilds each division's ScanResult through LoadDivision, with
 * repetition groups for the tree. Texts pass through Stored and Loaded so NUL survives the round
 * trip.
 */
#include "roadarchive.h"

#include "connection.h"
#include "database/schemasql.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <limits>
#include <sys/stat.h>
#include <thread>

namespace kv::db {

namespace {

// kNul is the character PostgreSQL text cannot hold; kNulSign is what Stored writes in its place
// and Loaded turns back.
constexpr char16_t kNul = u'\0';
constexpr char16_t kNulSign = u'\u2400';

// A text as the archive holds it: PostgreSQL cannot store NUL, and no
// Windows-1251 text holds U+2400, so the one stands for the other exactly.
QByteArray Stored(const QString &text)
{
    // A text without NUL is encoded as it is, with no copy made to edit.
    if (!text.contains(QChar(kNul)))
        return text.toUtf8();
    QString t = text;
    t.replace(QChar(kNul), QChar(kNulSign));
    return t.toUtf8();
}

// Reverses Stored: it decodes exactly size bytes of UTF-8, so no terminator is needed, and turns
// each U+2400 back into NUL.
QString Loaded(const char *data, int size)
{
    QString t = QString::fromUtf8(data, size);
    if (t.contains(QChar(kNulSign)))
        t.replace(QChar(kNulSign), QChar(kNul));
    return t;
}

QString Loaded(const PGresult *r, int row, int column)
{
    // PQgetlength gives the cell's byte count, so the decode stops at the cell's own end.
    return Loaded(PQgetvalue(r, row, column), PQgetlength(r, row, column));
}

// A day number exactly: 17 significant digits read back to the same double.
QByteArray DayText(double d)
{
    // NaN and the infinities get spellings of their own, which DayOf recognises when it reads them
    // back.
    if (std::isnan(d))
        return QByteArrayLiteral("NaN");
    if (std::isinf(d))
        return d > 0 ? QByteArrayLiteral("Infinity") : QByteArrayLiteral("-Infinity");
    // The 'g' format drops trailing zeros, so 45123.5 prints as 45123.5, and 17 significant digits
    // are enough for any double to read back unchanged.
    return QByteArray::number(d, 'g', 17);
}

// Inverse of DayText. from_chars ignores the locale and leaves d untouched when the text is not a
// number, so such a cell reads as day 0.
double DayOf(const char *text)
{
    if (std::strcmp(text, "NaN") == 0)
        return std::numeric_limits<double>::quiet_NaN();
    if (std::strcmp(text, "Infinity") == 0)
        return std::numeric_limits<double>::infinity();
    if (std::strcmp(text, "-Infinity") == 0)
        return -std::numeric_limits<double>::infinity();
    // Not strtod: the user's locale may want a decimal comma.
    double d = 0;
    std::from_chars(text, text + std::strlen(text), d);
    return d;
}

// A field of COPY's text form.
void AppendCopyField(QByteArray &out, const QByteArray &value)
{
    // Escapes only the four bytes that COPY's text format treats specially, so a tab inside a text
    // becomes backslash-t. Every other byte, including UTF-8 sequences, passes through.
    for (const char c : value) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
}

// An array literal of texts: every element quoted.
QByteArray ArrayLiteral(const ActHeader &header)
{
    // Texts a and b"c give {"a","b\"c"}. Quoting every element keeps empty texts, commas, braces
    // and the word NULL as plain texts, so only quote and backslash need escaping. An empty header
    // gives {}.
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

// The elements of a text[] or bigint[] as the server prints them.
QStringList ArrayElements(const PGresult *r, int row, int column)
{
    // Parses the server's array output. Quoted elements lose their quotes and backslash escapes;
    // unquoted ones run to the next comma or closing brace. A NULL cell prints as an empty string,
    // which fails the brace check and yields an empty list.
    QStringList out;
    const char *p = PQgetvalue(r, row, column);
    if (*p != '{')
        return out;
    ++p;
    while (*p && *p != '}') {
        QByteArray element;
        if (*p == '"') {
            ++p;
            while (*p && *p != '"') {
                // A backslash keeps the byte after it; a backslash at the very end is kept itself,
                // so the loop never reads past the terminator.
                if (*p == '\\' && p[1])
                    ++p;
                element += *p++;
            }
            if (*p == '"')
                ++p;
        } else {
            while (*p && *p != ',' && *p != '}')
                element += *p++;
        }
        // Elements are decoded like single cells, so NUL signs inside array texts come back as
        // NUL.
        out << Loaded(element.constData(), int(element.size()));
        if (*p == ',')
            ++p;
    }
    return out;
}

QByteArray Number(qint64 n) { return QByteArray::number(n); }

// Reads the archive's version: 0 when there is no archive yet.
Problem SchemaVersion(Connection &c, Operation what, int *version)
{
    PgResult r;
    // to_regclass yields NULL instead of raising an error when the table is absent, so an empty
    // database reads as version 0 without aborting the caller's transaction.
    if (Problem p = c.Query("SELECT to_regclass('kv_schema') IS NOT NULL", {}, what, &r))
        return p;
    *version = 0;
    if (Cell(r.get(), 0, 0) != "t")
        return std::nullopt;
    if (Problem p = c.Query("SELECT coalesce(max(version), 0) FROM kv_schema", {}, what, &r))
        return p;
    *version = Cell(r.get(), 0, 0).toInt();
    // An archive written by a newer program is refused before anything is read or written.
    if (*version > kSchemaVersion)
        return Failure{what, c.Address(), Cause::NewerSchema,
                       QStringLiteral("версия архива %1, эта программа знает версии до %2").arg(*version).arg(kSchemaVersion)};
    return std::nullopt;
}

// Creates the schema, or brings an older one up to this version, in one
// transaction; two syncs starting at once wait for each other here.
Problem EnsureSchema(Connection &c)
{
    if (Problem p = c.Run("BEGIN", Operation::WriteArchive))
        return p;
    // The lock is scoped to the transaction. It is held until the COMMIT below, so concurrent
    // callers run the version check and the creation one after another.
    if (Problem p = c.Run("SELECT pg_advisory_xact_lock(7262001)", Operation::WriteArchive))
        return p;
    int version = 0;
    if (Problem p = SchemaVersion(c, Operation::WriteArchive, &version)) {
        // After a failed query the open transaction is unusable, so it is rolled back before the
        // problem is returned.
        c.Run("ROLLBACK", Operation::WriteArchive);
        return p;
    }
    // Version 1 is the first: an archive either has it or is created with it.
    // A later version adds its steps here, each from the one before.
    if (version == 0) {
        if (Problem p = c.Run(kSchemaSql, Operation::WriteArchive))
            return p;
    }
    return c.Run("COMMIT", Operation::WriteArchive);
}

// The archive's version checked before reading it.
Problem CheckReadable(Connection &c)
{
    // Unlike EnsureSchema, this never creates anything: a database without kv_schema is reported
    // as NoArchive.
    int version = 0;
    if (Problem p = SchemaVersion(c, Operation::ReadArchive, &version))
        return p;
    if (version == 0)
        return Failure{Operation::ReadArchive, c.Address(), Cause::NoArchive, {}};
    return std::nullopt;
}

// What the archive already holds for one file of the division, keyed by its path relative to the
// folder. Hash is the raw digest decoded from bytea hex, Stamp the text Stamp gave at the last
// load, and Order the act's position in that scan.
struct Known {
    qint64 Id = 0;
    QByteArray Hash;
    QByteArray Stamp;
    bool Deleted = false;
    int Order = 0;
};

// What the system says of a file's last change: its size, inode, and
// modification and change times to the nanosecond. Empty when it cannot say.
QByteArray Stamp(const QString &path, qint64 *size)
{
    // Uses stat because it gives the inode and nanosecond times. When stat fails, the stamp is
    // empty and *size is left as the caller set it.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    *size = qint64(st.st_size);
    // The result looks like 1024:77:100.5:100.5. A change in size, inode, mtime or ctime changes
    // the text, and callers compare it only for exact equality.
    return QByteArray::number(qint64(st.st_size)) + ':' + QByteArray::number(quint64(st.st_ino)) + ':' +
           QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.' + QByteArray::number(qint64(st.st_mtim.tv_nsec)) +
           ':' + QByteArray::number(qint64(st.st_ctim.tv_sec)) + '.' + QByteArray::number(qint64(st.st_ctim.tv_nsec));
}

// One act in its own transaction: its row, its records replaced.
Problem LoadAct(Connection &c, const QString &division, const QString &file, const ScanResult &scan,
                const ScannedAct &act, int order, const QByteArray &hash, const QByteArray &stamp, qint64 size,
                const Known *known)
{
    // The act's row and its records are written between one BEGIN and COMMIT, so a reader's
    // snapshot sees either the old act or the new one whole.
    const QByteArray divisionText = Stored(division);
    // Tags any failure with the act's path, so the caller's report names the act.
    auto withFile = [&](Problem p) {
        if (p)
            p->File = act.File;
        return p;
    };
    if (Problem p = c.Run("BEGIN", Operation::WriteArchive))
        return withFile(p);
    // An act without an inspection day passes an empty value, unlike the record dates below, which
    // go as the text NaN.
    const QByteArray inspection = std::isnan(act.Inspection) ? QByteArray() : DayText(act.Inspection);
    // These are parameters $1 to $11, in the order both the UPDATE and the INSERT use. top is true
    // only when the relative path has no slash, meaning the file sits directly in the folder; the
    // hash goes as bytea hex text.
    const std::vector<QByteArray> fields{
        divisionText,
        Stored(file),
        file.contains(u'/') ? QByteArrayLiteral("f") : QByteArrayLiteral("t"),
        Number(order),
        "\\x" + hash.toHex(),
        Number(size),
        ArrayLiteral(act.Header),
        inspection,
        act.Damaged ? QByteArrayLiteral("t") : QByteArrayLiteral("f"),
        act.ExtraData ? QByteArrayLiteral("t") : QByteArrayLiteral("f"),
        stamp,
    };
    qint64 id = 0;
    // A known path keeps its act_id. Its records are deleted and rewritten, and its row is updated
    // in place, which also clears its deleted mark.
    if (known) {
        id = known->Id;
        std::vector<QByteArray> update = fields;
        // The id becomes $12, after the fields shared with the INSERT.
        update.push_back(Number(id));
        if (Problem p = c.Run("DELETE FROM kv_defect WHERE division = $1 AND act_id = $2",
                              {divisionText, Number(id)}, Operation::WriteArchive))
            return withFile(p);
        if (Problem p = c.Run("UPDATE kv_act SET file = $2, top = $3, ord = $4, hash = $5, size = $6, header = $7, "
                              "inspection = $8, damaged = $9, extra_data = $10, stamp = $11, deleted = false, "
                              "loaded_at = now() WHERE division = $1 AND act_id = $12",
                              update, Operation::WriteArchive))
            return withFile(p);
    } else {
        PgResult r;
        if (Problem p = c.Query("INSERT INTO kv_act (division, file, top, ord, hash, size, header, inspection, "
                                "damaged, extra_data, stamp) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11) "
                                "RETURNING act_id",
                                fields, Operation::WriteArchive, &r))
            return withFile(p);
        // The new act's id comes from RETURNING and is needed as the records' act_id.
        id = Cell(r.get(), 0, 0).toLongLong();
    }
    // All of an act's records go in one COPY. Each row repeats the division and id, and seq is the
    // record's position within the act.
    QByteArray rows;
    QByteArray prefix;
    AppendCopyField(prefix, divisionText);
    prefix += '\t' + Number(id) + '\t';
    // An act with First 10 and Count 3 writes scan records 10, 11 and 12 with seq 0, 1 and 2.
    for (std::uint32_t k = 0; k < act.Count; ++k) {
        const DefectRecord d = scan.Records.At(act.First + k);
        rows += prefix + Number(k) + '\t';
        AppendCopyField(rows, Stored(d.Place));
        rows += '\t' + Number(d.Kind) + '\t';
        AppendCopyField(rows, Stored(d.Detail));
        // An unset day is NaN, which DayText writes as NaN and DayOf reads back as NaN.
        rows += '\t' + DayText(d.DueDate) + '\t' + Number(d.ResponsibleIndex) + '\t';
        AppendCopyField(rows, Stored(d.ResponsibleName));
        rows += '\t' + DayText(d.DoneDate) + '\t';
        AppendCopyField(rows, Stored(d.Station));
        rows += '\t';
        AppendCopyField(rows, Stored(d.Section));
        rows += '\n';
    }
    if (Problem p = c.Copy("COPY kv_defect (division, act_id, seq, place, kind, detail, due, resp_index, resp_name, "
                           "done, station, section) FROM STDIN",
                           rows, Operation::WriteArchive))
        return withFile(p);
    // A failing COMMIT is tagged with the file as well.
    return withFile(c.Run("COMMIT", Operation::WriteArchive));
}

// The divisions asked, each checked; every division of the archive when none was.
Problem Divisions(Connection &c, QStringList *divisions)
{
    PgResult r;
    // An empty request means every division present in kv_act. No filter on deleted is applied
    // here, so a division whose acts are all marked deleted is still listed.
    if (divisions->isEmpty()) {
        if (Problem p = c.Query("SELECT DISTINCT division FROM kv_act ORDER BY division", {}, Operation::ReadArchive,
                                &r))
            return p;
        for (int i = 0; i < PQntuples(r.get()); ++i)
            *divisions << Loaded(r.get(), i, 0);
        return std::nullopt;
    }
    // Each named division must have at least one act row, deleted or not. The first one without a
    // row stops the check with NoDivision, naming it.
    for (const QString &d : *divisions) {
        if (Problem p = c.Query("SELECT 1 FROM kv_act WHERE division = $1 LIMIT 1", {Stored(d)},
                                Operation::ReadArchive, &r))
            return p;
        if (PQntuples(r.get()) == 0)
            return Failure{Operation::ReadArchive, c.Address(), Cause::NoDivision, d};
    }
    return std::nullopt;
}

// One division's acts and records, in reading order, as a scan holds them.
enum class Rows { Folder, Tree, Overdue, Late };

// Acts and records come from two queries, both sorted by ord, and are merged like a sorted join:
// each act takes the run of record rows whose ord equals its own.
Problem LoadDivision(Connection &c, const QString &division, Rows which, Day today, ScanResult &scan)
{
    // The Tree mode reads every act that is not deleted; the other modes read only top acts, those
    // directly in the folder.
    const bool tree = which == Rows::Tree;
    const QByteArray name = Stored(division);
    PgResult acts;
    if (Problem p = c.Query(tree ? "SELECT file, ord, header, inspection, damaged, extra_data FROM kv_act "
                                   "WHERE division = $1 AND NOT deleted ORDER BY ord"
                                 : "SELECT file, ord, header, inspection, damaged, extra_data FROM kv_act "
                                   "WHERE division = $1 AND NOT deleted AND top ORDER BY ord",
                            {name}, Operation::ReadArchive, &acts))
        return p;
    PgResult rows;
    const char *query = nullptr;
    std::vector<QByteArray> params{name};
    // Each mode reads its own view. Only Overdue also filters by today, passed as DayText. The
    // tree view is ordered by pos, the others by ord and seq.
    switch (which) {
    case Rows::Tree:
        query = "SELECT ord, place, kind, detail, due, resp_index, resp_name, done, station, section "
                "FROM kv_tree_defect WHERE division = $1 ORDER BY pos";
        break;
    case Rows::Folder:
        query = "SELECT ord, place, kind, detail, due, resp_index, resp_name, done, station, section "
                "FROM kv_folder_defect WHERE division = $1 ORDER BY ord, seq";
        break;
    case Rows::Overdue:
        query = "SELECT ord, place, kind, detail, due, resp_index, resp_name, done, station, section "
                "FROM kv_open_defect WHERE division = $1 AND due < $2 ORDER BY ord, seq";
        params.push_back(DayText(today));
        break;
    case Rows::Late:
        query = "SELECT ord, place, kind, detail, due, resp_index, resp_name, done, station, section "
                "FROM kv_late_defect WHERE division = $1 ORDER BY ord, seq";
        break;
    }
    if (Problem p = c.Query(query, params, Operation::ReadArchive, &rows))
        return p;
    const int actCount = PQntuples(acts.get());
    const int rowCount = PQntuples(rows.get());
    scan.Records.Reserve(std::size_t(rowCount));
    int row = 0;
    for (int a = 0; a < actCount; ++a) {
        const PGresult *ar = acts.get();
        ScannedAct act;
        act.File = Loaded(ar, a, 0);
        // NativeName is the bare file name in the system's encoding, the form a scan holds.
        act.NativeName = QFile::encodeName(QFileInfo(act.File).fileName());
        const QStringList header = ArrayElements(ar, a, 2);
        // Only as many header texts are copied as the ScannedAct holds: extra array elements are
        // dropped, and missing ones leave their defaults.
        for (qsizetype i = 0; i < header.size() && i < qsizetype(act.Header.Texts.size()); ++i)
            act.Header.Texts[std::size_t(i)] = header[i];
        if (!PQgetisnull(ar, a, 3))
            act.Inspection = DayOf(PQgetvalue(ar, a, 3));
        act.Damaged = Cell(ar, a, 4) == "t";
        act.ExtraData = Cell(ar, a, 5) == "t";
        // First indexes this act's first record in the shared store. Count is the store's growth
        // after the inner loop, so an act with no matching rows gets Count 0.
        act.First = std::uint32_t(scan.Records.size());
        const QByteArray ord = Cell(ar, a, 1);
        const PGresult *rr = rows.get();
        // Rows are consumed strictly in order. The loop stops at the first row whose ord, compared
        // as text, differs from this act's.
        for (; row < rowCount && Cell(rr, row, 0) == ord; ++row) {
            DefectRecord d;
            d.Place = Loaded(rr, row, 1);
            // Integer columns are read with atoi and narrowed to 8 bits.
            d.Kind = std::uint8_t(std::atoi(PQgetvalue(rr, row, 2)));
            d.Detail = Loaded(rr, row, 3);
            d.DueDate = DayOf(PQgetvalue(rr, row, 4));
            d.ResponsibleIndex = std::uint8_t(std::atoi(PQgetvalue(rr, row, 5)));
            d.ResponsibleName = Loaded(rr, row, 6);
            d.DoneDate = DayOf(PQgetvalue(rr, row, 7));
            d.Station = Loaded(rr, row, 8);
            d.Section = Loaded(rr, row, 9);
            scan.Records.Append(d);
        }
        act.Count = std::uint32_t(scan.Records.size()) - act.First;
        scan.Acts.push_back(std::move(act));
    }
    return std::nullopt;
}

// The repetition classes of one division, found by the database.
Problem LoadGroups(Connection &c, const QString &division, RepeatGroups &groups)
{
    PgResult r;
    // Classes come ordered by head. HeadSizes gets one entry per class, while Members and Starts
    // get entries only for classes of two or more, with Starts holding each class's end offset in
    // Members. For example, sizes 3, 1, 2 with members {4,5,6} and {8,9} give Members 4,5,6,8,9
    // and Starts 3,5.
    if (Problem p = c.Query("SELECT size, members FROM kv_repeat_class WHERE division = $1 ORDER BY head",
                            {Stored(division)}, Operation::ReadArchive, &r))
        return p;
    const int n = PQntuples(r.get());
    groups.HeadSizes.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        const std::uint32_t size = std::uint32_t(std::strtoul(PQgetvalue(r.get(), i, 0), nullptr, 10));
        groups.HeadSizes.push_back(size);
        if (size < 2)
            continue;
        for (const QString &m : ArrayElements(r.get(), i, 1))
            groups.Members.push_back(m.toUInt());
        groups.Starts.push_back(std::uint32_t(groups.Members.size()));
    }
    // Remaining starts at the total number of classes, including those of size 1.
    groups.Remaining = std::size_t(n);
    return std::nullopt;
}

// Shared by the three public loaders. Repetition groups are read only for the tree, and today
// matters only to Overdue.
LoadOutcome Load(const QString &address, const QStringList &asked, Rows which, Day today = 0)
{
    const bool repeats = which == Rows::Tree;
    LoadOutcome out;
    // The address is checked before connecting, so one holding a password is refused without
    // reaching the server.
    if ((out.Fault = CheckAddress(address)))
        return out;
    Connection c(address);
    if ((out.Fault = c.Fault()))
        return out;
    // The version is checked before the snapshot transaction begins.
    if ((out.Fault = CheckReadable(c)))
        return out;
    // One snapshot for every query: a sync running meanwhile is seen whole or not at all.
    if ((out.Fault = c.Run("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", Operation::ReadArchive)))
        return out;
    QStringList divisions = asked;
    if ((out.Fault = Divisions(c, &divisions)))
        return out;
    for (const QString &d : divisions) {
        DivisionScan ds;
        ds.Division = d;
        if ((out.Fault = LoadDivision(c, d, which, today, ds.Scan)))
            return out;
        if (repeats && (out.Fault = LoadGroups(c, d, ds.Repeats)))
            return out;
        out.Divisions.push_back(std::move(ds));
    }
    // Ends the read-only transaction. A failing COMMIT is returned in Fault together with every
    // division already loaded.
    out.Fault = c.Run("COMMIT", Operation::ReadArchive);
    return out;
}

} // namespace

Problem CheckAddress(const QString &address)
{
    char *error = nullptr;
    // Parses the address with libpq without connecting. A parse error's message becomes the
    // failure's detail, and PQfreemem releases it.
    PQconninfoOption *options = PQconninfoParse(address.toUtf8().constData(), &error);
    if (!options) {
        const QString detail = error ? QString::fromUtf8(error).trimmed() : QString();
        PQfreemem(error);
        return Failure{Operation::ConnectArchive, {}, Cause::Other, detail};
    }
    bool password = false;
    // The options array ends at the entry whose keyword is null. A password option with a
    // non-empty value is refused; an empty one is accepted.
    for (PQconninfoOption *o = options; o->keyword; ++o)
        if (std::strcmp(o->keyword, "password") == 0 && o->val && *o->val)
            password = true;
    PQconninfoFree(options);
    if (password)
        return Failure{Operation::ConnectArchive, {}, Cause::PasswordInAddress, {}};
    return std::nullopt;
}

SyncOutcome SyncActsFolder(const QString &address, const QString &folder, const QString &division,
                           Progress &progress)
{
    SyncOutcome out;
    // The address and folder checks and the scan all happen before connecting, so a wrong folder
    // never touches the archive.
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
    const ScanResult scan = ScanActsTree(folder);
    // Nothing to load would mark every act of the division deleted: a wrong
    // folder must not empty a division.
    if (scan.Acts.empty()) {
        out.Fault = Failure{Operation::WriteArchive, folder, Cause::NotActsFolder, {}};
        return out;
    }
    // Scan failures start the damaged list; acts that cannot be read are appended during loading.
    out.Damaged = scan.Failures;

    Connection c(address);
    if ((out.Fault = c.Fault()))
        return out;
    if ((out.Fault = EnsureSchema(c)))
        return out;

    const QByteArray name = Stored(division);
    // known is keyed by the path relative to the folder, the form stored in kv_act.file.
    QHash<QString, Known> known;
    {
        PgResult r;
        if ((out.Fault = c.Query("SELECT file, act_id, hash, deleted, ord, stamp FROM kv_act WHERE division = $1",
                                 {name}, Operation::WriteArchive, &r)))
            return out;
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            Known k;
            k.Id = Cell(r.get(), i, 1).toLongLong();
            // The hash arrives as bytea hex text starting with \x; mid(2) drops that prefix before
            // decoding.
            k.Hash = QByteArray::fromHex(Cell(r.get(), i, 2).mid(2));
            k.Deleted = Cell(r.get(), i, 3) == "t";
            k.Order = Cell(r.get(), i, 4).toInt();
            k.Stamp = Cell(r.get(), i, 5);
            known.insert(Loaded(r.get(), i, 0), k);
        }
    }

    // An act whose file the system has not touched since the last sync (the
    // change time, which no program can set back, the size and the inode
    // as they were) keeps its hash; every other act is read and hashed, on
    // two threads: an unchanged folder costs little more than its scan.
    const QDir root(folder);
    const std::size_t n = scan.Acts.size();
    std::vector<QString> files(n);
    std::vector<QByteArray> stamps(n), hashes(n);
    std::vector<qint64> sizes(n, -1);
    std::vector<QString> unread(n);
    std::vector<std::size_t> toHash;
    // The scan names every act below the folder as given: cutting that
    // prefix off is the relative path, without QDir's cleaning per act.
    QString prefix = folder;
    if (!prefix.endsWith(u'/'))
        prefix += u'/';
    for (std::size_t i = 0; i < n; ++i) {
        const QString &path = scan.Acts[i].File;
        // For the folder /a/acts, the act /a/acts/old/1.xls gives old/1.xls. Only paths outside
        // that prefix fall back to QDir.
        files[i] = path.startsWith(prefix) ? path.mid(prefix.size()) : root.relativeFilePath(path);
        stamps[i] = Stamp(scan.Acts[i].File, &sizes[i]);
        const auto k = known.constFind(files[i]);
        // The stored hash is reused only when both stamps match and the new one is not empty, so a
        // file that stat could not describe is always read again.
        if (k != known.cend() && !stamps[i].isEmpty() && k->Stamp == stamps[i])
            hashes[i] = k->Hash;
        else
            toHash.push_back(i);
    }
    // Each index in toHash belongs to one thread only, and each writes only its own slots of the
    // pre-sized sizes, hashes and unread, so the two halves never share an element.
    auto hashRange = [&](std::size_t from, std::size_t to) {
        for (std::size_t j = from; j < to; ++j) {
            const std::size_t i = toHash[j];
            QFile f(scan.Acts[i].File);
            // A file that cannot be opened keeps its error text and size -1, which the loop below
            // reports as damaged.
            if (!f.open(QIODevice::ReadOnly)) {
                unread[i] = f.errorString();
                sizes[i] = -1;
                continue;
            }
            const QByteArray bytes = f.readAll();
            sizes[i] = bytes.size();
            // The whole file is read into memory and hashed with BLAKE2b-256.
            hashes[i] = QCryptographicHash::hash(bytes, QCryptographicHash::Blake2b_256);
        }
    };
    {
        // A new thread takes the second half while this thread hashes the first. Five files split
        // as indexes 0 to 1 here and 2 to 4 there; with nothing to hash, both ranges are empty.
        std::thread other(hashRange, toHash.size() / 2, toHash.size());
        hashRange(0, toHash.size() / 2);
        other.join();
    }

    progress.begin(QStringLiteral("Загрузка актов в архив"));
    QSet<QString> seen;
    for (std::size_t i = 0; i < n; ++i) {
        const ScannedAct &act = scan.Acts[i];
        const QString &file = files[i];
        // order is the act's position in the scan. It is stored as ord, and readers use it to
        // rebuild scan order.
        const int order = int(i);
        // Even an unreadable act is marked seen, so it is not marked deleted below.
        seen.insert(file);
        if (sizes[i] < 0) {
            // Gone or unreadable since the scan: kept as it was, not marked deleted.
            out.Damaged.push_back(Failure{Operation::ReadAct, act.File, Cause::Other, unread[i]});
            continue;
        }
        const QByteArray &hash = hashes[i];
        const auto k = known.constFind(file);
        // With the same bytes, only the order, the stamp and the deleted mark can differ, and one
        // UPDATE fixes them without touching records. A file whose stamp changed but whose bytes
        // did not counts as Updated.
        if (k != known.cend() && k->Hash == hash) {
            if (!k->Deleted && k->Order == order && k->Stamp == stamps[i]) {
                ++out.Unchanged;
            } else {
                if ((out.Fault = c.Run("UPDATE kv_act SET deleted = false, ord = $3, stamp = $4 "
                                       "WHERE division = $1 AND act_id = $2",
                                       {name, Number(k->Id), Number(order), stamps[i]}, Operation::WriteArchive)))
                    return out;
                ++out.Updated;
            }
        } else {
            // Different bytes, or a path the archive lacks, rewrite the whole act. A known path
            // reuses its id and counts as Replaced; otherwise the act counts as Added.
            if ((out.Fault = LoadAct(c, division, file, scan, act, order, hash, stamps[i], sizes[i],
                                     k != known.cend() ? &*k : nullptr)))
                return out;
            ++(k != known.cend() ? out.Replaced : out.Added);
        }
        // The percentage is reported after each act, so act 50 of 200 sets 25.
        progress.set(int(100 * (i + 1) / scan.Acts.size()));
    }

    // What left the folder is marked, all in one step.
    std::vector<qint64> gone;
    // These are the division's acts that this scan did not see and that are not yet marked
    // deleted. Their rows and records stay; they are only flagged.
    for (auto k = known.cbegin(); k != known.cend(); ++k)
        if (!k->Deleted && !seen.contains(k.key()))
            gone.push_back(k->Id);
    if (!gone.empty()) {
        // ids becomes a bigint array literal such as {12,40,41}, passed as one parameter and cast
        // in SQL.
        QByteArray ids = "{";
        for (std::size_t i = 0; i < gone.size(); ++i)
            ids += (i ? "," : "") + Number(gone[i]);
        ids += '}';
        if ((out.Fault = c.Run("UPDATE kv_act SET deleted = true WHERE division = $1 AND act_id = ANY($2::bigint[])",
                               {name, ids}, Operation::WriteArchive)))
            return out;
        out.Deleted = int(gone.size());
    }
    progress.end();
    return out;
}

LoadOutcome LoadFolders(const QString &address, const QStringList &divisions)
{
    return Load(address, divisions, Rows::Folder);
}

LoadOutcome LoadDeadlines(const QString &address, const QStringList &divisions, DeadlineReportMode mode, Day today)
{
    // Overdue has the database keep only records due before today; Late reads its own view and
    // ignores today.
    return Load(address, divisions, mode == DeadlineReportMode::Overdue ? Rows::Overdue : Rows::Late, today);
}

LoadOutcome LoadRepeats(const QString &address, const QStringList &divisions)
{
    // Only this mode reads non-top acts and their repetition groups.
    return Load(address, divisions, Rows::Tree);
}

} // namespace kv::db
