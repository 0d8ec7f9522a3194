#include "connection.h"

namespace kv::db {

namespace {

QString ServerText(const char *text)
{
    return QString::fromUtf8(text).trimmed();
}

} // namespace

Connection::Connection(const QString &address) : m_address(address)
{
    m_conn = PQconnectdb(address.toUtf8().constData());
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
    return Failure{what, what == Operation::WriteArchive ? QString() : m_address, Cause::Other, detail};
}

Problem Connection::Checked(PgResult r, Operation what, PgResult *rows)
{
    const ExecStatusType s = PQresultStatus(r.get());
    if (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK) {
        if (rows)
            *rows = std::move(r);
        return std::nullopt;
    }
    const Failure f = Failed(what, ServerText(PQerrorMessage(m_conn)));
    if (PQtransactionStatus(m_conn) != PQTRANS_IDLE)
        PgResult(PQexec(m_conn, "ROLLBACK"));
    return f;
}

Problem Connection::Run(const char *sql, Operation what)
{
    // Without parameters a statement text may hold several statements.
    return Checked(PgResult(PQexec(m_conn, sql)), what, nullptr);
}

Problem Connection::Run(const char *sql, const std::vector<QByteArray> &params, Operation what, PgResult *rows)
{
    std::vector<const char *> values;
    std::vector<int> lengths;
    for (const QByteArray &p : params) {
        values.push_back(p.isNull() ? nullptr : p.constData());
        lengths.push_back(int(p.size()));
    }
    return Checked(PgResult(PQexecParams(m_conn, sql, int(params.size()), nullptr, values.data(), lengths.data(),
                                         nullptr, 0)),
                   what, rows);
}

Problem Connection::Query(const char *sql, const std::vector<QByteArray> &params, Operation what, PgResult *rows)
{
    return Run(sql, params, what, rows);
}

Problem Connection::Copy(const char *sql, const QByteArray &data, Operation what)
{
    auto failed = [&] {
        const Failure f = Failed(what, ServerText(PQerrorMessage(m_conn)));
        if (PQtransactionStatus(m_conn) != PQTRANS_IDLE)
            PgResult(PQexec(m_conn, "ROLLBACK"));
        return f;
    };
    PgResult start(PQexec(m_conn, sql));
    if (PQresultStatus(start.get()) != PGRES_COPY_IN)
        return failed();
    if (!data.isEmpty() && PQputCopyData(m_conn, data.constData(), int(data.size())) != 1)
        return failed();
    if (PQputCopyEnd(m_conn, nullptr) != 1)
        return failed();
    bool ok = true;
    while (PGresult *r = PQgetResult(m_conn)) {
        ok = ok && PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
    }
    return ok ? std::nullopt : Problem(failed());
}

} // namespace kv::db
