// karvelon-web on a synced road, every figure a ratio measured in this run:
//
//   bench_web [divisions=10] [files=2000] [defects=50] [seconds=20]
//
// (10^6 records by default), on a private PostgreSQL server started as the
// tests start theirs, with the archive's access rules and a road role.
// - the road page (made anew: a sync is logged before each request, so
//   nothing kept serves it) against the one SQL query it shows, run by the
//   same role through libpq (medians of seven; target <= 2);
// - 50 readers at once on loopback, each logged in as a person of the road
//   and, after a first look at every page, reading a page every 0.5 to 1.5 s
//   (the road, each division, an act in turn) for `seconds`, against one
//   reader alone doing the same for three times as long: the 95th
//   percentiles of the request times (target <= 4). A page made for one reader serves all who see the same
//   rows, so the first looks are mostly made once.
#include "benchsupport.h"
#include "pgserver.h"

#include "database/reader.h"
#include "database/roadarchive.h"
#include "model/actfile.h"
#include "model/dates.h"
#include "web/pages.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

using namespace kv;

namespace {


double Percentile95(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(double(v.size()) * 0.95))];
}

// One HTTP exchange on a connection of its own; the status, and the cookie the server set.
struct Exchange {
    int Status = 0;
    QByteArray Cookie;
    QByteArray Body;
};

Exchange Http(quint16 port, const QByteArray &method, const QByteArray &path, const QByteArray &cookie,
              const QByteArray &body = {})
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    Exchange e;
    if (!s.waitForConnected(10000))
        return e;
    QByteArray request = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!cookie.isEmpty())
        request += "Cookie: kvsession=" + cookie + "\r\n";
    if (!body.isEmpty())
        request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                   QByteArray::number(body.size()) + "\r\n";
    s.write(request + "\r\n" + body);
    QByteArray got;
    qsizetype length = -1, headEnd = -1;
    while (s.waitForReadyRead(120000)) {
        got += s.readAll();
        if (headEnd < 0 && (headEnd = got.indexOf("\r\n\r\n")) >= 0) {
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("Content-Length: (\\d+)"), QRegularExpression::CaseInsensitiveOption)
                    .match(QString::fromLatin1(got.left(headEnd)));
            length = m.hasMatch() ? m.captured(1).toLongLong() : 0;
        }
        if (headEnd >= 0 && got.size() >= headEnd + 4 + length)
            break;
    }
    e.Status = got.mid(9, 3).toInt();
    const QRegularExpressionMatch c = QRegularExpression(QStringLiteral("Set-Cookie: kvsession=([^;]*)")).match(QString::fromLatin1(got.left(headEnd)));
    e.Cookie = c.captured(1).toLatin1();
    e.Body = got.mid(headEnd + 4);
    return e;
}

