#include "server.h"

#include "html.h"

#include "model/dates.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QTcpSocket>
#include <QtConcurrent/QtConcurrentRun>

#include <cstring>

namespace kv::web {

namespace {

constexpr char kCookieName[] = "kvsession";

// What every reply says besides its content: no scripts, frames, plugins or
// outside resources; nothing kept in any cache; no guessing of types.
const QList<QByteArray> &CommonHeaders()
{
    static const QList<QByteArray> headers{
        "Content-Security-Policy: default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; "
        "frame-ancestors 'none'; base-uri 'none'",
        "Cache-Control: no-store", "X-Content-Type-Options: nosniff", "X-Frame-Options: DENY",
        "Referrer-Policy: no-referrer"};
    return headers;
}

QByteArray StatusLine(int status)
{
    switch (status) {
    case 200: return "200 OK";
    case 303: return "303 See Other";
    case 400: return "400 Bad Request";
    case 401: return "401 Unauthorized";
    case 404: return "404 Not Found";
    case 405: return "405 Method Not Allowed";
    case 429: return "429 Too Many Requests";
    case 503: return "503 Service Unavailable";
    default: return "500 Internal Server Error";
    }
}

// The value of the session cookie among the request's cookies.
QByteArray SessionToken(const QHttpServerRequest &request)
{
    for (const auto &[name, value] : request.headers()) {
        if (name.compare("cookie", Qt::CaseInsensitive) != 0)
            continue;
        for (QByteArray part : value.split(';')) {
            part = part.trimmed();
            if (part.startsWith(QByteArray(kCookieName) + '='))
                return part.mid(qsizetype(std::strlen(kCookieName)) + 1);
        }
    }
    return {};
}

// A form's fields (application/x-www-form-urlencoded).
QHash<QByteArray, QByteArray> FormFields(const QByteArray &body)
{
    QHash<QByteArray, QByteArray> fields;
    for (const QByteArray &pair : body.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        if (eq < 0)
            continue;
        QByteArray value = pair.mid(eq + 1);
        value.replace('+', ' ');
        fields.insert(QByteArray::fromPercentEncoding(pair.left(eq)), QByteArray::fromPercentEncoding(value));
    }
    return fields;
}

// Who is logging in, for slowing their failures: behind the TLS proxy on
// this machine every request comes from loopback, and the proxy names the
// client in X-Forwarded-For (the last address is the one it saw).
QString ClientAddress(const QHttpServerRequest &request)
{
    const QHostAddress peer = request.remoteAddress();
    if (peer.isLoopback()) {
        for (const auto &[name, value] : request.headers())
            if (name.compare("x-forwarded-for", Qt::CaseInsensitive) == 0) {
                const QHostAddress client(QString::fromLatin1(value.split(',').last().trimmed()));
                if (!client.isNull())
                    return client.toString();
            }
    }
    return peer.toString();
}

Reply Redirect(const QString &to)
{
    Reply r;
    r.Status = 303;
    r.Body = Page(QStringLiteral("Переход"), {}, QStringLiteral("<p><a href=\"%1\">Дальше</a></p>").arg(Esc(to)));
    r.FileName = to; // the Location, see Send
    r.Type = "redirect";
    return r;
}

} // namespace

WebServer::WebServer(ServerOptions options, const Clock &clock, QObject *parent)
    : QAbstractHttpServer(parent), m_options(std::move(options)), m_clock(clock), m_sessions(m_options.Limits)
{
    m_pool.setMaxThreadCount(std::max(1, m_options.Workers));
    // Ended sessions close their connections without waiting for a request.
    m_sweep.setInterval(60000);
    connect(&m_sweep, &QTimer::timeout, this, [this] { m_sessions.Sweep(m_clock.now()); });
    m_sweep.start();
}

WebServer::~WebServer()
{
    m_pool.waitForDone();
}

QByteArray WebServer::Cookie(const QByteArray &token, int seconds) const
{
    QByteArray c = QByteArray(kCookieName) + '=' + token + "; Path=/; HttpOnly; SameSite=Strict; Max-Age=" +
                   QByteArray::number(seconds);
    if (m_options.SecureCookie)
        c += "; Secure";
    return c;
}

void WebServer::Send(QPointer<QTcpSocket> socket, const Reply &reply, const QList<QByteArray> &extraHeaders)
{
    if (!socket)
        return;
    QByteArray head = "HTTP/1.1 " + StatusLine(reply.Status) + "\r\n";
    if (reply.Type == "redirect") {
        head += "Location: " + reply.FileName.toUtf8() + "\r\nContent-Type: text/html; charset=utf-8\r\n";
    } else {
        head += "Content-Type: " + reply.Type + "\r\n";
        if (!reply.FileName.isEmpty())
            head += "Content-Disposition: attachment; filename=\"" + reply.FileName.toLatin1() + "\"\r\n";
    }
    for (const QByteArray &h : CommonHeaders() + extraHeaders)
        head += h + "\r\n";
    head += "Content-Length: " + QByteArray::number(reply.Body.size()) + "\r\n\r\n";
    socket->write(head + reply.Body);
}

Reply WebServer::LoginForm(const QString &note, int status) const
{
    Reply r;
    r.Status = status;
    QString body;
    if (!note.isEmpty())
        body += QStringLiteral("<p class=\"error\">%1</p>").arg(Esc(note));
    body += QStringLiteral("<form class=\"login\" method=\"post\" action=\"/login\">"
                           "<label>Пользователь архива <input name=\"user\" autocomplete=\"username\" required></label>"
                           "<label>Пароль <input name=\"password\" type=\"password\" autocomplete=\"current-password\" "
                           "required></label><button type=\"submit\">Войти</button></form>");
    r.Body = Page(QStringLiteral("Вход в архив дороги"), {}, body);
    return r;
}

void WebServer::Login(const QHttpServerRequest &request, QPointer<QTcpSocket> socket)
{
    QHash<QByteArray, QByteArray> fields = FormFields(request.body());
    const QString user = QString::fromUtf8(fields.value("user")).trimmed();
    QByteArray password = fields.take("password");
    const QString address = ClientAddress(request);
    const QDateTime now = m_clock.now();
    if (const qint64 wait = m_sessions.WaitBeforeLogin(user, address, now); wait > 0) {
        password.fill('\0');
        Send(socket, LoginForm(QStringLiteral("Слишком много неудачных попыток входа: повторите через %1 с.").arg(wait), 429));
        return;
    }
    if (user.isEmpty() || password.isEmpty()) {
        Send(socket, LoginForm(QStringLiteral("Введите имя и пароль."), 400));
        return;
    }
    // Connecting takes the server's time to check the password: not on the event loop.
    QtConcurrent::run(&m_pool, [this, user, password = std::move(password)]() mutable {
        Problem fault;
        std::unique_ptr<db::ArchiveReader> reader = db::ArchiveReader::Open(m_options.Archive, user, password, &fault);
        return std::make_pair(std::shared_ptr<db::ArchiveReader>(std::move(reader)), fault);
    }).then(this, [this, socket, user, address](std::pair<std::shared_ptr<db::ArchiveReader>, Problem> got) {
        const QDateTime answered = m_clock.now();
        if (!got.first) {
            const bool refused = got.second && (got.second->Why == Cause::WrongPassword ||
                                                got.second->Why == Cause::NoPassword);
            // The wait before the next try counts from when this one is answered.
            m_sessions.LoginFailed(user, address, answered.addMSecs(m_options.FailedLoginDelayMs));
            const Reply reply = refused ? LoginForm(QStringLiteral("Неверное имя пользователя или пароль."), 401)
                                        : LoginForm(QStringLiteral("Архив недоступен: ") + Describe(got.second), 503);
            // A failed try is answered late: guessing costs time.
            QTimer::singleShot(m_options.FailedLoginDelayMs, this, [this, socket, reply] { Send(socket, reply); });
            return;
        }
        m_sessions.LoginSucceeded(user);
        const QByteArray token = m_sessions.Start(user, std::move(got.first), answered);
        Send(socket, Redirect(QStringLiteral("/")), {"Set-Cookie: " + Cookie(token, m_sessions.IdleSeconds())});
    });
}

bool WebServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *tcp)
{
    const QPointer<QTcpSocket> socket(tcp);
    const QString path = request.url().path();
    const bool get = request.method() == QHttpServerRequest::Method::Get ||
                     request.method() == QHttpServerRequest::Method::Head;
    const bool post = request.method() == QHttpServerRequest::Method::Post;
    if (!get && !post) {
        Send(socket, ErrorPage(405, QStringLiteral("Нельзя"), QStringLiteral("Архив только читается."), {}));
        return true;
    }
    if (path == u"/style.css" && get) {
        Reply css;
        css.Type = "text/css; charset=utf-8";
        css.Body = StyleSheet();
        Send(socket, css);
        return true;
    }
    if (path == u"/login") {
        if (post)
            Login(request, socket);
        else
            Send(socket, LoginForm({}));
        return true;
    }
    const QByteArray token = SessionToken(request);
    if (path == u"/logout" && post) {
        m_sessions.End(token);
        Send(socket, Redirect(QStringLiteral("/login")), {"Set-Cookie: " + Cookie("", 0)});
        return true;
    }
    using Handler = Reply (*)(const PageContext &);
    Handler handler = nullptr;
    if (get && path == u"/")
        handler = RoadPage;
    else if (get && path == u"/division")
        handler = DivisionPage;
    else if (get && path == u"/act")
        handler = ActPage;
    else if (get && path == u"/act.pdf")
        handler = ActPdfDownload;
    else if (get && path == u"/csv")
        handler = CsvDownload;
    const bool chart = get && path == u"/chart.svg";
    if (!handler && !chart) {
        Send(socket, ErrorPage(404, QStringLiteral("Нет такой страницы"), QStringLiteral("Нет такой страницы."), {}));
        return true;
    }
    const std::shared_ptr<WebSession> session = m_sessions.Find(token, m_clock.now());
    if (!session) {
        // No cookie, a forged or an ended one: the log-in, and the cookie dropped.
        Send(socket, Redirect(QStringLiteral("/login")),
             token.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{"Set-Cookie: " + Cookie("", 0)});
        return true;
    }
    const QUrlQuery query(request.url());
    const Day today = DayFromDate(m_clock.now().date());
    const int soon = m_options.SoonDays;
    // The page engine paints with Qt Gui's fonts: on the event loop's thread.
    if (handler == ActPdfDownload) {
        const std::lock_guard hold(session->Busy);
        Send(socket, handler(PageContext{*session->Reader, session->User, today, soon, query}));
        return true;
    }
    const QString address = request.url().toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded);
    // A page of many records is made once for what the archive holds now.
    // Everyone of the same stamp (the same rows visible, the archive as it
    // was) gets the same page, with their own name in it.
    const auto keyOf = [address, today, soon](db::ArchiveReader &reader) {
        db::Table stamp;
        if (reader.Select("SELECT kv_reader_stamp()", {}, &stamp) || stamp.Rows.empty())
            return QString();
        return QStringList{address, QString::number(today, 'f', 0), QString::number(soon),
                           stamp.Rows[0][0].value_or(QString())}
            .join(u'\n');
    };
    if (chart) {
        // Its numbers read on a worker, the picture drawn here.
        QtConcurrent::run(&m_pool, [this, session, today, soon, query, keyOf] {
            const std::lock_guard hold(session->Busy);
            const QString key = keyOf(*session->Reader);
            if (std::optional<Reply> kept = key.isEmpty() ? std::nullopt : Cached(key))
                return std::make_pair(ChartOrPage{std::nullopt, *kept}, QString());
            return std::make_pair(ChartOfAddress(PageContext{*session->Reader, session->User, today, soon, query}), key);
        }).then(this, [this, socket](const std::pair<ChartOrPage, QString> &got) {
            if (!got.first.Chart) {
                Send(socket, got.first.Page);
                return;
            }
            const Reply picture = ChartImage(*got.first.Chart);
            if (!got.second.isEmpty())
                Keep(got.second, picture);
            Send(socket, picture);
        });
        return true;
    }
    QtConcurrent::run(&m_pool, [this, session, handler, today, soon, query, keyOf] {
        const std::lock_guard hold(session->Busy);
        const QString key = handler == RoadPage || handler == DivisionPage ? keyOf(*session->Reader) : QString();
        if (key.isEmpty())
            return handler(PageContext{*session->Reader, session->User, today, soon, query});
        std::optional<Reply> reply = Cached(key);
        if (!reply) {
            reply = handler(PageContext{*session->Reader, kUserMark, today, soon, query});
            if (reply->Status == 200)
                Keep(key, *reply);
        }
        reply->Body = WithUser(reply->Body, session->User);
        return *reply;
    }).then(this, [this, socket](const Reply &reply) { Send(socket, reply); });
    return true;
}

std::optional<Reply> WebServer::Cached(const QString &key)
{
    const std::lock_guard hold(m_cacheLock);
    const auto it = m_cache.constFind(key);
    return it == m_cache.cend() ? std::nullopt : std::optional<Reply>(*it);
}

void WebServer::Keep(const QString &key, const Reply &reply)
{
    // Bounded: a full cache starts again (the stamps of old pages are stale anyway).
    constexpr qsizetype kPages = 500;
    const std::lock_guard hold(m_cacheLock);
    if (m_cache.size() >= kPages)
        m_cache.clear();
    m_cache.insert(key, reply);
}

void WebServer::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    Send(socket, ErrorPage(404, QStringLiteral("Нет такой страницы"), QStringLiteral("Нет такой страницы."), {}));
}

} // namespace kv::web
