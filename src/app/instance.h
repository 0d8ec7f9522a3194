// The program's command line and its one copy per user.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QLocalServer;

namespace kv {

// What the command line asks for. --help and --version are answered before
// any window system is touched, so they work without a display.
struct StartRequest {
    QString ActPath;      // the act to open (absolute), or empty
    std::optional<int> ExitCode; // set: answered already (help, version, a wrong option)
};
StartRequest ReadCommandLine(int argc, char **argv);

// The per-user channel through which a second start hands its act to the
// copy that runs: a local socket beside the single-instance lock, in the
// user's runtime folder (only the user may open it).
QString InstanceSocketPath();

// Second start: gives the running copy the act (or only asks it to come
// forward). False when no copy answers.
bool HandToRunningCopy(const QString &actPath);

// The running copy's end of the channel.
class InstanceServer : public QObject {
    Q_OBJECT
public:
    explicit InstanceServer(QObject *parent = nullptr);
    bool listen();

signals:
    // A second start asked to be shown, with an act to open or an empty path.
    void requested(const QString &actPath);

private:
    QLocalServer *m_server;
};

} // namespace kv
