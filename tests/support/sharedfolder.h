// One acts folder shared by two users of one group, as a division shares it:
// on this computer's disk, or on a network disk, which here is sshfs to a
// private sshd on the loopback address (its own keys, port and config in the
// test's home, started and stopped by the test). Each user mounts the folder
// with its own login, so the server judges every step by that user's rights,
// and each mount has the kernel's and sshfs's caches of a real network disk.
//
// The users karvelon-test1 and karvelon-test2 of the group karvelon-test are
// made by tools/setup-debian.sh; the test runs as root (as CI does), mounts
// the folder and runs the programs as those users. The test's home is opened
// for them (traversable, not listable) and the program they run is a copy in
// it, so a checkout of root's alone is no obstacle.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace kvtest {

// A program's place: the user it runs as (karvelon-test1 or 2) and the
// computer's name it runs under (a UTS namespace of its own).
struct Seat {
    int User = 1;
    QString Host;
};
inline const Seat kFirstSeat{1, QStringLiteral("kv-pc1")};
inline const Seat kSecondSeat{2, QStringLiteral("kv-pc2")};

inline QString TestUser(int n) { return QStringLiteral("karvelon-test%1").arg(n); }
inline const char *const kTestGroup = "karvelon-test";

class SharedFolder {
public:
    enum class Reach { Local, Sshfs };

    explicit SharedFolder(Reach reach) : m_reach(reach)
    {
        s_current = this;
        m_fault = setUp();
    }
    ~SharedFolder()
    {
        for (const QString &mount : std::as_const(m_mounts))
            QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-u"), QStringLiteral("-z"), mount});
        for (const std::unique_ptr<QProcess> &sshfs : m_sshfs)
            if (!sshfs->waitForFinished(5000)) {
                sshfs->kill();
                sshfs->waitForFinished();
            }
        if (m_sshd.state() != QProcess::NotRunning) {
            m_sshd.terminate();
            if (!m_sshd.waitForFinished(5000)) {
                m_sshd.kill();
                m_sshd.waitForFinished();
            }
        }
        QDir(m_root).removeRecursively();
        if (s_current == this)
            s_current = nullptr;
    }
    SharedFolder(const SharedFolder &) = delete;
    SharedFolder &operator=(const SharedFolder &) = delete;

    static SharedFolder *current() { return s_current; }
    // Empty when the folder is there; otherwise what is missing.
    QString fault() const { return m_fault; }
    Reach reach() const { return m_reach; }

    // The folder on the server's own disk, holding "Карвелон"; the tests write
    // and read their fixtures here.
    QString server() const { return m_root + QStringLiteral("/общая папка"); }
    QString acts() const { return server() + QStringLiteral("/Карвелон"); }
    // The same folder as the user sees it: that user's mount, or the folder itself.
    QString seenBy(int user) const { return m_reach == Reach::Sshfs ? mountOf(user) : server(); }
    // A path of the server's folder as the user sees it.
    QString asSeenBy(int user, const QString &path) const
    {
        return path.startsWith(server()) ? seenBy(user) + path.mid(server().size()) : path;
    }
    QString drive() const { return m_root + QStringLiteral("/bin/karvelon-drive"); }
    QString programsRoot() const { return m_root + QStringLiteral("/programs"); }

    // The acts folder emptied and made again as the group's: setgid, group
    // writable, owned by the first user.
    void clean()
    {
        QDir(acts()).removeRecursively();
        QDir().mkpath(acts());
        ownAsGroupFolder(acts(), 1);
    }

    static uid_t UidOf(int user)
    {
        const passwd *pw = ::getpwnam(TestUser(user).toLatin1().constData());
        return pw ? pw->pw_uid : uid_t(-1);
    }
    static gid_t GroupId()
    {
        const group *gr = ::getgrnam(kTestGroup);
        return gr ? gr->gr_gid : gid_t(-1);
    }
    // A file or folder of the server's disk given to the user and the group.
    static void GiveTo(const QString &path, int user)
    {
        if (::lchown(QFile::encodeName(path).constData(), UidOf(user), GroupId()) != 0)
            qWarning("chown %s: %s", qPrintable(path), strerror(errno));
    }

private:
    QString mountOf(int user) const { return m_root + QStringLiteral("/сеть/%1").arg(user); }

