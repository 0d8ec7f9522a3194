#include "connection.h"

namespace kv::db {

namespace {

QString ServerText(const char *text)
{
    return QString::fromUtf8(text).trimmed();
}

} // namespace

Connection::Connection(const QString &address) : address_(address)
{
    conn_ = PQconnectdb(address.toUtf8().constData());
    if (!conn_) {
        fault_ = Failure{Operation::ConnectArchive, address_, Cause::Other, QStringLiteral("out of memory")};
        return;
    }
    if (PQstatus(conn_) == CONNECTION_OK) {
        // The texts travel as UTF-8 whatever the server's or the user's defaults.
        PQsetClientEncoding(conn_, "UTF8");
        return;
    }
    const QString detail = ServerText(PQerrorMessage(conn_));
    Cause cause = Cause::Other;
    if (PQconnectionNeedsPassword(conn_))
        cause = Cause::NoPassword;
    else if (PQconnectionUsedPassword(conn_) &&
             (detail.contains(QStringLiteral("password authentication failed")) ||
              detail.contains(QStringLiteral("по паролю"))))
        cause = Cause::WrongPassword;
    fault_ = Failure{Operation::ConnectArchive, address_, cause, detail};
}

Connection::~Connection()
{
    if (conn_)
        PQfinish(conn_);
}

Failure Connection::Failed(Operation what, const QString &detail) const
{
    return Failure{what, what == Operation::WriteArchive ? QString() : address_, Cause::Other, detail};
}

Problem Connection::Checked(PgResult r, Operation what, PgResult *rows)
{
    const ExecStatusType s = PQresultStatus(r.get());
    if (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK) {
        if (rows)
            *rows = std::move(r);
        return std::nullopt;
    }
    const Failure f = Failed(what, ServerText(PQerrorMessage(conn_)));
    if (PQtransactionStatus(conn_) != PQTRANS_IDLE)
        PgResult(PQexec(conn_, "ROLLBACK"));
    return f;
}

Problem Connection::Run(const char *sql, Operation what)
{
    // Without parameters a statement text may hold several statements.
    return Checked(PgResult(PQexec(conn_, sql)), what, nullptr);
}

Problem Connection::Run(const char *sql, const std::vector<QByteArray> &params, Operation what, PgResult *rows)
{
    std::vector<const char *> values;
    std::vector<int> lengths;
    for (const QByteArray &p : params) {
        values.push_back(p.isNull() ? nullptr : p.constData());
        lengths.push_back(int(p.size()));
    }
    return Checked(PgResult(PQexecParams(conn_, sql, int(params.size()), nullptr, values.data(), lengths.data(),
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
        const Failure f = Failed(what, ServerText(PQerrorMessage(conn_)));
        if (PQtransactionStatus(conn_) != PQTRANS_IDLE)
            PgResult(PQexec(conn_, "ROLLBACK"));
        return f;
    };
    PgResult start(PQexec(conn_, sql));
    if (PQresultStatus(start.get()) != PGRES_COPY_IN)
        return failed();
    if (!data.isEmpty() && PQputCopyData(conn_, data.constData(), int(data.size())) != 1)
        return failed();
    if (PQputCopyEnd(conn_, nullptr) != 1)
        return failed();
    bool ok = true;
    while (PGresult *r = PQgetResult(conn_)) {
        ok = ok && PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
    }
    return ok ? std::nullopt : Problem(failed());
}

} // namespace kv::db
