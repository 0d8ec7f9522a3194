// The archive partitioned over workers with postgres_fdw, as
// docs/archive-partitioned.sql lays it out, on three private servers: a
// coordinator (the users' ru_RU collation) and two workers. The tool,
// unchanged, syncs two divisions through the coordinator; each lands on its
// worker, and the reports from the coordinator are the folders'.
#include "testenv.h"
#include "files.h"
#include "pgserver.h"
#include "roadfolders.h"
#include "toolrunner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace kv;
using kvtest::ReadAll;
using kvtest::Run;
using kvtest::Tool;

class TestRoadArchiveLayout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(QFile::exists(QStringLiteral(KV_TOOL_PATH)));
        QString error, out;
        QVERIFY2(coordinator_.Start(&error, {QString::fromLatin1(kvtest::kUsersLocale), false}), qPrintable(error));
        QVERIFY2(worker1_.Start(&error), qPrintable(error));
        QVERIFY2(worker2_.Start(&error), qPrintable(error));
        // One client password file for the three, each server's line by its socket folder.
        QVERIFY(dir_.isValid());
        const QString passfile = dir_.path() + QStringLiteral("/pgpass");
        QFile pass(passfile);
        QVERIFY(pass.open(QIODevice::WriteOnly));
        for (const kvtest::PgServer *s : {&coordinator_, &worker1_, &worker2_})
            pass.write((s->Folder() + QStringLiteral(":*:*:") + kvtest::PgServer::User() + u':' + s->Password() + u'\n').toUtf8());
        pass.close();
        QVERIFY(QFile::setPermissions(passfile, QFile::ReadOwner | QFile::WriteOwner));
        qputenv("PGPASSFILE", QFile::encodeName(passfile));
        for (kvtest::PgServer *w : {&worker1_, &worker2_}) {
            QVERIFY2(w->CreateDatabase(QStringLiteral("acts"), &error), qPrintable(error));
            QVERIFY2(w->PsqlFile(QStringLiteral("acts"), QStringLiteral(KV_SOURCE_DIR "/src/database/schema.sql"), {}, &out),
                     qPrintable(out));
        }
        QVERIFY2(coordinator_.CreateDatabase(QStringLiteral("acts"), &error), qPrintable(error));
        QVERIFY2(coordinator_.PsqlFile(QStringLiteral("acts"), QStringLiteral(KV_SOURCE_DIR "/docs/archive-partitioned.sql"),
                                       {QStringLiteral("worker1_host=") + worker1_.Folder(),
                                        QStringLiteral("worker1_port=5432"), QStringLiteral("worker1_db=acts"),
                                        QStringLiteral("worker2_host=") + worker2_.Folder(),
                                        QStringLiteral("worker2_port=5432"), QStringLiteral("worker2_db=acts"),
                                        QStringLiteral("worker_user=karvelon"),
                                        QStringLiteral("worker1_password=") + worker1_.Password(),
                                        QStringLiteral("worker2_password=") + worker2_.Password()},
                                       &out),
                 qPrintable(out));
    }

    // Two divisions, one for each worker: synced through the coordinator,
    // each division's rows lie on its worker alone; the reports from the
    // coordinator are the folders' reports, exit status and messages
    // included; a second sync writes nothing, and an act archived into
    // "Отработанные" follows there.
    void divisionsOnTheirWorkers()
    {
        // Names the coordinator puts on the first worker and on the second.
        QString out;
        QStringList names;
        for (int remainder : {0, 1}) {
            QVERIFY(coordinator_.Psql(QStringLiteral("acts"),
                                      QStringLiteral("SELECT d FROM (SELECT 'ПЧ-' || n AS d FROM generate_series(1, 50) n) x "
                                                     "WHERE satisfies_hash_partition('kv_act'::regclass, 2, %1, d) LIMIT 1")
                                          .arg(remainder),
                                      &out));
            names << out;
        }
        QCOMPARE(names.size(), 2);
        QVERIFY(names[0] != names[1]);
        const QString url = coordinator_.Url(QStringLiteral("acts"));
        for (int i = 0; i < 2; ++i) {
            const QString acts = dir_.path() + u'/' + names[i];
            kvtest::RandomFolder(acts, quint32(70 + i));
            const Run run = Tool({QStringLiteral("sync"), QStringLiteral("--acts"), acts, QStringLiteral("--division"),
                                  names[i], QStringLiteral("--db"), url});
            QVERIFY2(run.exitCode == 0 || run.exitCode == 1, qPrintable(run.err));
            QVERIFY2(run.lines.contains(QStringLiteral("Без изменений: 0")), qPrintable(run.lines.join(u'\n')));
        }
        // Each worker holds its division's acts and records, and only them.
        const kvtest::PgServer *workers[] = {&worker1_, &worker2_};
        for (int i = 0; i < 2; ++i) {
            QVERIFY(workers[i]->Psql(QStringLiteral("acts"),
                                     QStringLiteral("SELECT string_agg(DISTINCT division, ',') || '|' || "
                                                    "(SELECT count(DISTINCT division) FROM kv_defect) FROM kv_act"),
                                     &out));
            QCOMPARE(out, names[i] + QStringLiteral("|1"));
        }

        for (const QString &division : names) {
            const QString acts = dir_.path() + u'/' + division;
            for (const QString &kind : {QStringLiteral("overdue"), QStringLiteral("late"), QStringLiteral("analysis"),
                                       QStringLiteral("repeats")}) {
                const Run archive = report(kind, {QStringLiteral("--db"), url, QStringLiteral("--division"), division});
                const Run folder = report(kind, {QStringLiteral("--acts"), acts});
                QVERIFY2(archive.exitCode == folder.exitCode, qPrintable(kind + u'\n' + archive.err + folder.err));
                QCOMPARE(archive.err, folder.err);
                QCOMPARE(archive.lines.filter(QStringLiteral("csv:")), folder.lines.filter(QStringLiteral("csv:")));
            }
        }

        // Unchanged, then one act archived.
        const QString acts = dir_.path() + u'/' + names[0];
        const QStringList sync{QStringLiteral("sync"), QStringLiteral("--acts"), acts, QStringLiteral("--division"),
                               names[0], QStringLiteral("--db"), url};
        Run run = Tool(sync);
        QVERIFY2(run.lines.contains(QStringLiteral("Добавлено актов: 0")) && run.lines.contains(QStringLiteral("Заменено: 0")),
                 qPrintable(run.lines.join(u'\n') + run.err));
        const QStringList top = QDir(acts).entryList({QStringLiteral("*.cod")}, QDir::Files, QDir::Name);
        QVERIFY(!top.isEmpty());
        QDir().mkpath(acts + QStringLiteral("/Отработанные"));
        QVERIFY(QFile::rename(acts + u'/' + top.front(), acts + QStringLiteral("/Отработанные/") + top.front()));
        run = Tool(sync);
        QVERIFY2(run.lines.contains(QStringLiteral("Перенесено: 1")) && run.lines.contains(QStringLiteral("Добавлено актов: 0")),
                 qPrintable(run.lines.join(u'\n') + run.err));
        const Run archive = report(QStringLiteral("repeats"), {QStringLiteral("--db"), url, QStringLiteral("--division"), names[0]});
        const Run folder = report(QStringLiteral("repeats"), {QStringLiteral("--acts"), acts});
        QCOMPARE(archive.lines.filter(QStringLiteral("csv:")), folder.lines.filter(QStringLiteral("csv:")));
        // The coordinator logs the syncs and answers the road's questions.
        QVERIFY(coordinator_.Psql(QStringLiteral("acts"),
                                  QStringLiteral("SELECT count(*) FROM kv_division_sync WHERE last_finished_ok"), &out));
        QCOMPARE(out, QStringLiteral("2"));
    }

    void cleanupTestCase()
    {
        coordinator_.Stop();
        worker1_.Stop();
        worker2_.Stop();
    }

private:
    // A report as CSV: its rows as lines prefixed "csv:", after what the tool printed.
    Run report(const QString &kind, const QStringList &source)
    {
        const QString out = dir_.path() + QStringLiteral("/отчёт.csv");
        Run r = Tool(QStringList{QStringLiteral("report"), kind} + source +
                     QStringList{QStringLiteral("--today"), kvtest::kToday, QStringLiteral("-o"), out});
        for (const QString &line : QString::fromUtf8(ReadAll(out)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            r.lines << QStringLiteral("csv:") + line;
        QFile::remove(out);
        return r;
    }

    kvtest::PgServer coordinator_, worker1_, worker2_;
    QTemporaryDir dir_;
};

KV_TEST_MAIN(TestRoadArchiveLayout, QCoreApplication)
#include "tst_roadarchive_layout.moc"
