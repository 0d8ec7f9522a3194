#include "app/instance.h"

#include "model/version.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QThread>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kv {

namespace {

void Say(std::FILE *to, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fflush(to);
}

QString HelpText()
{
    return QStringLiteral("Использование: karvelon [ФАЙЛ.cod]\n"
                          "Акты комиссионного осмотра пути: ввод, выгрузка в Word, печать, диспетчер.\n"
                          "\n"
                          "  ФАЙЛ.cod       открыть этот акт (в уже запущенной программе, если она есть)\n"
                          "  -h, --help     показать эту справку и выйти\n"
                          "  -v, --version  показать версию и выйти\n");
}

// How long a second start waits for an answer at each step, and for a copy
// that is starting still.
constexpr int kAnswerWait = 3000;
constexpr int kStartingWait = 15000;

// The running copy serves this many connections at once; more are closed at
// once (the second start tries again), and one that has not sent its message
// within the time is closed too, so idle connections cannot use up the
// program's descriptors.
constexpr int kAtOnce = 4;
constexpr int kSendingTime = 2000;
// Acts handed over while the window is busy with earlier ones (a question,
// a notice) wait here, each path once.
constexpr qsizetype kQueueLength = 8;
// Accepting again after the system had no descriptor (or socket) to give.
constexpr int kPause = 500;

// Why a path cannot be handed over or opened at all, or nothing. A path is
// one line of the message, and no longer than the system allows.
QString WhyNoPath(const QString &path)
{
    if (path.contains(u'\n'))
        return QStringLiteral("путь к файлу содержит перевод строки, а такие пути программа не принимает");
    if (path.contains(u'\r'))
        return QStringLiteral("путь к файлу содержит возврат каретки, а такие пути программа не принимает");
    if (path.contains(QChar(0)))
        return QStringLiteral("путь к файлу содержит нулевой символ, а таких путей в системе не бывает");
    if (path.toUtf8().size() >= kLongestHandOver)
        return QStringLiteral("путь к файлу длиннее %1 байт, а таких путей система не допускает")
            .arg(kLongestHandOver - 1);
    return {};
}

} // namespace

StartRequest ReadCommandLine(int argc, char **argv)
{
    StartRequest r;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (!optionsEnd && arg == u"--") {
            optionsEnd = true;
            continue;
        }
        if (!optionsEnd && (arg == u"-h" || arg == u"--help")) {
            Say(stdout, HelpText());
            r.ExitCode = 0;
            return r;
        }
        if (!optionsEnd && (arg == u"-v" || arg == u"--version")) {
            Say(stdout, ProgramTitle() + QLatin1Char('\n'));
            r.ExitCode = 0;
            return r;
        }
        // Qt's own options (-platform, -style...) were taken by the application already;
        // here only what is left, read before it exists: those and their values pass.
        if (!optionsEnd && arg.startsWith(QLatin1Char('-'))) {
            if (arg == u"-platform" || arg == u"-style" || arg == u"-display" || arg == u"-qwindowgeometry" ||
                arg == u"-qwindowtitle" || arg == u"-qwindowicon" || arg == u"-platformtheme" ||
                arg == u"-plugin" || arg == u"-stylesheet" || arg == u"-session") {
                ++i;
                continue;
            }
            if (arg == u"-reverse" || arg == u"-widgetcount" || arg == u"-nograb" || arg == u"-dograb" ||
                arg == u"-sync")
                continue;
            Say(stderr, QStringLiteral("karvelon: неизвестный параметр «%1»\n").arg(arg) + HelpText());
            r.ExitCode = 2;
            return r;
        }
        if (!r.ActPath.isEmpty()) {
            Say(stderr, QStringLiteral("karvelon: открывается один акт за раз\n") + HelpText());
            r.ExitCode = 2;
            return r;
        }
        // A file manager may pass a file:// address instead of a path.
        QString path = arg;
        if (path.startsWith(u"file://"))
            path = QUrl(path).toLocalFile();
        // One line on stderr, never the path itself: it may be lines or megabytes.
        QString why = WhyNoPath(path);
        if (why.isEmpty()) {
            r.ActPath = QFileInfo(path).absoluteFilePath();
            why = WhyNoPath(r.ActPath);
        }
        if (!why.isEmpty()) {
            Say(stderr, QStringLiteral("karvelon: ") + why + u'\n');
            r.ExitCode = 2;
            return r;
        }
    }
    return r;
}

