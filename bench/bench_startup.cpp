// Start-up of the program against a bare Qt window of the same size, all
// started the same way: this executable runs itself as a child process that
// shows one window and says so on its output once its first frame is painted;
// the parent times each child from its start to that line (how long the
// child then takes to end is not start-up) and prints the ratios, then the
// memory the program's window holds at rest. A second reference is the bare window with
// one line of text: the first text any window lays out loads the font
// database (fontconfig), which the bare window alone never pays. The third is
// the same form in plain Qt widgets (every control, menu and button of the
// program's tables, in their places, with their captions and items, nothing
// connected): what Qt itself needs to show this form, so the ratio against
// it is what the program adds.
//
//   bench_startup [runs]        (offscreen unless QT_QPA_PLATFORM is set)
#include "app/Osnovn_Unit.h"
#include "form/formtable.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHash>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>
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
            // After the whole frame: the paint event starts it.
            QTimer::singleShot(0, qApp, [] {
                std::fputs("painted\n", stdout);
                std::fflush(stdout);
                QApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }
};

// The program's form in plain widgets: no rules, validators, models or looks.
std::unique_ptr<QWidget> PlainForm()
{
    auto window = std::make_unique<QMainWindow>();
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(8);
    window->setFont(font);
    auto *client = new QWidget(window.get());
    client->setFixedSize(kv::ClientWidth, kv::ClientHeight);
    window->setCentralWidget(client);
    QHash<QString, QWidget *> built;
    for (const kv::ControlSpec &ctl : kv::FormControls()) {
        const QString caption = QString::fromUtf8(ctl.caption ? ctl.caption : "");
        QWidget *parent = ctl.parent ? built.value(QString::fromLatin1(ctl.parent)) : client;
        QWidget *w = nullptr;
        using K = kv::ControlKind;
        switch (ctl.kind) {
        case K::Label: w = new QLabel(caption, parent); break;
        case K::Edit: w = new QLineEdit(caption, parent); break;
        case K::ComboBox:
        case K::SortedComboBox: {
            auto *c = new QComboBox(parent);
            c->setEditable(true);
            c->addItems(kv::Items(ctl));
            c->setEditText(caption);
            w = c;
            break;
        }
        case K::SpinEdit: w = new QSpinBox(parent); break;
        case K::DateEdit: w = new QDateEdit(parent); break;
        case K::CheckBox: w = new QCheckBox(caption, parent); break;
        case K::RadioBox: w = new QRadioButton(caption, parent); break;
        case K::GroupBox: w = new QGroupBox(caption, parent); break;
        case K::Picture: w = new QLabel(parent); break;
        case K::FileList: w = new QListWidget(parent); break;
        }
        built.insert(QString::fromLatin1(ctl.name), w);
        w->setGeometry(ctl.x, ctl.y, ctl.w > 0 ? ctl.w : w->sizeHint().width(), ctl.h > 0 ? ctl.h : 21);
        w->setVisible(!(ctl.flags & kv::Hidden));
    }
    QHash<QString, QMenu *> menus;
    int button = 0;
    for (const kv::CommandSpec &c : kv::FormCommands()) {
        const QString caption = QString::fromUtf8(c.caption);
        if (c.kind == kv::CommandKind::Menu && !c.parent)
            menus.insert(QString::fromLatin1(c.name), window->menuBar()->addMenu(caption));
        else if (c.kind == kv::CommandKind::MenuItem && menus.contains(QString::fromLatin1(c.parent)))
            menus.value(QString::fromLatin1(c.parent))->addAction(caption);
        else if (c.kind == kv::CommandKind::Button && !c.parent) {
            auto *b = new QToolButton(client);
            b->setText(caption);
            b->setIcon(QApplication::style()->standardIcon(QStyle::SP_DialogOkButton));
            b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            b->setGeometry(8 + 96 * button++, 568, 81, 49);
        }
    }
    (new QTableView(client))->hide();
    window->statusBar()->addWidget(new QLabel(QStringLiteral("Дефектов: 0")));
    window->setFixedSize(872, 705);
    return window;
}

int Child(int argc, char **argv, const QByteArray &what)
{
    QApplication app(argc, argv);
    std::unique_ptr<QWidget> window;
    if (what == "karvelon" || what == "rest")
        window = std::make_unique<kv::TAForm1>();
    else if (what == "plain")
        window = PlainForm();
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
    qint64 shown = -1;
    while (shown < 0 && p.waitForReadyRead(60000))
        if (p.canReadLine())
            shown = t.nsecsElapsed();
    p.waitForFinished(60000);
    return shown < 0 ? t.nsecsElapsed() : shown;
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

    std::vector<qint64> program, bare, text, plain;
    RunChild(self, QStringLiteral("karvelon")); // warm the disk cache for all
    RunChild(self, QStringLiteral("bare"));
    RunChild(self, QStringLiteral("text"));
    RunChild(self, QStringLiteral("plain"));
    for (int i = 0; i < runs; ++i) {
        program.push_back(RunChild(self, QStringLiteral("karvelon")));
        bare.push_back(RunChild(self, QStringLiteral("bare")));
        text.push_back(RunChild(self, QStringLiteral("text")));
        plain.push_back(RunChild(self, QStringLiteral("plain")));
    }
    const auto median = [](std::vector<qint64> &v) {
        std::sort(v.begin(), v.end());
        return double(v[v.size() / 2]) / 1e6;
    };
    const double p = median(program);
    const double b = median(bare);
    const double t = median(text);
    const double f = median(plain);
    std::printf("start to window shown, median of %d: program %.1f ms, bare Qt window %.1f ms, ratio %.2f\n", runs, p,
                b, p / b);
    std::printf("bare Qt window with one line of text %.1f ms, ratio %.2f\n", t, p / t);
    std::printf("the same form in plain Qt widgets %.1f ms, ratio %.2f\n", f, p / f);

    QProcess rest;
    rest.start(self, {QStringLiteral("--child"), QStringLiteral("rest")});
    rest.waitForFinished(60000);
    std::printf("memory at rest: %s KiB resident\n", rest.readAllStandardOutput().trimmed().constData());
    return 0;
}
