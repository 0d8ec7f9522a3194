// The program's command line and its one copy per user.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <optional>

#include <climits>

class QSocketNotifier;

namespace kv {

// What the command line asks for. --help and --version are answered before
// any window system is touched, so they work without a display.
struct StartRequest {
    QString ActPath;      // the act to open (absolute), or empty
    std::optional<int> ExitCode; // set: answered already (help, version, a wrong option or path)
};
StartRequest ReadCommandLine(int argc, char **argv);

// The per-user channel through which a second start hands its act to the
// copy that runs: a local socket beside the single-instance lock, in the
// user's runtime folder (only the user may open it).
QString InstanceSocketPath();

// A hand-over is one message: one line of UTF-8, the act's absolute path or
// nothing (only come forward), ended by a line break and by the end of what
// the second start writes. Nothing longer than a path the system allows is read.
inline constexpr qsizetype kLongestHandOver = PATH_MAX;

enum class HandOverOutcome : std::uint8_t {
    Taken,    // the running copy has it (and opens it when it is free)
    Busy,     // its queue is full: it is busy with acts handed over before
    Refused,  // it took the message for no path of an act
    NoAnswer, // no copy answered in time
};

// Second start: gives the running copy the act (or only asks it to come forward).
HandOverOutcome HandToRunningCopy(const QString &actPath);

// The running copy's end of the channel. It serves a few connections at a
// time, each for a couple of seconds at most; the paths handed over wait in a
// short queue, each once, until the window takes them.
class InstanceServer : public QObject {
    Q_OBJECT
public:
    explicit InstanceServer(QObject *parent = nullptr);
    ~InstanceServer() override;
    bool listen();

    // The requests that wait, oldest first (an empty path: only come
    // forward); the queue is empty afterwards.
    QStringList takeRequests();

signals:
    // A request joined the queue.
    void requested();

private:
    class Connection;
    void acceptWaiting();
    void readFrom(Connection *connection);
    void drop(Connection *connection);
    QByteArray take(const QByteArray &message);
    void closeListener();

    int m_listener = -1;
    QSocketNotifier *m_accepting = nullptr;
    // Out of descriptors (or the socket lost): accepting waits a moment and
    // tries again, instead of spinning or giving up.
    QTimer m_pause;
    QList<Connection *> m_connections;
    QStringList m_queue;
    // The socket this server made, so that it removes only its own.
    quint64 m_device = 0;
    quint64 m_inode = 0;
};

} // namespace kv