QString InstanceSocketPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir + QStringLiteral("/karvelon-44273cyw9161zs370z100.socket");
}

HandOverOutcome HandToRunningCopy(const QString &actPath)
{
    const QByteArray message = actPath.toUtf8() + '\n';
    QElapsedTimer waited;
    waited.start();
    // The running copy may be starting still (its lock is taken before its
    // window is built and it listens), or serving others: a connection closed
    // without an answer did not hand the act over, and is tried again.
    for (;; QThread::msleep(100)) {
        if (waited.elapsed() > kStartingWait)
            return HandOverOutcome::NoAnswer;
        QLocalSocket socket;
        socket.connectToServer(InstanceSocketPath());
        if (!socket.waitForConnected(kAnswerWait))
            continue;
        socket.write(message);
        while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(kAnswerWait)) {
        }
        if (socket.bytesToWrite() > 0)
            continue;
        // The end of the message: the running copy reads up to it.
        ::shutdown(int(socket.socketDescriptor()), SHUT_WR);
        // It answers once it has the request, not once the act is open (its
        // close question may wait for the user).
        QByteArray answer;
        while (!answer.contains('\n') && socket.waitForReadyRead(kAnswerWait))
            answer += socket.readAll();
        answer += socket.readAll();
        if (answer == "ok\n")
            return HandOverOutcome::Taken;
        if (answer == "busy\n")
            return HandOverOutcome::Busy;
        if (answer == "refused\n")
            return HandOverOutcome::Refused;
    }
}

class InstanceServer::Connection : public QObject {
public:
    Connection(int fd, QObject *parent) : QObject(parent), m_fd(fd), m_reading(fd, QSocketNotifier::Read)
    {
        m_deadline.setSingleShot(true);
        m_deadline.start(kSendingTime);
    }
    ~Connection() override { finish(); }
    int fd() const { return m_fd; }
    QSocketNotifier &reading() { return m_reading; }
    QTimer &deadline() { return m_deadline; }
    QByteArray message;
    // The descriptor is given back at once; the object goes later, since a
    // signal of its own may be running.
    void finish()
    {
        m_reading.setEnabled(false);
        m_deadline.stop();
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
    QSocketNotifier m_reading;
    QTimer m_deadline;
};

InstanceServer::InstanceServer(QObject *parent) : QObject(parent)
{
    m_pause.setSingleShot(true);
    m_pause.setInterval(kPause);
    connect(&m_pause, &QTimer::timeout, this, [this] {
        if (m_listener < 0)
            listen();
        else
            m_accepting->setEnabled(true);
    });
}

InstanceServer::~InstanceServer()
{
    for (Connection *c : std::as_const(m_connections))
        c->finish();
    closeListener();
    // The socket goes with the program, unless another has taken its place.
    const QByteArray path = QFile::encodeName(InstanceSocketPath());
    struct stat st {};
    if (m_inode != 0 && ::lstat(path.constData(), &st) == 0 && quint64(st.st_dev) == m_device
        && quint64(st.st_ino) == m_inode)
        ::unlink(path.constData());
}

void InstanceServer::closeListener()
{
    if (m_accepting) {
        m_accepting->setEnabled(false);
        m_accepting->deleteLater();
        m_accepting = nullptr;
    }
    if (m_listener >= 0)
        ::close(m_listener);
    m_listener = -1;
}

bool InstanceServer::listen()
{
    // Only the holder of the single-instance lock gets here: a socket left by
    // a copy that crashed is stale, and is replaced.
    closeListener();
    const QString path = InstanceSocketPath();
    const QByteArray final = QFile::encodeName(path);
    // Made in a folder of the user's alone and renamed into place: nobody
    // else can reach it before it is the user's alone as well.
    QByteArray folder = QFile::encodeName(QFileInfo(path).path()) + "/.karvelon-XXXXXX";
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::size_t longest = std::size_t(qMax(folder.size() + 7, final.size()));
    if (longest >= sizeof address.sun_path || !::mkdtemp(folder.data())) {
        m_pause.start();
        return false;
    }
    const QByteArray made = folder + "/socket";
    std::memcpy(address.sun_path, made.constData(), std::size_t(made.size()) + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const bool listening = fd >= 0
        && ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
        && ::chmod(made.constData(), 0600) == 0 && ::listen(fd, 16) == 0
        && ::rename(made.constData(), final.constData()) == 0;
    ::unlink(made.constData());
    ::rmdir(folder.constData());
    struct stat st {};
    if (!listening || ::lstat(final.constData(), &st) != 0) {
        if (fd >= 0)
            ::close(fd);
        m_pause.start();
        return false;
    }
    m_device = quint64(st.st_dev);
    m_inode = quint64(st.st_ino);
    m_listener = fd;
    m_accepting = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_accepting, &QSocketNotifier::activated, this, &InstanceServer::acceptWaiting);
    return true;
}

void InstanceServer::acceptWaiting()
{
    // A burst is taken in bounded steps, so the window goes on painting.
    for (int i = 0; i < 64; ++i) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            switch (errno) {
            case EAGAIN:
                return;
            case EINTR:
            case ECONNABORTED:
            case EPROTO:
                continue;
            case EMFILE:
            case ENFILE:
            case ENOBUFS:
            case ENOMEM:
                // The connection waits in the backlog until a descriptor is free.
                m_accepting->setEnabled(false);
                m_pause.start();
                return;
            default:
                // The listening socket itself failed: another takes its place.
                closeListener();
                m_pause.start();
                return;
            }
        }
        if (m_connections.size() >= kAtOnce) {
            ::close(fd);
            continue;
        }
        auto *connection = new Connection(fd, this);
        m_connections << connection;
        connect(&connection->reading(), &QSocketNotifier::activated, this, [this, connection] { readFrom(connection); });
        connect(&connection->deadline(), &QTimer::timeout, this, [this, connection] { drop(connection); });
    }
}

