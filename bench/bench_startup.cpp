// Start-up of the program against a bare Qt window of the same size, all
// started the same way: this executable runs itself as a child process that
// shows one window and ends as soon as its first frame is painted; the parent times each
// child from start to end and prints the ratios, then the memory the
// program's window holds at rest. A second reference is the bare window with
// one line of text: the first text any window lays out loads the font
// database (fontconfig), which the bare window alone never pays.
//
//   bench_startup [runs]        (offscreen unless QT_QPA_PLATFORM is set)
#include "app/Osnovn_Unit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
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

// Quits once the window it watches has painted.
struct FirstFrame : QObject {
    bool painted = false;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            QTimer::singleShot(0, qApp, &QApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }
};

int Child(int argc, char **argv, const QByteArray &what)
{
    QApplication app(argc, argv);
    std::unique_ptr<QWidget> window;
    if (what == "karvelon" || what == "rest")
        window = std::make_unique<kv::TAForm1>();
    else {
        window = std::make_unique<QWidget>();
        window->setFixedSize(872, 705);
        if (what == "text")
            (new QLabel(QStringLiteral("Карвелон"), window.get()))->move(8, 8);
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
    // Ends once the window's first frame is painted: a window is not on
    // screen before its texts are laid out, which is when the font database
    // is read.
    FirstFrame first;
    window->installEventFilter(&first);
    if (!window->isVisible() || first.painted)
        return 0;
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

    std::vector<qint64> program, bare, text;
    RunChild(self, QStringLiteral("karvelon")); // warm the disk cache for all
    RunChild(self, QStringLiteral("bare"));
    RunChild(self, QStringLiteral("text"));
    for (int i = 0; i < runs; ++i) {
        program.push_back(RunChild(self, QStringLiteral("karvelon")));
        bare.push_back(RunChild(self, QStringLiteral("bare")));
        text.push_back(RunChild(self, QStringLiteral("text")));
    }
    const auto median = [](std::vector<qint64> &v) {
        std::sort(v.begin(), v.end());
        return double(v[v.size() / 2]) / 1e6;
    };
    const double p = median(program);
    const double b = median(bare);
    const double t = median(text);
    std::printf("start to window shown, median of %d: program %.1f ms, bare Qt window %.1f ms, ratio %.2f\n", runs, p,
                b, p / b);
    std::printf("bare Qt window with one line of text %.1f ms, ratio %.2f\n", t, p / t);

    QProcess rest;
    rest.start(self, {QStringLiteral("--child"), QStringLiteral("rest")});
    rest.waitForFinished(60000);
    std::printf("memory at rest: %s KiB resident\n", rest.readAllStandardOutput().trimmed().constData());
    return 0;
}
