/*
 * Creates or upgrades the archive schema in one locked transaction and keeps the program's
 * reference tables in the database in step with the program. EnsureSchema takes the advisory lock,
 * reads the version through SchemaVersion, and runs the full script for an empty database. From
 * version 1 it runs the migration script, then FillReadKeys, which computes each act's read_key on
 * the client through PathKey, then the version-2 tail of the full script. Every path ends with
 * FillProgramTables, which upserts only the kind and responsible rows that differ. CheckReadable
 * accepts only the current version for reading.
 */
#include "schema.h"

#include "actstree.h"
#include "database/schemasql.h"
#include "pgtext.h"
#include "roadarchive.h"

#include "form/defectkinds.h"
#include "model/defects.h"
#include "texts/catalogue.h"
#include "texts/rowtexts.h"

#include <QHash>
#include <QList>

#include <array>

namespace kv::db {

namespace {

// The class of the advisory lock every sync takes while it looks at the schema.
constexpr char kSchemaLock[] = "SELECT pg_advisory_xact_lock(7262001)";

// Version 1 to 2: the act's key becomes its path as bytes, with an order
// that does not shift; acts get their record count, the reader's words and
// the times they left; the records' texts compare as bytes. Every act is
// read again at the next sync (its hash and stamp are cleared), which fills
// in what version 1 did not keep; the acts marked deleted keep their rows.
constexpr char kVersion1To2[] = R"sql(
DROP VIEW kv_repeat_class, kv_late_defect, kv_open_defect, kv_folder_defect, kv_tree_defect;
DROP INDEX kv_act_current, kv_defect_open, kv_defect_late;
CREATE SEQUENCE kv_act_id_seq;
SELECT setval('kv_act_id_seq', (SELECT coalesce(max(act_id), 0) + 1 FROM kv_act), false);
ALTER TABLE kv_act ALTER COLUMN act_id DROP IDENTITY;
ALTER TABLE kv_act ALTER COLUMN act_id SET DEFAULT nextval('kv_act_id_seq');
ALTER TABLE kv_act
    ADD COLUMN path bytea, ADD COLUMN read_key bytea, ADD COLUMN records integer,
    ADD COLUMN read_fault text, ADD COLUMN unreadable text, ADD COLUMN deleted_at timestamptz,
    ADD COLUMN loaded_by bigint, ADD COLUMN counted boolean NOT NULL DEFAULT false;
UPDATE kv_act a SET
    path = convert_to(a.file, 'UTF8'),
    records = (SELECT count(*) FROM kv_defect d WHERE d.division = a.division AND d.act_id = a.act_id),
    deleted_at = CASE WHEN a.deleted THEN now() END,
    loaded_by = 0, hash = '\x', stamp = '';
ALTER TABLE kv_act DROP CONSTRAINT kv_act_division_file_key, DROP COLUMN ord,
    ALTER COLUMN deleted DROP DEFAULT, ALTER COLUMN loaded_at DROP DEFAULT,
    ALTER COLUMN path SET NOT NULL, ALTER COLUMN records SET NOT NULL, ALTER COLUMN loaded_by SET NOT NULL,
    ADD UNIQUE (division, path);
ALTER TABLE kv_defect
    ALTER COLUMN place TYPE text COLLATE "C", ALTER COLUMN detail TYPE text COLLATE "C",
    ALTER COLUMN resp_name TYPE text COLLATE "C", ALTER COLUMN station TYPE text COLLATE "C",
    ALTER COLUMN section TYPE text COLLATE "C";
)sql";

// The statements of the schema that version 2 added.
QByteArray Version2Additions()
{
    const QByteArray all(kSchemaSql);
    // Takes the full creation script from the marker comment to its end, so the marker text must
    // stay in kSchemaSql.
    return all.mid(all.indexOf("-- What version 2 added"));
}

// Every act's order key from its path, where the client alone can make it.
Problem FillReadKeys(Connection &c)
{
    // Path keys need NameKey, which only the program has. So each act's path is read, keyed here
    // and written back in one UPDATE joined against two unnested arrays.
    PgResult r;
    if (Problem p = c.Query("SELECT act_id, path FROM kv_act", {}, Operation::WriteArchive, &r))
        return p;
    QByteArray ids = "{", keys = "{";
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        if (i) {
            ids += ',';
            keys += ',';
        }
        ids += Cell(r.get(), i, 0);
        // Each key is one quoted element of a bytea[] literal, paired by position with its id in
        // ids.
        keys += "\"\\" + ByteaText(PathKey(ByteaOf(Cell(r.get(), i, 1)))) + '"';
    }
    ids += '}';
    keys += '}';
    if (Problem p = c.Run("UPDATE kv_act a SET read_key = k.key FROM unnest($1::bigint[], $2::bytea[]) AS k(id, key) "
                          "WHERE a.act_id = k.id",
                          {ids, keys}, Operation::WriteArchive))
        return p;
    // read_key becomes NOT NULL only after every row has one. With no acts, the arrays are empty
    // and the UPDATE changes nothing.
    return c.Run("ALTER TABLE kv_act ALTER COLUMN read_key SET NOT NULL", Operation::WriteArchive);
}

