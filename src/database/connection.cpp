/*
 * Wraps one libpq connection to the archive and turns each libpq outcome into a Failure in the
 * program's own terms. Either constructor connects at once, and Connected records any failure in
 * m_fault with a cause sorted from libpq's answers. Every statement helper sends its SQL and
 * passes the outcome through Checked or FailedNow. Those two capture the server's message and,
 * unless m_keepTransaction is set, roll back any open transaction so the next statement can run.
 * CheckAddress parses an address without connecting and refuses one that carries a password.
 */
#include "connection.h"

#include "roadarchive.h"

#include <cstring>

namespace kv::db {

namespace {

// Trimmed because libpq's messages end in a newline, which would otherwise be kept in a failure's
// detail.
QString ServerText(const char *text)
{
    return QString::fromUtf8(text).trimmed();
}

} // namespace

Connection::Connection(const QString &address) : m_address(address)
{
    const QByteArray dbname = address.toUtf8();
    // The address first, expanded; then what it does not say.
    const char *const keys[] = {"dbname", "fallback_application_name", nullptr};
    const char *const values[] = {dbname.constData(), "karvelon-tool", nullptr};
    // The final 1 lets libpq expand dbname as a connection string or URI, so the address's own
    // keys apply. fallback_application_name counts only when the address names no application.
    m_conn = PQconnectdbParams(keys, values, 1);
    Connected();
}

Connection::Connection(const QString &address, const QString &user, QByteArray &password, const char *program)
    : m_address(address)
{
    const QByteArray dbname = address.toUtf8();
    const QByteArray name = user.toUtf8();
    // The user and password given override the address's; no password file
    // is read, so a wrong password is never saved by one lying about.
    const char *const keys[] = {"dbname", "user", "password", "passfile", "fallback_application_name", nullptr};
    const char *const values[] = {dbname.constData(), name.constData(), password.constData(), "/dev/null", program,
                                  nullptr};
    m_conn = PQconnectdbParams(keys, values, 1);
    // Our copy goes now; the connection's own goes with it.
    explicit_bzero(password.data(), std::size_t(password.size()));
    // Zeroed first and only then cleared, so the buffer QByteArray held is overwritten rather than
    // just released.
    password.clear();
    Connected();
}

void Connection::Connected()
{
    // libpq returns no connection object only when it cannot allocate one; every other failure
    // leaves an object whose status and message are read below.
    if (!m_conn) {
        m_fault = Failure{Operation::ConnectArchive, m_address, Cause::Other, QStringLiteral("out of memory")};
        return;
    }
    if (PQstatus(m_conn) == CONNECTION_OK) {
        // The texts travel as UTF-8 whatever the server's or the user's defaults.
        PQsetClientEncoding(m_conn, "UTF8");
        return;
    }
    const QString detail = ServerText(PQerrorMessage(m_conn));
    Cause cause = Cause::Other;
    // Checked in order: a missing password first, then a rejected one. A password counts as wrong
    // only if one was sent and the message matches the English or the Russian server text;
    // anything else is Cause::Other.
    if (PQconnectionNeedsPassword(m_conn))
        cause = Cause::NoPassword;
    else if (PQconnectionUsedPassword(m_conn) &&
             (detail.contains(QStringLiteral("password authentication failed")) ||
              detail.contains(QStringLiteral("по паролю"))))
        cause = Cause::WrongPassword;
    m_fault = Failure{Operation::ConnectArchive, m_address, cause, detail};
}

Connection::~Connection()
{
    if (m_conn)
        PQfinish(m_conn);
}

Failure Connection::Failed(Operation what, const QString &detail) const
{
    // Failures while writing the archive carry no address; every other operation names it.
    return Failure{what, what == Operation::WriteArchive ? QString() : m_address, Cause::Other, detail};
}

Failure Connection::FailedNow(Operation what)
{
    // The detail is read before the rollback, which would replace the connection's error message
    // with its own.
    const Failure f = Failed(what, ServerText(PQerrorMessage(m_conn)));
    if (!m_keepTransaction && PQtransactionStatus(m_conn) != PQTRANS_IDLE)
        PgResult(PQexec(m_conn, "ROLLBACK"));
    return f;
}

Problem Connection::Checked(PgResult r, Operation what, PgResult *rows)
{
    const ExecStatusType s = PQresultStatus(r.get());
    // Command and row results both count as success; the rows are handed over only when the caller
    // asks for them.
    if (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK) {
        if (rows)
            *rows = std::move(r);
        return std::nullopt;
    }
    return FailedNow(what);
}

Problem Connection::Run(const char *sql, Operation what)
{
    // Without parameters a statement text may hold several statements.
    return Checked(PgResult(PQexec(m_conn, sql)), what, nullptr);
}

namespace {

struct Params {
    std::vector<const char *> values;
    std::vector<int> lengths;
    explicit Params(const std::vector<QByteArray> &params)
    {
        for (const QByteArray &p : params) {
            // A null QByteArray is sent as SQL NULL, while an empty but non-null one is sent as an
            // empty text.
            values.push_back(p.isNull() ? nullptr : p.constData());
            lengths.push_back(int(p.size()));
        }
    }
};

} // namespace

Problem Connection::Run(const char *sql, const std::vector<QByteArray> &params, Operation what, PgResult *rows)
{
    const Params p(params);
    return Checked(PgResult(PQexecParams(m_conn, sql, int(params.size()), nullptr, p.values.data(),
                                         p.lengths.data(), nullptr, 0)),
                   what, rows);
}

Problem Connection::Query(const char *sql, const std::vector<QByteArray> &params, Operation what, PgResult *rows)
{
    return Run(sql, params, what, rows);
}

Problem Connection::Prepare(const char *name, const char *sql, Operation what)
{
    return Checked(PgResult(PQprepare(m_conn, name, sql, 0, nullptr)), what, nullptr);
}

Problem Connection::RunPrepared(const char *name, const std::vector<QByteArray> &params, Operation what,
                                PgResult *rows)
{
    const Params p(params);
    return Checked(
        PgResult(PQexecPrepared(m_conn, name, int(params.size()), p.values.data(), p.lengths.data(), nullptr, 0)),
        what, rows);
}

Problem Connection::Copy(const char *sql, const QByteArray &data, Operation what)
{
    // The COPY must reach the COPY_IN state before any data is sent. Empty data sends no chunk,
    // only the end. Every result is then drained, so the connection can take the next command.
    PgResult start(PQexec(m_conn, sql));
    if (PQresultStatus(start.get()) != PGRES_COPY_IN)
        return FailedNow(what);
    if (!data.isEmpty() && PQputCopyData(m_conn, data.constData(), int(data.size())) != 1)
        return FailedNow(what);
    if (PQputCopyEnd(m_conn, nullptr) != 1)
        return FailedNow(what);
    bool ok = true;
    QString detail;
    while (PGresult *r = PQgetResult(m_conn)) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK) {
            ok = false;
            detail = ServerText(PQresultErrorMessage(r));
        }
        PQclear(r);
    }
    if (ok)
        return std::nullopt;
    // The failing result's own message, when there is one, replaces the connection's more general
    // one. FailedNow still rolls back as usual.
    Failure f = FailedNow(what);
    if (!detail.isEmpty())
        f.Detail = detail;
    return f;
}

