#include "app/instance.h"

#include "model/version.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QUrl>

#include <cstdio>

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

// The handing over is one line of UTF-8: the act's path, or nothing.
constexpr int kAnswerWait = 3000;
constexpr int kStartingWait = 15000;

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
        r.ActPath = QFileInfo(path).absoluteFilePath();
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

bool HandToRunningCopy(const QString &actPath)
{
    // The running copy may be starting still: its lock is taken before its
    // window is built and it listens.
    QLocalSocket socket;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        socket.connectToServer(InstanceSocketPath());
        if (socket.waitForConnected(kAnswerWait))
            break;
        if (waited.elapsed() > kStartingWait)
            return false;
        QThread::msleep(100);
    }
    socket.write(actPath.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(kAnswerWait))
        return false;
    // The running copy answers once it has the request, not once the act is open
    // (its close question may wait for the user).
    if (!socket.waitForReadyRead(kAnswerWait))
        return false;
    return socket.readAll().startsWith("ok");
}

InstanceServer::InstanceServer(QObject *parent) : QObject(parent), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine())
                    return;
                const QString path = QString::fromUtf8(socket->readLine()).chopped(1);
                socket->write("ok\n");
                socket->flush();
                socket->disconnectFromServer();
                Q_EMIT requested(path);
            });
        }
    });
}

bool InstanceServer::listen()
{
    // Only the holder of the single-instance lock gets here: a socket left by a
    // copy that crashed is stale.
    QLocalServer::removeServer(InstanceSocketPath());
    return m_server->listen(InstanceSocketPath());
}

} // namespace kv