// The posts of the responsibles the program lists, by ResponsibleIndex.
const std::array<const char *, ResponsibleItemCount> kPosts = {
    "дорожный бригадир", "дорожный мастер", "начальник участка пути", "заместитель начальника дистанции пути",
    "начальник дистанции пути"};

QByteArray ChecklistName(Checklist list)
{
    // Checklist::None, like any value the switch does not name, gives an empty text, which is sent
    // below as a null checklist.
    switch (list) {
    case Checklist::Switch: return QByteArrayLiteral("Стрелочный перевод");
    case Checklist::Track: return QByteArrayLiteral("Путь");
    case Checklist::None: break;
    }
    return {};
}

// The program's kinds and responsibles where the archive's rows differ.
Problem FillProgramTables(Connection &c)
{
    // Each table's rows are read once and compared as the texts the server prints, so a kind whose
    // stored row already matches costs no write.
    PgResult r;
    if (Problem p = c.Query("SELECT kind, phrase, days, checklist, measured FROM kv_defect_kind", {},
                            Operation::WriteArchive, &r))
        return p;
    QHash<int, QList<QByteArray>> have;
    for (int i = 0; i < PQntuples(r.get()); ++i)
        have.insert(Cell(r.get(), i, 0).toInt(), {Cell(r.get(), i, 1), Cell(r.get(), i, 2), Cell(r.get(), i, 3),
                                                  Cell(r.get(), i, 4)});
    // Kinds run from 1 to Phrases().size(). Days and checklist come from the kind's DefectKinds
    // rows, the later rows winning, and days stays empty when no row has a non-negative value.
    for (int kind = 1; kind <= int(Phrases().size()); ++kind) {
        QByteArray days, checklist;
        for (const DefectKind &row : DefectKinds()) {
            if (row.kind != kind)
                continue;
            if (row.days >= 0)
                days = QByteArray::number(row.days);
            checklist = ChecklistName(ChecklistOf(row));
        }
        // measured is written as t or f, the text the server prints for a boolean, so the
        // comparison above can match.
        const QList<QByteArray> want{Stored(Phrase(kind)), days, checklist,
                                     KindHasDetail(unsigned(kind)) ? QByteArrayLiteral("t") : QByteArrayLiteral("f")};
        if (have.value(kind) == want)
            continue;
        // ON CONFLICT lets one statement insert a missing kind or overwrite a changed one.
        if (Problem p = c.Run("INSERT INTO kv_defect_kind (kind, phrase, days, checklist, measured) "
                              "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (kind) DO UPDATE SET phrase = EXCLUDED.phrase, "
                              "days = EXCLUDED.days, checklist = EXCLUDED.checklist, measured = EXCLUDED.measured",
                              {QByteArray::number(kind), want[0], want[1].isEmpty() ? QByteArray() : want[1],
                               want[2].isEmpty() ? QByteArray() : want[2], want[3]},
                              Operation::WriteArchive))
            return p;
    }
    if (Problem p = c.Query("SELECT resp_index, title, post FROM kv_responsible", {}, Operation::WriteArchive, &r))
        return p;
    QHash<int, QList<QByteArray>> people;
    for (int i = 0; i < PQntuples(r.get()); ++i)
        people.insert(Cell(r.get(), i, 0).toInt(), {Cell(r.get(), i, 1), Cell(r.get(), i, 2)});
    // Responsibles are indexed from 0, matching ResponsibleIndex in the records, and kPosts gives
    // each one's post by the same index.
    for (int i = 0; i < int(ResponsibleItemCount); ++i) {
        const QList<QByteArray> want{Stored(ResponsibleItems().at(i)), QByteArray(kPosts[std::size_t(i)])};
        if (people.value(i) == want)
            continue;
        if (Problem p = c.Run("INSERT INTO kv_responsible (resp_index, title, post) VALUES ($1, $2, $3) "
                              "ON CONFLICT (resp_index) DO UPDATE SET title = EXCLUDED.title, post = EXCLUDED.post",
                              {QByteArray::number(i), want[0], want[1]}, Operation::WriteArchive))
            return p;
    }
    return std::nullopt;
}

} // namespace