void InstanceServer::readFrom(Connection *c)
{
    char buffer[4096];
    for (;;) {
        // One byte more than allowed tells a message too long: nothing further is read.
        const qsizetype room = kLongestHandOver + 1 - c->message.size();
        const ssize_t n = ::recv(c->fd(), buffer, std::size_t(qMin<qsizetype>(room, sizeof buffer)), 0);
        if (n > 0) {
            c->message.append(buffer, n);
            if (c->message.size() > kLongestHandOver) {
                drop(c);
                return;
            }
            continue;
        }
        if (n == 0) {
            // The whole message: answered, and the connection is done.
            const QByteArray answer = take(c->message);
            [[maybe_unused]] const ssize_t sent = ::send(c->fd(), answer.constData(), std::size_t(answer.size()), MSG_NOSIGNAL);
            drop(c);
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            drop(c);
        return;
    }
}

void InstanceServer::drop(Connection *c)
{
    if (!m_connections.removeOne(c))
        return;
    c->finish();
    c->deleteLater();
}

QByteArray InstanceServer::take(const QByteArray &message)
{
    // One line with its end: a message of several lines (or with a carriage
    // return, a NUL or bytes that are no UTF-8) names no act.
    if (!message.endsWith('\n') || message.count('\n') != 1 || message.contains('\r') || message.contains('\0'))
        return "refused\n";
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString path = utf8(message.first(message.size() - 1));
    if (utf8.hasError() || (!path.isEmpty() && !QDir::isAbsolutePath(path)))
        return "refused\n";
    if (!m_queue.contains(path)) {
        if (m_queue.size() >= kQueueLength)
            return "busy\n";
        m_queue << path;
        // Taken from the event loop, never inside this reading.
        QMetaObject::invokeMethod(this, &InstanceServer::requested, Qt::QueuedConnection);
    }
    return "ok\n";
}

QStringList InstanceServer::takeRequests() { return std::exchange(m_queue, {}); }

} // namespace kv
