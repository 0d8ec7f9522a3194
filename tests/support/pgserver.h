// A private PostgreSQL server for one test program: initdb and pg_ctl of the
// installed PostgreSQL in a temporary folder, reachable only through a Unix
// socket in that folder, a password required. Never the machine's own
// cluster. Run as root, the server runs as "nobody" (PostgreSQL refuses
// root), so the folder it lives in is made over to that user. Stopped and
// removed when the object goes. PgSession keeps one connection open (a
// lock held while the tool runs).
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QVersionNumber>

#include <QElapsedTimer>
#include <QThread>

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace kvtest {

class PgServer {
public:
    // The database user the tests and the tool connect as.
    static QString User() { return QStringLiteral("karvelon"); }

    // How the server is made: its locale (collation and messages), and
    // whether it writes as a production server does (fsync and full pages)
    // or as fast as a throw-away one may.
    struct Options {
        QString Locale = QStringLiteral("C");
        bool Durable = false;
    };

    PgServer() = default;
    PgServer(const PgServer &) = delete;
    PgServer &operator=(const PgServer &) = delete;
    ~PgServer() { Stop(); }

    // Starts the server; false with `error` set when it could not be.
    bool Start(QString *error) { return Start(error, Options{}); }
    bool Start(QString *error, const Options &how)
    {
        bin_ = BinFolder();
        if (bin_.isEmpty())
            return Fail(error, QStringLiteral("PostgreSQL is not installed (tools/setup-debian.sh installs it)"));
        // Short and under /tmp: a socket path holds at most 107 bytes, and a
        // server running as another user must be able to reach it.
        QByteArray pattern = "/tmp/kvpg-XXXXXX";
        if (!mkdtemp(pattern.data()))
            return Fail(error, QStringLiteral("mkdtemp failed"));
        folder_ = QString::fromLocal8Bit(pattern);
        QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                           QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        password_ = QString::number(QRandomGenerator::system()->generate64(), 36);
        const QString pwfile = folder_ + QStringLiteral("/pw");
        if (!WriteFile(pwfile, password_.toUtf8()))
            return Fail(error, QStringLiteral("cannot write the password file"));
        QDir().mkpath(folder_ + QStringLiteral("/data"));
        if (geteuid() == 0) {
            const passwd *nobody = getpwnam("nobody");
            if (!nobody)
                return Fail(error, QStringLiteral("no user nobody"));
            for (const QString &p : {folder_, pwfile, folder_ + QStringLiteral("/data")})
                if (chown(QFile::encodeName(p).constData(), nobody->pw_uid, nobody->pw_gid) != 0)
                    return Fail(error, QStringLiteral("chown failed"));
        }
        QString out;
        if (!RunAsServer(QStringLiteral("initdb"),
                         {QStringLiteral("-D"), folder_ + QStringLiteral("/data"), QStringLiteral("-U"), User(),
                          QStringLiteral("-A"), QStringLiteral("scram-sha-256"), QStringLiteral("--pwfile"), pwfile,
                          QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=") + how.Locale,
                          QStringLiteral("--no-sync")},
                         &out))
            return Fail(error, QStringLiteral("initdb: ") + out);
        QFile::remove(pwfile);
        QString options = QStringLiteral("-c listen_addresses='' -k %1").arg(folder_);
        if (!how.Durable)
            options += QStringLiteral(" -c fsync=off -c synchronous_commit=off -c full_page_writes=off");
        if (!RunAsServer(QStringLiteral("pg_ctl"),
                         {QStringLiteral("-D"), folder_ + QStringLiteral("/data"), QStringLiteral("-l"),
                          folder_ + QStringLiteral("/log"), QStringLiteral("-o"), options, QStringLiteral("-w"),
                          QStringLiteral("start")},
                         &out))
            return Fail(error, QStringLiteral("pg_ctl start: ") + out + ReadLog());
        started_ = true;
        // The clients of this process (and the tool it starts) find the
        // password here, never on a command line.
        passfile_ = folder_ + QStringLiteral("/client.pgpass");
        if (!WritePassFile(passfile_, password_))
            return Fail(error, QStringLiteral("cannot write the client password file"));
        qputenv("PGPASSFILE", QFile::encodeName(passfile_));
        return true;
    }

    // A client password file with `password` for the server's user.
    static bool WritePassFile(const QString &path, const QString &password)
    {
        if (!WriteFile(path, (QStringLiteral("*:*:*:") + User() + u':' + password + u'\n').toUtf8()))
            return false;
        return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }

    QString Folder() const { return folder_; }
    QString PassFile() const { return passfile_; }
    QString Password() const { return password_; }

    // The address of a database of this server, without a password.
    QString Url(const QString &database) const
    {
        return QStringLiteral("postgresql:///%1?host=%2&user=%3").arg(database, folder_, User());
    }

    // Creates a database; false with `error` set when it could not be.
    bool CreateDatabase(const QString &name, QString *error) const
    {
        QString out;
        if (Psql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE \"%1\"").arg(name), &out))
            return true;
        return Fail(error, out);
    }

    // Runs SQL through psql; the unaligned output (or the error) in `out`.
    bool Psql(const QString &database, const QString &sql, QString *out) const
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(bin_ + QStringLiteral("/psql"), {QStringLiteral("-X"), QStringLiteral("-qAt"), QStringLiteral("-v"),
                                                 QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-d"),
                                                 Url(database), QStringLiteral("-c"), sql});
        const bool finished = p.waitForFinished(120000);
        *out = QString::fromUtf8(p.readAll()).trimmed();
        return finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    // Waits until `count` connections wait for a lock (a statement blocked
    // behind a PgSession's lock); false after a minute.
    bool WaitForLockWaiters(const QString &database, int count = 1, int timeoutMs = 60000) const
    {
        QElapsedTimer t;
        t.start();
        QString out;
        while (t.elapsed() < timeoutMs) {
            if (Psql(database, QStringLiteral("SELECT count(DISTINCT pid) FROM pg_locks WHERE NOT granted"), &out)
                && out.toInt() >= count)
                return true;
            QThread::msleep(20);
        }
        return false;
    }

    // Ends the server side of the connections that wait for a lock, as a
    // client cut off (its machine gone) leaves it to be ended: their open
    // transactions are rolled back.
    bool EndLockWaiters(const QString &database) const
    {
        QString out;
        return Psql(database,
                    QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_locks WHERE NOT granted "
                                   "AND pid <> pg_backend_pid()"),
                    &out);
    }

    QString Bin() const { return bin_; }

    // Runs an SQL file through psql with variables (-v name=value), stopping at the first error.
    bool PsqlFile(const QString &database, const QString &path, const QStringList &variables, QString *out) const
    {
        QStringList args{QStringLiteral("-X"), QStringLiteral("-qAt"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                         QStringLiteral("-d"), Url(database), QStringLiteral("-f"), path};
        for (const QString &v : variables)
            args << QStringLiteral("-v") << v;
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(bin_ + QStringLiteral("/psql"), args);
        const bool finished = p.waitForFinished(120000);
        *out = QString::fromUtf8(p.readAll()).trimmed();
        return finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    void Stop()
    {
        if (started_) {
            QString out;
            RunAsServer(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), folder_ + QStringLiteral("/data"),
                                                   QStringLiteral("-m"), QStringLiteral("immediate"),
                                                   QStringLiteral("-w"), QStringLiteral("stop")},
                        &out);
            started_ = false;
        }
        if (!folder_.isEmpty()) {
            QDir(folder_).removeRecursively();
            folder_.clear();
        }
    }

    // The newest installed server's programs, or empty.
    static QString BinFolder()
    {
        const QDir root(QStringLiteral("/usr/lib/postgresql"));
        QString best;
        QVersionNumber bestVersion;
        for (const QString &v : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QVersionNumber n = QVersionNumber::fromString(v);
            if (QFile::exists(root.filePath(v + QStringLiteral("/bin/initdb"))) && n > bestVersion) {
                bestVersion = n;
                best = root.filePath(v + QStringLiteral("/bin"));
            }
        }
        return best;
    }

