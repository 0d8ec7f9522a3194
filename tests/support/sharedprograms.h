// Two copies of the real program on one acts folder, as on two computers
// sharing a network folder: each its own user, computer name, home, settings
// and runtime folder, both documents folders leading to the one shared folder
// (sharedfolder.h: on the local disk or through sshfs). Driven through the
// program's test drive (tests/drive/testdriver.h).
#pragma once

#include "model/actfile.h"
#include "sharedfolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <csignal>

namespace kvtest {

// The acts folder the programs share, on the server's disk.
inline QString SharedActs()
{
    return SharedFolder::current() ? SharedFolder::current()->acts()
                                   : QDir::homePath() + QStringLiteral("/общая папка/Карвелон");
}

class Program {
public:
    // A program of the user at the seat, with a fresh home; `keepHome` starts
    // it again on the home it had (its settings, its recovery file);
    // `atStart` answers what the start asks (the recovery question).
    explicit Program(const QString &name, const Seat &seat, bool keepHome = false, const QString &atStart = {})
        : m_seat(seat)
    {
        SharedFolder *shared = SharedFolder::current();
        if (!shared || !shared->fault().isEmpty()) {
            QTest::qFail("no shared folder", __FILE__, __LINE__);
            return;
        }
        const QString home = shared->programsRoot() + u'/' + name;
        if (!keepHome)
            QDir(home).removeRecursively();
        for (const char *sub : {"config", "data", "cache", "state", "runtime", "tmp"})
            QDir().mkpath(home + u'/' + QLatin1String(sub));
        QFile::link(shared->seenBy(seat.User), home + QStringLiteral("/Documents"));
        // The home is the user's alone, as a home is.
        for (const QString &path : QDir(home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            SharedFolder::GiveTo(home + u'/' + path, seat.User);
        SharedFolder::GiveTo(home, seat.User);
        ::chmod(QFile::encodeName(home).constData(), 0700);
        ::chmod(QFile::encodeName(home + QStringLiteral("/runtime")).constData(), 0700);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        // The recovery file of each program in its own home, never the test's.
        env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/state"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("TMPDIR"), home + QStringLiteral("/tmp"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (!atStart.isEmpty())
            env.insert(QStringLiteral("KARVELON_DRIVE_ANSWERS"), atStart);
        env.insert(QStringLiteral("USER"), TestUser(seat.User));
        env.insert(QStringLiteral("LOGNAME"), TestUser(seat.User));
        m_p.setProcessEnvironment(env);
        // A computer of its own name (a UTS namespace), the user's rights, the
        // usual umask; every step an exec, so the process is the program's.
        m_p.start(QStringLiteral("unshare"),
                  {QStringLiteral("--uts"), QStringLiteral("sh"), QStringLiteral("-c"),
                   QStringLiteral("hostname \"$1\" && umask 022 && exec setpriv --reuid=\"$2\" --regid=%1 "
                                  "--init-groups -- \"$3\"")
                       .arg(QLatin1String(kTestGroup)),
                   QStringLiteral("sh"), seat.Host, TestUser(seat.User), shared->drive()});
        if (m_p.waitForStarted())
            waitFor("ready");
    }
    ~Program()
    {
        if (m_p.state() != QProcess::NotRunning) {
            m_p.kill();
            m_p.waitForFinished();
        }
    }
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    bool running() const { return m_p.state() == QProcess::Running; }
    qint64 pid() const { return m_p.processId(); }
    const Seat &seat() const { return m_seat; }
    // A path of the server's folder as this program sees it.
    QString seen(const QString &path) const
    {
        return SharedFolder::current() ? SharedFolder::current()->asSeenBy(m_seat.User, path) : path;
    }

    // Sends one command and waits for it to end; returns the boxes it showed.
    QStringList send(const QStringList &fields)
    {
        post(fields);
        return finish();
    }
    // Sends a command without waiting (the other program works meanwhile) ...
    void post(const QStringList &fields)
    {
        if (m_posted++ == 0) {
            m_boxes.clear();
            m_lines.clear();
        }
        m_p.write((fields.join(u'\t') + u'\n').toUtf8());
        m_p.waitForBytesWritten(1000); // on its way now, not when it is waited for
    }
    // ... and waits for every command posted; returns the boxes they showed.
    QStringList finish()
    {
        for (; m_posted > 0; --m_posted)
            waitFor("done");
        return m_boxes;
    }
    QStringList text(const QString &control, const QString &value) { return send({QStringLiteral("text"), control, value}); }
    QStringList run(const QString &command) { return send({QStringLiteral("do"), command}); }
    void answer(const QString &button) { send({QStringLiteral("answer"), button}); }

    // Opens the act (a path of the server's folder) as "Открыть" does (the
    // act mode), the file picked without its dialog.
    QStringList openAct(const QString &path) { return send({QStringLiteral("open"), seen(path)}); }
    // The dispatcher: a double click on the act in the file list.
    QStringList listAct(const QString &path) { return send({QStringLiteral("list"), seen(path)}); }
    // The act on screen: its rows as "place/kind" and "place/kind@done", and
    // who holds it when it is read-only here.
    struct Shown {
        QStringList Rows;
        QString HeldBy;
        bool Dispatcher = false;
        QString Act; // the act's file as the program names it
        QStringList Boxes; // shown meanwhile (a question at start-up comes when it comes)
    };
    Shown shown()
    {
        Shown out;
        out.Boxes = send({QStringLiteral("defects")});
        for (const QString &line : std::as_const(m_lines)) {
            const QStringList f = line.split(u'\t');
            if (f.value(0) == u"defect")
                out.Rows << f.value(1) + u'/' + f.value(2) + (f.value(3) == u"0" ? QString() : u'@' + f.value(3));
            else if (f.value(0) == u"state")
                out.HeldBy = f.value(1);
            else if (f.value(0) == u"mode") {
                out.Dispatcher = f.value(1) == u"dispatcher";
                out.Act = f.value(2);
            }
        }
        return out;
    }
    // The dispatcher's number entry and "Далее".
    // `button`: the answer to a question of the save.
    QStringList mark(const QString &numbers, const QString &button = {})
    {
        text(QStringLiteral("Edit155"), numbers);
        QStringList boxes = run(QStringLiteral("Dalee"));
        // The marks reach the file when the act is left or saved.
        if (!button.isEmpty())
            answer(button);
        boxes += run(QStringLiteral("Save"));
        return boxes;
    }
    // One defect at a new switch ("Стр.N") in the act mode.
    QStringList addDefect(const QString &place)
    {
        text(QStringLiteral("Edit1"), place);
        send({QStringLiteral("tick"), QStringLiteral("CheckBox131"), QStringLiteral("1")});
        return run(QStringLiteral("Dalee"));
    }
    void kill9()
    {
        ::kill(pid_t(m_p.processId()), SIGKILL);
        m_p.waitForFinished();
    }
    // What a log-out does: SIGTERM, and the program ends by itself.
    bool terminate()
    {
        ::kill(pid_t(m_p.processId()), SIGTERM);
        return m_p.waitForFinished(20000);
    }
    QStringList keys(const QString &plan) { return send({QStringLiteral("keys"), plan}); }
    // Closes the window (its close question is asked) and waits for the end;
    // the boxes it showed on the way, when asked for.
    bool quit(QStringList *boxes = nullptr)
    {
        const QStringList shown = send({QStringLiteral("quit")});
        if (boxes)
            *boxes = shown;
        return !m_lines.contains(QStringLiteral("kept open")) && m_p.waitForFinished(20000);
    }

private:
    void waitFor(const QByteArray &word)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            while (m_p.canReadLine()) {
                const QByteArray line = m_p.readLine().chopped(1);
                if (qEnvironmentVariableIsSet("KV_SHOW_DRIVE"))
                    qInfo("%lld: %s", m_p.processId(), line.constData());
                if (line.startsWith("box\t"))
                    m_boxes << QString::fromUtf8(line.mid(4));
                else if (line != "done" && line != "ready")
                    m_lines << QString::fromUtf8(line);
                if (line == word)
                    return;
            }
            if (m_p.state() != QProcess::Running || timer.elapsed() > 60000) {
                QTest::qFail(("the program did not say " + word + ": state " + QByteArray::number(int(m_p.state())) + " exit " + QByteArray::number(m_p.exitCode()) + " " + m_p.readAllStandardError().right(300)).constData(),
                             __FILE__, __LINE__);
                // Nothing more is waited for from it.
                m_p.kill();
                m_p.waitForFinished();
                return;
            }
            m_p.waitForReadyRead(100);
        }
    }

