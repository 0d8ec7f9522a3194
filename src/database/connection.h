// A libpq connection and its results, owned. Private to the library: no
// header outside this folder includes libpq's.
#pragma once

#include "model/failure.h"

#include <QByteArray>
#include <QString>

#include <libpq-fe.h>

#include <functional>
#include <memory>
#include <vector>

namespace kv::db {

struct ResultFree {
    void operator()(PGresult *r) const { PQclear(r); }
};
using PgResult = std::unique_ptr<PGresult, ResultFree>;

class Connection {
public:
    // Connects; Fault() tells why not. The server sees the program's name
    // (application_name), unless the address names another.
    explicit Connection(const QString &address);
    // As `user` with the password given at log-in: libpq keeps it inside the
    // connection for as long as the connection lives; the caller's copy is
    // overwritten here before the constructor returns.
    Connection(const QString &address, const QString &user, QByteArray &password, const char *program);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    const Problem &Fault() const { return m_fault; }
    PGconn *Raw() const { return m_conn; }
    const QString &Address() const { return m_address; }

    // A statement without parameters. On failure: the failure `what` with
    // the server's text, and the open transaction, if any, rolled back.
    Problem Run(const char *sql, Operation what);
    // With text parameters (NULL where a QByteArray is null); the rows in *rows.
    Problem Run(const char *sql, const std::vector<QByteArray> &params, Operation what, PgResult *rows = nullptr);
    // The rows of a query.
    Problem Query(const char *sql, const std::vector<QByteArray> &params, Operation what, PgResult *rows);
    // A statement prepared once under `name` and run many times.
    Problem Prepare(const char *name, const char *sql, Operation what);
    Problem RunPrepared(const char *name, const std::vector<QByteArray> &params, Operation what,
                        PgResult *rows = nullptr);
    // COPY ... FROM STDIN with the rows already in COPY text form.
    Problem Copy(const char *sql, const QByteArray &data, Operation what);
    // COPY (...) TO STDOUT: each row's line, without its line end, handed
    // to `line` as it arrives, so that no result is held whole.
    Problem CopyOut(const QByteArray &sql, Operation what, const std::function<void(const char *, int)> &line);

    // Failures keep the open transaction: the caller rolls back to its
    // savepoint and goes on (an act refused is one act, not the sync).
    void KeepTransactionOnFailure(bool keep) { m_keepTransaction = keep; }

    // A text as an SQL literal, quoted (for COPY, which takes no parameters).
    QByteArray Literal(const QByteArray &text) const;

    Failure Failed(Operation what, const QString &detail) const;

private:
    // The state after connecting: the client encoding set, or the fault.
    void Connected();
    // The result of a statement: the rows in *rows when it ran, else the
    // failure `what`, with the open transaction rolled back.
    Problem Checked(PgResult r, Operation what, PgResult *rows);
    Failure FailedNow(Operation what);

    PGconn *m_conn = nullptr;
    QString m_address;
    Problem m_fault;
    bool m_keepTransaction = false;
};

// The value of a result cell.
inline QByteArray Cell(const PGresult *r, int row, int column)
{
    return QByteArray(PQgetvalue(r, row, column), PQgetlength(r, row, column));
}

} // namespace kv::db
