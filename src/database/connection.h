// A libpq connection and its results, owned. Private to the library: no
// header outside this folder includes libpq's.
#pragma once

#include "model/failure.h"

#include <QByteArray>
#include <QString>

#include <libpq-fe.h>

#include <memory>
#include <vector>

namespace kv::db {

struct ResultFree {
    void operator()(PGresult *r) const { PQclear(r); }
};
using PgResult = std::unique_ptr<PGresult, ResultFree>;

class Connection {
public:
    // Connects; Fault() tells why not.
    explicit Connection(const QString &address);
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
    // COPY ... FROM STDIN with the rows already in COPY text form.
    Problem Copy(const char *sql, const QByteArray &data, Operation what);

    Failure Failed(Operation what, const QString &detail) const;

private:
    // The result of a statement: the rows in *rows when it ran, else the
    // failure `what`, with the open transaction rolled back.
    Problem Checked(PgResult r, Operation what, PgResult *rows);

    PGconn *m_conn = nullptr;
    QString m_address;
    Problem m_fault;
};

// The value of a result cell.
inline QByteArray Cell(const PGresult *r, int row, int column)
{
    return QByteArray(PQgetvalue(r, row, column), PQgetlength(r, row, column));
}

} // namespace kv::db
