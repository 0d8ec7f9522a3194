// One copy of the program per user: the real program started as a process.
#include "testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QtTest>

#include <csignal>

namespace {

// Starts karvelon offscreen with the test's temporary home.
void Start(QProcess &p)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KV_APP_PATH), {});
}

QString LockFile()
{
    return qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/karvelon-44273cyw9161zs370z100.lock");
}

} // namespace

// The process id the lock file names, or nothing.
QByteArray LockHolder()
{
    QFile f(LockFile());
    return f.open(QIODevice::ReadOnly) ? f.readLine().trimmed() : QByteArray();
}

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void secondStartIsRefusedUntilTheFirstEnds()
    {
        QProcess first;
        Start(first);
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(LockFile()), 20000);

        // The second copy says so, asks the first to come forward and ends by
        // itself, with no window of its own; the first keeps running.
        QProcess second;
        Start(second);
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(second.readAllStandardError().contains("Программа уже запущена"));
        QCOMPARE(first.state(), QProcess::Running);

        // A copy that crashed leaves its lock behind; it never blocks the next start.
        ::kill(pid_t(first.processId()), SIGKILL);
        QVERIFY(first.waitForFinished());
        QVERIFY(QFileInfo::exists(LockFile()));
        QProcess third;
        Start(third);
        QVERIFY(third.waitForStarted());
        // Ready when the lock names it (the lock's first line is its holder's
        // process id): only then has the stale lock really been taken over.
        const QByteArray pid = QByteArray::number(third.processId());
        QTRY_VERIFY_WITH_TIMEOUT(LockHolder() == pid || third.state() != QProcess::Running, 20000);
        QCOMPARE(third.state(), QProcess::Running);
        QCOMPARE(LockHolder(), pid);
        QVERIFY(!third.readAllStandardError().contains("Программа уже запущена"));
        third.kill();
        third.waitForFinished();
    }
};

KV_TEST_MAIN(TestSingleInstance, QCoreApplication)
#include "tst_singleinstance.moc"
