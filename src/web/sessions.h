// Who is logged in: a session is a random token in an HttpOnly cookie and,
// here, the person's own open connection to the archive. The token is kept
// only as its hash, so that what the server holds cannot be used as a
// cookie. A session ends when it is left unused, at its latest end, on
// "Выйти", or when its connection is gone. Failed log-ins are slowed per
// name and per address: each one doubles the wait before the next try.
#pragma once

#include "database/reader.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <memory>
#include <mutex>

namespace kv::web {

struct WebSession {
    QString User;
    std::shared_ptr<db::ArchiveReader> Reader;
    QDateTime Started;
    QDateTime LastUse;
    std::mutex Busy; // one request at a time on the connection
};

class Sessions {
public:
    struct Limits {
        int IdleMinutes = 30;
        int LongestHours = 10;
    };
    explicit Sessions(Limits limits) : m_limits(limits) {}

    // A new session for the reader: the token for the cookie.
    QByteArray Start(const QString &user, std::shared_ptr<db::ArchiveReader> reader, const QDateTime &now);
    // The live session of a cookie's token, or null; its use noted.
    std::shared_ptr<WebSession> Find(const QByteArray &token, const QDateTime &now);
    void End(const QByteArray &token);
    // Ends the sessions past their time.
    void Sweep(const QDateTime &now);
    int IdleSeconds() const { return m_limits.IdleMinutes * 60; }

    // Seconds before a log-in of this name from this address may be tried; 0: now.
    qint64 WaitBeforeLogin(const QString &user, const QString &address, const QDateTime &now) const;
    void LoginFailed(const QString &user, const QString &address, const QDateTime &now);
    void LoginSucceeded(const QString &user);

private:
    bool Expired(const WebSession &s, const QDateTime &now) const;
    struct Failures {
        int Count = 0;
        QDateTime Until;
    };
    void Note(Failures &f, const QDateTime &now);

    Limits m_limits;
    mutable std::mutex m_lock;
    QHash<QByteArray, std::shared_ptr<WebSession>> m_sessions; // by the token's hash
    QHash<QString, Failures> m_byUser;
    QHash<QString, Failures> m_byAddress;
};

} // namespace kv::web
