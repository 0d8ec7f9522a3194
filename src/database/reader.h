// The archive as one person reads it: a connection of their own database
// role, opened with the password they gave at log-in. What they may see is
// the database's rule (the row policies of access.sql), never ours: every
// query here runs as them. The password is not kept by us: libpq holds it
// inside the open connection, and it goes when the reader goes.
#pragma once

#include "roadarchive.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace kv::db {

class Connection;

// A query's rows as texts; a missing value (SQL NULL) is nullopt.
struct Table {
    std::vector<std::vector<std::optional<QString>>> Rows;
};

class ArchiveReader {
public:
    // Connects to the archive at `address` (no password in it) as `user`;
    // `password` is overwritten whether or not it was right. Null with
    // *fault set when the connection was refused.
    static std::unique_ptr<ArchiveReader> Open(const QString &address, const QString &user, QByteArray &password,
                                               Problem *fault);
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader &) = delete;
    ArchiveReader &operator=(const ArchiveReader &) = delete;

    // The server still holds the connection.
    bool Alive() const;

    // A read-only query whose every value comes as a bound parameter; the
    // whole of it in one snapshot.
    Problem Select(const char *sql, const std::vector<QString> &params, Table *rows);

    // The tool's readers of the reports' records (roadarchive.h), as this reader.
    Problem LoadFolders(const QStringList &divisions, const DivisionSink &each);
    Problem LoadDeadlines(const QStringList &divisions, DeadlineReportMode mode, Day today, const DivisionSink &each);
    Problem LoadRepeats(const QStringList &divisions, const DivisionSink &each);

private:
    explicit ArchiveReader(std::unique_ptr<Connection> c);
    // A reading that stopped halfway leaves no transaction open for the next.
    Problem Finished(Problem p);

    std::unique_ptr<Connection> m_c;
};

} // namespace kv::db