private:
    static bool Fail(QString *error, const QString &text)
    {
        if (error)
            *error = text;
        return false;
    }

    static bool WriteFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }

    QString ReadLog() const
    {
        QFile f(folder_ + QStringLiteral("/log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // A server program, as "nobody" when we are root.
    bool RunAsServer(const QString &program, const QStringList &args, QString *out) const
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setWorkingDirectory(folder_);
        // The server must not see our temporary TMPDIR nor the client's settings.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("TMPDIR"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        p.setProcessEnvironment(env);
        if (geteuid() == 0)
            p.start(QStringLiteral("runuser"),
                    QStringList{QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"),
                                bin_ + u'/' + program} +
                        args);
        else
            p.start(bin_ + u'/' + program, args);
        const bool finished = p.waitForFinished(180000);
        *out = QString::fromUtf8(p.readAll());
        return finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    QString bin_;
    QString folder_;
    QString password_;
    QString passfile_;
    bool started_ = false;
};

// One connection kept open through psql, for statements whose effect lasts
// while other clients run: a lock held, a transaction left open.
class PgSession {
public:
    PgSession(const PgServer &server, const QString &database) : server_(server), database_(database) {}
    PgSession(const PgSession &) = delete;
    PgSession &operator=(const PgSession &) = delete;
    ~PgSession() { Close(); }

    // Runs the statements and waits for them; their output (or error) in `out`.
    bool Exec(const QString &sql, QString *out = nullptr)
    {
        if (p_.state() == QProcess::NotRunning) {
            p_.setProcessChannelMode(QProcess::MergedChannels);
            p_.start(server_.Bin() + QStringLiteral("/psql"),
                     {QStringLiteral("-X"), QStringLiteral("-qAt"), QStringLiteral("-d"), server_.Url(database_)});
            if (!p_.waitForStarted())
                return false;
        }
        const QByteArray marker = "kv-session-done";
        // The last statement ended, so that psql runs it before the marker.
        p_.write(sql.toUtf8() + ";\n\\echo " + marker + '\n');
        QByteArray got;
        while (!got.contains(marker)) {
            if (!p_.waitForReadyRead(60000))
                return false;
            got += p_.readAll();
        }
        got.truncate(got.indexOf(marker));
        if (out)
            *out = QString::fromUtf8(got).trimmed();
        return !got.contains("ERROR") && !got.contains("ОШИБКА");
    }

    void Close()
    {
        if (p_.state() == QProcess::NotRunning)
            return;
        p_.closeWriteChannel();
        if (!p_.waitForFinished(60000))
            p_.kill();
        p_.waitForFinished();
    }

private:
    const PgServer &server_;
    QString database_;
    QProcess p_;
};

} // namespace kvtest