// Joins the NameKey of each path segment, telling NameKey whether the segment is a folder, that
// is, any segment but the last. So old/1.xls becomes NameKey of old as a folder followed by
// NameKey of 1.xls as a file.
QByteArray PathKey(const QByteArray &path)
{
    QByteArray key;
    const QList<QByteArray> parts = path.split('/');
    for (qsizetype i = 0; i < parts.size(); ++i)
        key += NameKey(parts[i], QString::fromUtf8(parts[i]), i + 1 < parts.size());
    return key;
}

// A database without kv_schema reads as version 0; a version above kSchemaVersion is refused as
// NewerSchema.
Problem SchemaVersion(Connection &c, Operation what, int *version)
{
    PgResult r;
    if (Problem p = c.Query("SELECT to_regclass('kv_schema') IS NOT NULL", {}, what, &r))
        return p;
    *version = 0;
    if (Cell(r.get(), 0, 0) != "t")
        return std::nullopt;
    if (Problem p = c.Query("SELECT coalesce(max(version), 0) FROM kv_schema", {}, what, &r))
        return p;
    *version = Cell(r.get(), 0, 0).toInt();
    if (*version > kSchemaVersion)
        return Failure{what, c.Address(), Cause::NewerSchema,
                       QStringLiteral("версия архива %1, эта программа знает версии до %2").arg(*version).arg(kSchemaVersion)};
    return std::nullopt;
}

Problem EnsureSchema(Connection &c)
{
    if (Problem p = c.Run("BEGIN", Operation::WriteArchive))
        return p;
    // The lock is taken before the version is read, so two syncs starting together see and upgrade
    // the schema one after the other.
    if (Problem p = c.Run(kSchemaLock, Operation::WriteArchive))
        return p;
    int version = 0;
    if (Problem p = SchemaVersion(c, Operation::WriteArchive, &version)) {
        c.Run("ROLLBACK", Operation::WriteArchive);
        return p;
    }
    // Each version's steps from the one before.
    if (version == 0) {
        if (Problem p = c.Run(kSchemaSql, Operation::WriteArchive))
            return p;
    } else if (version == 1) {
        if (Problem p = c.Run(kVersion1To2, Operation::WriteArchive))
            return p;
        if (Problem p = FillReadKeys(c))
            return p;
        if (Problem p = c.Run(Version2Additions().constData(), Operation::WriteArchive))
            return p;
    }
    // Runs for every version, including an archive already current, so the kind and responsible
    // rows follow the program's catalogue each time the schema is ensured.
    if (Problem p = FillProgramTables(c))
        return p;
    return c.Run("COMMIT", Operation::WriteArchive);
}

Problem CheckReadable(Connection &c)
{
    int version = 0;
    if (Problem p = SchemaVersion(c, Operation::ReadArchive, &version))
        return p;
    if (version == 0)
        return Failure{Operation::ReadArchive, c.Address(), Cause::NoArchive, {}};
    // Reading needs exactly the current version; an older archive is first brought up to date by
    // EnsureSchema during a sync.
    if (version < kSchemaVersion)
        return Failure{Operation::ReadArchive, c.Address(), Cause::OlderSchema,
                       QStringLiteral("версия архива %1, эта программа читает версию %2").arg(version).arg(kSchemaVersion)};
    return std::nullopt;
}

} // namespace kv::db