Problem Connection::CopyOut(const QByteArray &sql, Operation what,
                            const std::function<void(const char *, int)> &line)
{
    PgResult start(PQexec(m_conn, sql.constData()));
    if (PQresultStatus(start.get()) != PGRES_COPY_OUT)
        return FailedNow(what);
    for (;;) {
        char *buffer = nullptr;
        // With async 0 this call blocks until a row arrives. A negative n means the copy ended or
        // failed; which one is told by the results read afterwards.
        const int n = PQgetCopyData(m_conn, &buffer, 0);
        if (n < 0)
            break;
        // A row per call in text form, its line end last.
        line(buffer, n > 0 && buffer[n - 1] == '\n' ? n - 1 : n);
        PQfreemem(buffer);
    }
    bool ok = true;
    while (PGresult *r = PQgetResult(m_conn)) {
        ok = ok && PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
    }
    return ok ? std::nullopt : Problem(FailedNow(what));
}

QByteArray Connection::Literal(const QByteArray &text) const
{
    char *quoted = PQescapeLiteral(m_conn, text.constData(), std::size_t(text.size()));
    // On failure, for example text that is invalid in the connection's encoding, the result is an
    // empty array.
    if (!quoted)
        return {};
    const QByteArray out(quoted);
    PQfreemem(quoted);
    return out;
}

Problem CheckAddress(const QString &address)
{
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(address.toUtf8().constData(), &error);
    if (!options) {
        const QString detail = error ? QString::fromUtf8(error).trimmed() : QString();
        PQfreemem(error);
        return Failure{Operation::ConnectArchive, {}, Cause::Other, detail};
    }
    bool password = false;
    // The option array ends at a null keyword. A password key that is present but empty is not
    // counted.
    for (PQconninfoOption *o = options; o->keyword; ++o)
        if (std::strcmp(o->keyword, "password") == 0 && o->val && *o->val)
            password = true;
    PQconninfoFree(options);
    if (password)
        return Failure{Operation::ConnectArchive, {}, Cause::PasswordInAddress, {}};
    return std::nullopt;
}

} // namespace kv::db