    static void ownAsGroupFolder(const QString &path, int user)
    {
        GiveTo(path, user);
        ::chmod(QFile::encodeName(path).constData(), 02775);
    }

    // In the child: ended when the test ends, even by a crash or QtTest's
    // time limit, so that no server or mount outlives it.
    static void EndWithTheTest() { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }

    // A port of the loopback address that nothing listens on now.
    static int FreePort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        int port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0
            && ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &size) == 0)
            port = ntohs(a.sin_port);
        ::close(fd);
        return port;
    }

    static QString Run(const QString &program, const QStringList &args)
    {
        QProcess p;
        p.start(program, args);
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return program + u' ' + args.join(u' ') + QStringLiteral(": ")
                + QString::fromLocal8Bit(p.readAllStandardError() + p.readAllStandardOutput()).trimmed()
                + p.errorString();
        return {};
    }

    QString setUp()
    {
        if (::geteuid() != 0)
            return QStringLiteral("the programs run as karvelon-test1 and karvelon-test2: run the test as root");
        if (UidOf(1) == uid_t(-1) || UidOf(2) == uid_t(-1) || GroupId() == gid_t(-1))
            return QStringLiteral("no users karvelon-test1, karvelon-test2 of the group karvelon-test: "
                                  "run tools/setup-debian.sh");
        // Below the test's home, which the users may pass through but not list.
        m_root = QDir::homePath() + QStringLiteral("/shared");
        QDir(m_root).removeRecursively();
        ::chmod(QFile::encodeName(QDir::homePath()).constData(), 0711);
        for (const char *sub : {"bin", "programs", "сеть/1", "сеть/2", "sshd"})
            QDir().mkpath(m_root + u'/' + QString::fromUtf8(sub));
        QDir().mkpath(acts());
        for (const QString &folder : {m_root, m_root + QStringLiteral("/bin"), m_root + QStringLiteral("/programs"),
                                      m_root + QStringLiteral("/сеть"), mountOf(1), mountOf(2), server()})
            ::chmod(QFile::encodeName(folder).constData(), 0755);
        ownAsGroupFolder(acts(), 1);
        if (!QFile::copy(QStringLiteral(KV_DRIVE_PATH), drive()))
            return QStringLiteral("cannot copy the program to ") + drive();
        QFile::setPermissions(drive(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                           | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        if (m_reach == Reach::Sshfs)
            return startNetwork();
        return {};
    }

    QString startNetwork()
    {
        // sshd reads the authorized keys as the user logging in; the private
        // keys stay root's (ssh-keygen makes them 0600).
        const QString dir = m_root + QStringLiteral("/sshd");
        ::chmod(QFile::encodeName(dir).constData(), 0711);
        for (const char *key : {"host", "client"})
            if (QString fault = Run(QStringLiteral("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-t"),
                                                                   QStringLiteral("ed25519"), QStringLiteral("-N"),
                                                                   QString(), QStringLiteral("-f"),
                                                                   dir + u'/' + QLatin1String(key)});
                !fault.isEmpty())
                return fault;
        QFile::copy(dir + QStringLiteral("/client.pub"), dir + QStringLiteral("/authorized_keys"));
        ::chmod(QFile::encodeName(dir + QStringLiteral("/authorized_keys")).constData(), 0644);
        // sshd insists on its privilege separation folder.
        QDir().mkpath(QStringLiteral("/run/sshd"));
        for (int attempt = 0; attempt < 5 && m_port == 0; ++attempt) {
            const int port = FreePort();
            QFile config(dir + QStringLiteral("/sshd_config"));
            if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return QStringLiteral("cannot write ") + config.fileName();
            config.write(QStringLiteral("Port %1\nListenAddress 127.0.0.1\nHostKey %2/host\nPidFile %2/sshd.pid\n"
                                        "AuthorizedKeysFile %2/authorized_keys\nStrictModes no\nUsePAM no\n"
                                        "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                                        "AllowUsers %3 %4\nSubsystem sftp internal-sftp\nForceCommand internal-sftp\n"
                                        "LogLevel ERROR\n")
                             .arg(port)
                             .arg(dir, TestUser(1), TestUser(2))
                             .toUtf8());
            config.close();
            m_sshd.setProcessChannelMode(QProcess::MergedChannels);
            m_sshd.setChildProcessModifier(EndWithTheTest);
            m_sshd.start(QStringLiteral("/usr/sbin/sshd"),
                         {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"), config.fileName()});
            if (!m_sshd.waitForStarted())
                return QStringLiteral("sshd does not start (tools/setup-debian.sh installs openssh-server): ")
                    + m_sshd.errorString();
            // Listening once the port takes connections; a port taken meanwhile ends it.
            for (int waited = 0; waited < 100 && m_sshd.state() == QProcess::Running && m_port == 0; ++waited) {
                const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                a.sin_port = htons(quint16(port));
                if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0)
                    m_port = port;
                ::close(fd);
                if (m_port == 0)
                    m_sshd.waitForFinished(100);
            }
            if (m_port == 0 && m_sshd.state() == QProcess::Running) {
                m_sshd.kill();
                m_sshd.waitForFinished();
            }
        }
        if (m_port == 0)
            return QStringLiteral("sshd does not listen: ") + QString::fromLocal8Bit(m_sshd.readAll());
        // ssh reads no configuration of root's own: only this one.
        QFile clientConfig(dir + QStringLiteral("/ssh_config"));
        if (!clientConfig.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write ") + clientConfig.fileName();
        clientConfig.write(QStringLiteral("Host *\n  Port %1\n  IdentityFile %2/client\n  IdentitiesOnly yes\n"
                                          "  StrictHostKeyChecking no\n  UserKnownHostsFile /dev/null\n"
                                          "  GlobalKnownHostsFile /dev/null\n  BatchMode yes\n  LogLevel ERROR\n")
                               .arg(m_port)
                               .arg(dir)
                               .toUtf8());
        clientConfig.close();
        for (int user : {1, 2}) {
            // Mounted by root for the user (allow_other), logged in as the user:
            // the server decides what the user may do. In the foreground, a
            // child of the test's: it ends when the test ends, however, and
            // auto_unmount takes its mount away then, even after a SIGKILL.
            auto *sshfs = new QProcess;
            m_sshfs.emplace_back(sshfs);
            sshfs->setProcessChannelMode(QProcess::MergedChannels);
            sshfs->setChildProcessModifier(EndWithTheTest);
            sshfs->start(QStringLiteral("sshfs"),
                         {QStringLiteral("-f"), QStringLiteral("-F"), clientConfig.fileName(), QStringLiteral("-o"),
                          QStringLiteral("allow_other,auto_unmount"), TestUser(user) + QStringLiteral("@127.0.0.1:") + server(),
                          mountOf(user)});
            if (!sshfs->waitForStarted())
                return QStringLiteral("sshfs does not start (tools/setup-debian.sh installs sshfs and fuse3): ")
                    + sshfs->errorString();
            m_mounts << mountOf(user);
            struct statfs fs {};
            for (int waited = 0; waited < 200; ++waited) {
                if (::statfs(QFile::encodeName(mountOf(user)).constData(), &fs) == 0 && fs.f_type == 0x65735546)
                    break;
                if (sshfs->waitForFinished(100))
                    return QStringLiteral("sshfs: ") + QString::fromLocal8Bit(sshfs->readAll())
                        + QStringLiteral("; sshd: ") + QString::fromLocal8Bit(m_sshd.readAll());
            }
            if (fs.f_type != 0x65735546)
                return mountOf(user) + QStringLiteral(" is no FUSE mount");
        }
        return {};
    }

    Reach m_reach;
    QString m_root;
    QString m_fault;
    QProcess m_sshd;
    std::vector<std::unique_ptr<QProcess>> m_sshfs;
    int m_port = 0;
    QStringList m_mounts;
    static inline SharedFolder *s_current = nullptr;
};

// The folder's reach as the test's ctest entry names it: KV_SHARED_REACH=sshfs
// for the network disk, the local disk otherwise.
inline SharedFolder::Reach ReachFromEnvironment()
{
    return qEnvironmentVariable("KV_SHARED_REACH") == u"sshfs" ? SharedFolder::Reach::Sshfs
                                                               : SharedFolder::Reach::Local;
}

} // namespace kvtest
