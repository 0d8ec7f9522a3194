// karvelon-web's server: the archive read-only over HTTP, as the person who
// logged in with their database role. Requests are read on the event loop
// and answered from worker threads (one request at a time per session, on
// that session's own connection), so that one slow page keeps no one else
// waiting. Every reply carries the content policy and no-store.
#pragma once

#include "pages.h"
#include "sessions.h"

#include "model/clock.h"

#include <QAbstractHttpServer>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <mutex>
#include <optional>

class QTcpSocket;

namespace kv::web {

struct ServerOptions {
    QString Archive;           // the libpq address, without user or password
    int SoonDays = 3;          // "due soon": working days ahead
    Sessions::Limits Limits;
    bool SecureCookie = false; // behind a TLS proxy: the cookie only over HTTPS
    int Workers = 4;           // requests answered at once
    int FailedLoginDelayMs = 1000;
};

class WebServer final : public QAbstractHttpServer {
    Q_OBJECT
public:
    WebServer(ServerOptions options, const Clock &clock, QObject *parent = nullptr);
    ~WebServer() override;

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    void Send(QPointer<QTcpSocket> socket, const Reply &reply, const QList<QByteArray> &extraHeaders = {});
    void Login(const QHttpServerRequest &request, QPointer<QTcpSocket> socket);
    Reply LoginForm(const QString &note, int status = 200) const;
    QByteArray Cookie(const QByteArray &token, int seconds) const;

    // The road's and a division's pages and charts, each kept per address and what the
    // reader sees (kv_reader_stamp) while that stays the same.
    std::optional<Reply> Cached(const QString &key);
    void Keep(const QString &key, const Reply &reply);

    ServerOptions m_options;
    std::mutex m_cacheLock;
    QHash<QString, Reply> m_cache;
    const Clock &m_clock;
    Sessions m_sessions;
    QThreadPool m_pool;
    QTimer m_sweep;
};

} // namespace kv::web
