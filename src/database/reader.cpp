/*
 * Gives one person a read-only view of the archive through a connection opened in their own role.
 * Open checks the address, connects under the person's name and password, and makes every
 * transaction read-only for the session. Select binds each value as a text parameter and copies
 * the rows into a Table. The three loads run the shared readers over the same connection, and
 * Finished rolls back whatever transaction a failed or interrupted reading left open.
 */
#include "reader.h"

#include "connection.h"
#include "loading.h"
#include "pgtext.h"

namespace kv::db {

std::unique_ptr<ArchiveReader> ArchiveReader::Open(const QString &address, const QString &user, QByteArray &password,
                                                   Problem *fault)
{
    if (Problem p = CheckAddress(address)) {
        // The address is refused before any Connection is built, so the password is overwritten
        // here instead of by its constructor.
        password.fill('\0');
        *fault = p;
        return nullptr;
    }
    auto c = std::make_unique<Connection>(address, user, password, "karvelon-web");
    if (c->Fault()) {
        *fault = c->Fault();
        return nullptr;
    }
    // Nothing a reader does may change the archive, whatever the role may.
    if (Problem p = c->Run("SET default_transaction_read_only = on", Operation::ReadArchive)) {
        *fault = p;
        return nullptr;
    }
    return std::unique_ptr<ArchiveReader>(new ArchiveReader(std::move(c)));
}

ArchiveReader::ArchiveReader(std::unique_ptr<Connection> c) : m_c(std::move(c)) {}

ArchiveReader::~ArchiveReader() = default;

bool ArchiveReader::Alive() const
{
    return PQstatus(m_c->Raw()) == CONNECTION_OK;
}

Problem ArchiveReader::Finished(Problem p)
{
    // A transaction still open or failed is rolled back; the temporary PgResult frees the result
    // at once.
    if (PQtransactionStatus(m_c->Raw()) != PQTRANS_IDLE)
        PgResult(PQexec(m_c->Raw(), "ROLLBACK"));
    return p;
}

Problem ArchiveReader::Select(const char *sql, const std::vector<QString> &params, Table *rows)
{
    std::vector<QByteArray> values;
    values.reserve(params.size());
    // An empty text is a text, never NULL.
    for (const QString &p : params) {
        QByteArray v = Stored(p);
        // A null QByteArray would be sent as SQL NULL, so an empty text is sent as a non-null
        // empty text.
        values.push_back(v.isNull() ? QByteArray("") : v);
    }
    PgResult r;
    if (Problem p = m_c->Query(sql, values, Operation::ReadArchive, &r))
        return Finished(p);
    // Cleared only after the query succeeds, so on failure *rows keeps what it held before.
    rows->Rows.clear();
    const int n = PQntuples(r.get());
    const int columns = PQnfields(r.get());
    rows->Rows.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        std::vector<std::optional<QString>> row;
        row.reserve(std::size_t(columns));
        for (int j = 0; j < columns; ++j)
            row.push_back(PQgetisnull(r.get(), i, j) ? std::nullopt : std::optional<QString>(Loaded(r.get(), i, j)));
        rows->Rows.push_back(std::move(row));
    }
    return std::nullopt;
}

Problem ArchiveReader::LoadFolders(const QStringList &divisions, const DivisionSink &each)
{
    return Finished(db::LoadFolders(*m_c, divisions, each));
}

Problem ArchiveReader::LoadDeadlines(const QStringList &divisions, DeadlineReportMode mode, Day today,
                                     const DivisionSink &each)
{
    return Finished(db::LoadDeadlines(*m_c, divisions, mode, today, each));
}

Problem ArchiveReader::LoadRepeats(const QStringList &divisions, const DivisionSink &each)
{
    return Finished(db::LoadRepeats(*m_c, divisions, each));
}

} // namespace kv::db
