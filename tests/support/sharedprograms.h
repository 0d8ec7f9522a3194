// Two copies of the real program on one acts folder, as on two computers
// sharing a network folder: each its own home, settings and runtime folder,
// both documents folders leading to one shared folder. Driven through the
// program's test drive (KARVELON_TEST_DRIVE, src/app/testdriver.h).
#pragma once

#include "model/actfile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <csignal>

namespace kvtest {

// The acts folder the programs share, below the test's temporary home.
inline QString SharedActs() { return QDir::homePath() + QStringLiteral("/общая папка/Карвелон"); }

class Program {
public:
    explicit Program(const QString &name)
    {
        // A fresh home each time: no settings of an earlier run (the stored mode).
        const QString home = QDir::homePath() + u'/' + name;
        QDir(home).removeRecursively();
        for (const char *sub : {"config", "data", "cache", "runtime", "tmp"})
            QDir().mkpath(home + u'/' + QLatin1String(sub));
        QFile::setPermissions(home + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(SharedActs());
        QFile::link(QDir::homePath() + QStringLiteral("/общая папка"), home + QStringLiteral("/Documents"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("TMPDIR"), home + QStringLiteral("/tmp"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_p.setProcessEnvironment(env);
        m_p.start(QStringLiteral(KV_DRIVE_PATH), {});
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

    // Sends one command and waits for it to end; returns the boxes it showed.
    QStringList send(const QStringList &fields)
    {
        post(fields);
        return finish();
    }
    // Sends a command without waiting (the other program works meanwhile) ...
    void post(const QStringList &fields)
    {
        if (m_posted++ == 0)
            m_boxes.clear();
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

    // Opens the act as "Открыть" does (the act mode), the file picked without its dialog.
    QStringList openAct(const QString &path) { return send({QStringLiteral("open"), path}); }
    // The dispatcher: a double click on the act in the file list.
    QStringList listAct(const QString &path) { return send({QStringLiteral("list"), path}); }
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
    bool quit()
    {
        send({QStringLiteral("quit")});
        return m_p.waitForFinished(20000);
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

    QProcess m_p;
    QStringList m_boxes;
    int m_posted = 0;
};

inline bool AnyContains(const QStringList &boxes, const QString &text)
{
    for (const QString &b : boxes)
        if (b.contains(text))
            return true;
    return false;
}

// An act of three open defects (one place, kinds 1..3), written as the program writes it.
inline QString WriteSharedAct(const QString &name = QStringLiteral("ПД-3 05.03.2012.cod"))
{
    kv::ActHeader h;
    h.Texts = {QStringLiteral("05.03.2012"), QStringLiteral("3"), QStringLiteral("Лида"), QStringLiteral("Петров"),
               QStringLiteral("Иванов"), QStringLiteral("ПЧ"), QString(), QString(), QString(), QString()};
    kv::DefectList list;
    for (std::uint8_t kind = 1; kind <= 3; ++kind) {
        kv::DefectRecord r;
        r.Place = QStringLiteral("Стрелка %1").arg(kind);
        r.Kind = kind;
        r.DueDate = kv::DayFromDate(QDate(2012, 3, 12));
        r.Station = QStringLiteral("Лида");
        r.Section = QStringLiteral("3");
        list.push_back(r);
    }
    const QString path = SharedActs() + u'/' + name;
    QDir().mkpath(SharedActs());
    if (!kv::WriteActFile(path, h, list))
        return {};
    return path;
}

inline kv::DefectList DefectsIn(const QString &path) { return kv::ReadActFile(path).Defects; }

} // namespace kvtest