QByteArray LogIn(quint16 port, const QString &user, const QString &password)
{
    return Http(port, "POST", "/login", {},
                "user=" + QUrl::toPercentEncoding(user) + "&password=" + QUrl::toPercentEncoding(password))
        .Cookie;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int divisions = argc > 1 ? std::atoi(argv[1]) : 10;
    const int files = argc > 2 ? std::atoi(argv[2]) : 2000;
    const int defects = argc > 3 ? std::atoi(argv[3]) : 50;
    const int seconds = argc > 4 ? std::atoi(argv[4]) : 20;
    const Day today = DayFromDate(QDate::currentDate());

    kvtest::PgServer pg;
    QString error;
    if (!pg.Start(&error) || !pg.CreateDatabase(QStringLiteral("road"), &error)) {
        std::fprintf(stderr, "PostgreSQL: %s\n", qPrintable(error));
        return 1;
    }
    QTemporaryDir work;
    std::printf("A road of %d divisions x %d acts x %d records = %lld records\n", divisions, files, defects,
                qlonglong(divisions) * files * defects);
    QStringList names;
    for (int d = 0; d < divisions; ++d) {
        const QString name = QStringLiteral("ПЧ-%1").arg(d + 1);
        names << name;
        const QString acts = work.filePath(QStringLiteral("acts%1").arg(d));
        QDir().mkpath(acts + QStringLiteral("/Отработанные"));
        for (int i = 0; i < files; ++i) {
            QFile f(acts + (i % 5 == 0 ? QStringLiteral("/Отработанные") : QString()) +
                    QStringLiteral("/ПД-%1.cod").arg(i, 6, 10, QLatin1Char('0')));
            if (!f.open(QIODevice::WriteOnly) || f.write(SampleAct(i, defects, today - 20, d)) <= 0)
                return 1;
        }
        NoProgress progress;
        const db::SyncOutcome s = db::SyncActsFolder(pg.Url(QStringLiteral("road")), acts, name, progress);
        if (s.Fault) {
            std::fprintf(stderr, "sync: %s\n", qPrintable(Describe(*s.Fault)));
            return 1;
        }
    }
    QString out;
    if (!pg.PsqlFile(QStringLiteral("road"), QStringLiteral(KV_SOURCE_DIR "/src/database/access.sql"), {}, &out) ||
        !pg.Psql(QStringLiteral("road"), QStringLiteral("ANALYZE"), &out)) {
        std::fprintf(stderr, "access: %s\n", qPrintable(out));
        return 1;
    }
    const QString password = QString::number(QRandomGenerator::system()->generate64(), 36);
    constexpr int kReaders = 50;
    for (int r = 0; r <= kReaders + 8; ++r)
        pg.Psql(QStringLiteral("road"),
                QStringLiteral("CREATE ROLE reader%1 LOGIN PASSWORD '%2' IN ROLE kv_road").arg(r).arg(password), &out);

    QProcess web;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("PGPASSFILE"));
    web.setProcessEnvironment(env);
    const QString address = QStringLiteral("postgresql:///road?host=") + pg.Folder();
    web.start(QStringLiteral(KV_WEB_PATH), {QStringLiteral("--db"), address, QStringLiteral("--port"), QStringLiteral("0")});
    if (!web.waitForReadyRead(30000))
        return 1;
    const quint16 port =
        quint16(QRegularExpression(QStringLiteral(":(\\d+)/")).match(QString::fromUtf8(web.readLine())).captured(1).toUInt());

    // The road page, first for each of seven people, against its one query.
    std::vector<double> page, query;
    QByteArray secret = password.toUtf8();
    Problem fault;
    const auto reader = db::ArchiveReader::Open(address, QStringLiteral("reader0"), secret, &fault);
    if (!reader) {
        std::fprintf(stderr, "log-in: %s\n", qPrintable(Describe(fault)));
        return 1;
    }
    const std::vector<QString> params{QString::number(today, 'f', 0),
                                      QString::number(web::SoonLimit(today, 3), 'f', 0)};
    db::Table rows;
    reader->Select(web::RoadQuery(), params, &rows); // warm, as the page will find it
    for (int i = 0; i < 7; ++i) {
        const QByteArray cookie = LogIn(port, QStringLiteral("reader%1").arg(kReaders + 1 + i), password);
        // A sync logged meanwhile: the page is made anew, not taken from what was kept.
        pg.Psql(QStringLiteral("road"),
                QStringLiteral("INSERT INTO kv_sync (division, computer, os_user, folder, tool_version, finished, outcome) "
                               "VALUES ('ПЧ-1', 'bench', 'bench', '/', 'bench', now(), 'успешно')"),
                &out);
        QElapsedTimer t;
        t.start();
        const Exchange e = Http(port, "GET", "/", cookie);
        page.push_back(double(t.nsecsElapsed()) / 1e6);
        if (e.Status != 200)
            std::fprintf(stderr, "road page: %d\n", e.Status);
        t.restart();
        reader->Select(web::RoadQuery(), params, &rows);
        query.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("road page %.1f ms, its query %.1f ms: ratio %.2f (target <= 2)\n", Median(page), Median(query),
                Median(page) / Median(query));

    // Readers: each a person of the road reading pages in turn.
    std::vector<QByteArray> cookies;
    for (int r = 1; r <= kReaders; ++r)
        cookies.push_back(LogIn(port, QStringLiteral("reader%1").arg(r), password));
    QList<QByteArray> pages{"/"};
    for (const QString &d : names)
        pages << "/division?d=" + QUrl::toPercentEncoding(d);
    pg.Psql(QStringLiteral("road"), QStringLiteral("SELECT min(act_id) FROM kv_act WHERE division = 'ПЧ-1' AND top"), &out);
    pages << "/act?d=" + QUrl::toPercentEncoding(names.front()) + "&id=" + out.toLatin1();
    const auto readAlong = [&](int count, int forSeconds) {
        std::vector<double> times;
        std::mutex lock;
        std::atomic<int> failed{0};
        std::vector<std::thread> threads;
        for (int r = 0; r < count; ++r)
            threads.emplace_back([&, r] {
                QRandomGenerator g(quint32(r + 1));
                // Each has seen every page once: what is measured is reading on, not the first look.
                for (const QByteArray &p : pages)
                    Http(port, "GET", p, cookies[std::size_t(r)]);
                QElapsedTimer life;
                life.start();
                for (int n = r; life.elapsed() < forSeconds * 1000; ++n) {
                    QElapsedTimer t;
                    t.start();
                    const Exchange e = Http(port, "GET", pages[n % pages.size()], cookies[std::size_t(r)]);
                    const double ms = double(t.nsecsElapsed()) / 1e6;
                    if (e.Status != 200)
                        ++failed;
                    {
                        const std::lock_guard hold(lock);
                        times.push_back(ms);
                    }
                    QThread::msleep(500UL + static_cast<unsigned long>(g.bounded(1000)));
                }
            });
        for (std::thread &t : threads)
            t.join();
        if (failed)
            std::fprintf(stderr, "%d requests failed\n", failed.load());
        return times;
    };
    // The one reader reads three times as long, for as many requests as make a 95th percentile.
    const std::vector<double> one = readAlong(1, seconds * 3);
    const std::vector<double> many = readAlong(kReaders, seconds);
    std::printf("one reader: %zu requests, 95th percentile %.1f ms\n", one.size(), Percentile95(one));
    std::printf("%d readers: %zu requests, 95th percentile %.1f ms: ratio %.2f (target <= 4)\n", kReaders,
                many.size(), Percentile95(many), Percentile95(many) / Percentile95(one));
    web.terminate();
    web.waitForFinished();
    return 0;
}