    Seat m_seat;
    QProcess m_p;
    QStringList m_boxes;
    QStringList m_lines;
    int m_posted = 0;
};

inline bool AnyContains(const QStringList &boxes, const QString &text)
{
    for (const QString &b : boxes)
        if (b.contains(text))
            return true;
    return false;
}

// An act of three open defects (one place, kinds 1..3), written as the program
// writes it: "ПД-<section> 05.03.2012.cod".
inline QString WriteSharedAct(const QString &section = QStringLiteral("3"))
{
    const QString name = QStringLiteral("ПД-%1 05.03.2012.cod").arg(section);
    kv::ActHeader h;
    h.Texts = {QStringLiteral("05.03.2012"), section, QStringLiteral("Лида"), QStringLiteral("Петров"),
               QStringLiteral("Иванов"), QStringLiteral("ПЧ"), QString(), QString(), QString(), QString()};
    kv::DefectList list;
    for (std::uint8_t kind = 1; kind <= 3; ++kind) {
        kv::DefectRecord r;
        r.Place = QStringLiteral("Стрелка %1").arg(kind);
        r.Kind = kind;
        r.DueDate = kv::DayFromDate(QDate(2012, 3, 12));
        r.Station = QStringLiteral("Лида");
        r.Section = section;
        list.push_back(r);
    }
    const QString path = SharedActs() + u'/' + name;
    QDir().mkpath(SharedActs());
    if (!kv::WriteActFile(path, h, list))
        return {};
    // Made by the first user, as a program there would have made it.
    if (SharedFolder::current())
        SharedFolder::GiveTo(path, 1);
    return path;
}

inline kv::DefectList DefectsIn(const QString &path) { return kv::ReadActFile(path).Defects; }

} // namespace kvtest
