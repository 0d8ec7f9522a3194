// The user's timer syncs the acts folder into the road's archive by itself:
// the sync service is run as its unit file says (its ExecStart line as
// written, the unit's settings file and conditions read as systemd reads
// them) against a private PostgreSQL server, and the window's status bar shows what the sync left: its time,
// or its failure in words. Without the settings file nothing runs and
// nothing is shown.
#include "testenv.h"
#include "pgserver.h"
#include "roadfolders.h"

#include "app/Osnovn_Unit.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>

#include <optional>

using namespace kv;

namespace {

const QString kUnitFolder = QStringLiteral(KV_SOURCE_DIR "/packaging/systemd/");

// A unit's lines of one key, in order.
QStringList UnitValues(const QString &unit, const QString &key)
{
    QFile f(kUnitFolder + unit);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList values;
    for (const QString &line : QString::fromUtf8(f.readAll()).split(u'\n'))
        if (line.startsWith(key + u'='))
            values << line.mid(key.size() + 1);
    return values;
}

QString ConfigHome()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME");
}

// %E as a user unit gives it.
QString Specifiers(QString text)
{
    return text.replace(QStringLiteral("%E"), ConfigHome());
}

// An environment file as systemd reads it: KEY=VALUE lines, # comments.
QMap<QString, QString> EnvironmentFile(const QString &path)
{
    QMap<QString, QString> env;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return env;
    for (const QString &line : QString::fromUtf8(f.readAll()).split(u'\n')) {
        const qsizetype eq = line.indexOf(u'=');
        if (line.startsWith(u'#') || eq < 0)
            continue;
        env.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return env;
}

// Runs karvelon-sync.service as the user's systemd would: its conditions,
// its environment file and its ExecStart line as written (never through the
// user's own manager, whose %E is the real home's). Whether it succeeded as
// the unit counts success; none when it did not run (a condition failed).
// The installed tool's path is the build's.
std::optional<bool> RunSyncService()
{
    const QString service = QStringLiteral("karvelon-sync.service");
    for (const QString &condition : UnitValues(service, QStringLiteral("ConditionPathExists")))
        if (!QFileInfo::exists(Specifiers(condition)))
            return std::nullopt;
    const QString exec = UnitValues(service, QStringLiteral("ExecStart")).value(0);
    // The ExecStart line as systemd splits it: words at blanks, ${NAME} one
    // word whatever it holds.
    const QMap<QString, QString> env =
        EnvironmentFile(Specifiers(UnitValues(service, QStringLiteral("EnvironmentFile")).value(0)));
    QStringList words = exec.split(u' ', Qt::SkipEmptyParts);
    static const QRegularExpression variable(QStringLiteral("\\$\\{([A-Z_]+)\\}"));
    for (QString &w : words) {
        QRegularExpressionMatch m;
        while ((m = variable.match(w)).hasMatch())
            w.replace(m.capturedStart(), m.capturedLength(), env.value(m.captured(1)));
    }
    if (words.isEmpty() || words.front() != u"/usr/bin/karvelon-tool")
        return std::nullopt;
    QProcess p;
    p.start(QStringLiteral(KV_TOOL_PATH), words.mid(1));
    p.waitForFinished(120000);
    const QStringList success = QStringList{QStringLiteral("0")} +
                                UnitValues(service, QStringLiteral("SuccessExitStatus")).join(u' ').split(u' ');
    return p.exitStatus() == QProcess::NormalExit && success.contains(QString::number(p.exitCode()));
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QString ArchiveLine(const TAForm1 &w)
{
    const auto *label = w.findChild<QLabel *>(QStringLiteral("StatusArchive"));
    return label && !label->isHidden() ? label->text() : QString();
}

} // namespace

class TestArchiveSync : public QObject {
    Q_OBJECT

    kvtest::PgServer m_pg;
    QString m_acts;
    QString m_settings;

    void Settings(const QString &service)
    {
        WriteFile(m_settings, (QStringLiteral("# the road's archive\nKARVELON_ACTS=%1\nKARVELON_DIVISION=ПЧ-5 Мга\n"
                                              "KARVELON_SERVICE=%2\n")
                                   .arg(m_acts, service))
                                  .toUtf8());
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_pg.Start(&error), qPrintable(error));
        QVERIFY2(m_pg.CreateDatabase(QStringLiteral("road"), &error), qPrintable(error));
        // As a user keeps it: the server in libpq's service file, the
        // password in ~/.pgpass, neither in our settings.
        const QString home = QDir::homePath();
        WriteFile(home + QStringLiteral("/.pg_service.conf"),
                  QStringLiteral("[road]\nhost=%1\ndbname=road\nuser=%2\n").arg(m_pg.Folder(), kvtest::PgServer::User()).toUtf8());
        QVERIFY(kvtest::PgServer::WritePassFile(home + QStringLiteral("/.pgpass"), m_pg.Password()));
        qunsetenv("PGPASSFILE");
        m_acts = home + QStringLiteral("/Documents/Акты ПЧ-5");
        kvtest::WriteAct(m_acts + QStringLiteral("/ПД-1 01.03.2012.cod"), QStringLiteral("01.03.2012"), {});
        m_settings = ConfigHome() + QStringLiteral("/karvelon/archive.conf");
    }

    // The timer: at log-in and every quarter of an hour, the service it starts.
    void timerStartsTheService()
    {
        QCOMPARE(UnitValues(QStringLiteral("karvelon-sync.timer"), QStringLiteral("OnUnitActiveSec")), QStringList{QStringLiteral("15min")});
        QVERIFY(!UnitValues(QStringLiteral("karvelon-sync.timer"), QStringLiteral("OnStartupSec")).isEmpty());
        QCOMPARE(UnitValues(QStringLiteral("karvelon-sync.timer"), QStringLiteral("WantedBy")), QStringList{QStringLiteral("timers.target")});
    }

    // No settings file: the service does not run, the status bar shows nothing.
    void nothingWithoutSettings()
    {
        QFile::remove(m_settings);
        QVERIFY(!RunSyncService().has_value());
        TAForm1 w;
        QCOMPARE(ArchiveLine(w), QString());
        // No sync reached the archive: it has no schema yet.
        QString out;
        QVERIFY(!m_pg.Psql(QStringLiteral("road"), QStringLiteral("SELECT 1 FROM kv_sync"), &out));
    }

    // A sync done: its time in the status bar, which follows the state as it changes.
    void syncDoneAndShown()
    {
        TAForm1 w;
        Settings(QStringLiteral("road"));
        QTRY_COMPARE_WITH_TIMEOUT(ArchiveLine(w), QStringLiteral("Архив дороги: ещё не передано"), 10000);
        const QTime before = QTime::currentTime().addSecs(-60);
        QCOMPARE(RunSyncService(), std::optional<bool>(true));
        QString out;
        QVERIFY(m_pg.Psql(QStringLiteral("road"), QStringLiteral("SELECT division || ' ' || outcome FROM kv_sync"), &out));
        QCOMPARE(out, QStringLiteral("ПЧ-5 Мга успешно"));
        const QRegularExpression done(QStringLiteral("^Архив дороги: передано в (\\d\\d:\\d\\d)$"));
        QTRY_VERIFY_WITH_TIMEOUT(done.match(ArchiveLine(w)).hasMatch(), 10000);
        const QTime at = QTime::fromString(done.match(ArchiveLine(w)).captured(1), QStringLiteral("hh:mm"));
        QVERIFY(at >= QTime(before.hour(), before.minute()) || before.hour() == 23);
    }

    // A sync that fails: the failure in words, in a window started afterwards too.
    void syncFailedAndShown()
    {
        Settings(QStringLiteral("no-such-service"));
        QCOMPARE(RunSyncService(), std::optional<bool>(false));
        TAForm1 w;
        const QString line = ArchiveLine(w);
        QVERIFY2(line.startsWith(QStringLiteral("Архив дороги: не передано (")), qPrintable(line));
        QVERIFY2(line.section(QStringLiteral("): "), 1).size() > 10, qPrintable(line));
        // Settings taken away: nothing shown any more.
        QFile::remove(m_settings);
        QTRY_COMPARE_WITH_TIMEOUT(ArchiveLine(w), QString(), 10000);
    }
};

KV_TEST_MAIN(TestArchiveSync, QApplication)
#include "tst_archivesync.moc"
