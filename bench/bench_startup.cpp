// Start-up of the program against a bare Qt window of the same size, both
// started the same way: this executable runs itself as a child process that
// shows one or the other window and ends as soon as it is on screen; the
// parent times each child from start to end and prints the ratio, then the
// memory the program's window holds at rest.
//
//   bench_startup [runs]        (offscreen unless QT_QPA_PLATFORM is set)
#include "app/Osnovn_Unit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Resident memory of this process, in KiB (VmRSS).
long ResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

int Child(int argc, char **argv, const QByteArray &what)
{
    QApplication app(argc, argv);
    std::unique_ptr<QWidget> window;
    if (what == "karvelon" || what == "rest")
        window = std::make_unique<kv::TAForm1>();
    else {
        window = std::make_unique<QWidget>();
        window->setFixedSize(872, 705);
    }
    window->show();
    if (what == "rest") {
        // A second at rest, the clock ticking, then the memory held.
        QTimer::singleShot(1000, &app, [] {
            std::printf("%ld\n", ResidentKiB());
            QApplication::quit();
        });
        return QApplication::exec();
    }
    // Ends once the window is shown and its first events are handled.
    QTimer::singleShot(0, &app, &QApplication::quit);
    return QApplication::exec();
}

qint64 RunChild(const QString &self, const QString &what)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(self, {QStringLiteral("--child"), what});
    p.waitForFinished(60000);
    return t.nsecsElapsed();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && QByteArray(argv[1]) == "--child")
        return Child(argc, argv, argv[2]);

    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // The program's own settings and acts stay untouched: a throw-away home.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, QByteArray(argv[1]).toInt()) : 15;
    const QString self = QCoreApplication::applicationFilePath();

    std::vector<qint64> program, bare;
    RunChild(self, QStringLiteral("karvelon")); // warm the disk cache for both
    RunChild(self, QStringLiteral("bare"));
    for (int i = 0; i < runs; ++i) {
        program.push_back(RunChild(self, QStringLiteral("karvelon")));
        bare.push_back(RunChild(self, QStringLiteral("bare")));
    }
    std::sort(program.begin(), program.end());
    std::sort(bare.begin(), bare.end());
    const double p = double(program[program.size() / 2]) / 1e6;
    const double b = double(bare[bare.size() / 2]) / 1e6;
    std::printf("start to window shown, median of %d: program %.1f ms, bare Qt window %.1f ms, ratio %.2f\n", runs, p,
                b, p / b);

    QProcess rest;
    rest.start(self, {QStringLiteral("--child"), QStringLiteral("rest")});
    rest.waitForFinished(60000);
    std::printf("memory at rest: %s KiB resident\n", rest.readAllStandardOutput().trimmed().constData());
    return 0;
}
