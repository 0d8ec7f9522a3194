// The program as the desktop sees it: its command line, the act files' own
// type, an act handed to the running copy, the unsaved act recovered after
// kill -9 and SIGTERM, the window on small and scaled screens. The real
// program as a process, shown in a real X server (Xvfb).
#include "entry/recovery.h"
#include "model/actfile.h"
#include "model/storage.h"
#include "testenv.h"
#include "files.h"
#include "xserver.h"

#include <QCoreApplication>
#include <QMimeDatabase>
#include <QProcess>
#include <QSettings>
#include <QtTest>

#include <csignal>

using namespace kv;
using kvtest::ActsDir;

namespace {

// An act on disk with one defect per place.
QString writeAct(const QString &name, const QStringList &placesOfDefects)
{
    QDir().mkpath(ActsDir());
    ActHeader h;
    h.Texts[HeaderField::Date] = QStringLiteral("05.03.2012");
    h.Texts[HeaderField::Section] = QStringLiteral("3");
    h.Texts[HeaderField::Station] = QStringLiteral("Лида");
    DefectList list;
    for (const QString &place : placesOfDefects) {
        DefectRecord r;
        r.Place = place;
        r.Kind = 1;
        r.Station = QStringLiteral("Лида");
        r.Section = QStringLiteral("3");
        list.push_back(r);
    }
    const QString path = ActsDir() + u'/' + name;
    if (!WriteActFile(path, h, list))
        qFatal("cannot write the act");
    return path;
}

QString title(const QString &actName) { return actName + QStringLiteral(" — ") + ProgramTitle(); }

// The program's windows (their names hold the program's title, or are its questions).
QStringList programWindows(const kvtest::XServer &x)
{
    QStringList out;
    for (const QString &name : x.windowNames())
        if (name.contains(ProgramTitle()) || name == u"Внимание")
            out << name;
    return out;
}

void start(QProcess &p, const kvtest::XServer &x, const QStringList &args = {}, const QString &scale = {})
{
    QProcessEnvironment env = x.environment();
    if (!scale.isEmpty())
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KV_APP_PATH), args);
    QVERIFY(p.waitForStarted());
}

void endWith(QProcess &p, int sig)
{
    ::kill(pid_t(p.processId()), sig);
    QVERIFY(p.waitForFinished(20000));
}

} // namespace

class TestDesktop : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        QDir(ActsDir()).removeRecursively();
        RemoveRecovery();
    }
    void cleanupTestCase() { init(); }

    // Answered on the terminal, without any display to open.
    void commandLineWithoutDisplay_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0
                                << QStringLiteral("Использование: karvelon [ФАЙЛ.cod]") << QString();
        QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << 0 << QStringLiteral("--version") << QString();
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0 << ProgramTitle() + u'\n'
                                   << QString();
        QTest::newRow("unknown") << QStringList{QStringLiteral("--печать")} << 2 << QString()
                                 << QStringLiteral("неизвестный параметр «--печать»");
        QTest::newRow("two acts") << QStringList{QStringLiteral("а.cod"), QStringLiteral("б.cod")} << 2 << QString()
                                  << QStringLiteral("открывается один акт за раз");
    }
    void commandLineWithoutDisplay()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KV_APP_PATH), args);
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), code);
        const QString said = QString::fromUtf8(p.readAllStandardOutput());
        const QString complained = QString::fromUtf8(p.readAllStandardError());
        if (out.endsWith(u'\n'))
            QCOMPARE(said, out);
        else
            QVERIFY2(said.contains(out), qPrintable(said));
        QVERIFY2(complained.contains(err), qPrintable(complained));
    }

    // An act file is an act, not a TGA picture, once the package's type is
    // installed (here into the user's data folder, as update-mime-database makes it);
    // the desktop entry opens such files with the program.
    void actFilesAreTheirOwnType()
    {
        const QString mime = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/mime");
        QVERIFY(QDir().mkpath(mime + QStringLiteral("/packages")));
        QVERIFY(QFile::copy(QStringLiteral(KV_MIME_FILE), mime + QStringLiteral("/packages/karvelon.xml")));
        QProcess update;
        update.start(QStringLiteral("update-mime-database"), {mime});
        QVERIFY(update.waitForFinished(60000));
        QCOMPARE(update.exitCode(), 0);

        const QString act = writeAct(QStringLiteral("ПД-3 05.03.2012.cod"), {QStringLiteral("Стр.5")});
        QMimeDatabase db;
        // Its first bytes match the TGA signature (the reason for the type's weight).
        QCOMPARE(db.mimeTypeForData(ReadWholeFile(act, Operation::ReadAct).Bytes).name(), QStringLiteral("image/x-tga"));
        const QMimeType type = db.mimeTypeForFile(act);
        QCOMPARE(type.name(), QStringLiteral("application/x-karvelon-act"));
        QCOMPARE(type.comment(), QStringLiteral("Акт комиссионного осмотра Карвелон"));
        QCOMPARE(type.iconName(), QStringLiteral("karvelon"));

        QSettings entry(QStringLiteral(KV_DESKTOP_FILE), QSettings::IniFormat);
        entry.beginGroup(QStringLiteral("Desktop Entry"));
        QCOMPARE(entry.value(QStringLiteral("Exec")).toString(), QStringLiteral("karvelon %f"));
        QVERIFY(entry.value(QStringLiteral("MimeType")).toString().contains(u"application/x-karvelon-act"));
        QDir(qEnvironmentVariable("XDG_DATA_HOME")).removeRecursively();
    }

    // "karvelon ACT" opens the act; a second start with another act hands it to
    // the running copy, which opens it, and ends; no second window appears.
    void actsFromTheCommandLine()
    {
        const QString first = writeAct(QStringLiteral("ПД-3 05.03.2012.cod"), {QStringLiteral("Стр.5")});
        const QString second = writeAct(QStringLiteral("ПД-4 06.03.2012.cod"), {QStringLiteral("Стр.7")});
        kvtest::XServer x(QSize(1366, 768));
        QProcess running;
        start(running, x, {first});
        QTRY_COMPARE_WITH_TIMEOUT(programWindows(x), QStringList{title(QStringLiteral("ПД-3 05.03.2012.cod"))}, 20000);

        QProcess again;
        // A relative path, as from a terminal in the acts folder.
        again.setWorkingDirectory(ActsDir());
        start(again, x, {QStringLiteral("ПД-4 06.03.2012.cod")});
        QVERIFY(again.waitForFinished(20000));
        QCOMPARE(again.exitCode(), 0);
        QVERIFY(again.readAllStandardError().contains("Программа уже запущена"));
        QTRY_COMPARE_WITH_TIMEOUT(programWindows(x), QStringList{title(QStringLiteral("ПД-4 06.03.2012.cod"))}, 20000);

        // Without an act the running copy only comes forward.
        QProcess bare;
        start(bare, x);
        QVERIFY(bare.waitForFinished(20000));
        QCOMPARE(bare.exitCode(), 0);
        QCOMPARE(running.state(), QProcess::Running);
        QCOMPARE(programWindows(x), QStringList{title(QStringLiteral("ПД-4 06.03.2012.cod"))});

        // Nothing unsaved: SIGTERM ends it cleanly and leaves nothing to recover.
        endWith(running, SIGTERM);
        QCOMPARE(running.exitStatus(), QProcess::NormalExit);
        QCOMPARE(running.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(RecoveryFilePath()));
        QCOMPARE(ReadActFile(second).Defects.size(), std::size_t(1));
    }

    // The unsaved act outlives kill -9 (it was kept when it was entered) and
    // SIGTERM (kept once more as the program ends); each start offers it back.
    void recoveryAfterKillAndTerm()
    {
        {
            // What a run leaves after its "Далее": kept by the core, as the window keeps it.
            const QString act = writeAct(QStringLiteral("ПД-3 05.03.2012.cod"),
                                         {QStringLiteral("Стр.5"), QStringLiteral("Стр.9")});
            const ActReadResult read = ReadActFile(act);
            QFile::remove(act);
            QDir().mkpath(QFileInfo(RecoveryFilePath()).path());
            QFile f(RecoveryFilePath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("karvelon-recovery 1\n2012-03-05T14:03:00\n0\n\n\n" + EncodeAct(read.Header, read.Defects));
        }
        const std::optional<Recovery> before = ReadRecovery();
        QVERIFY(before);
        QCOMPARE(before->Defects.size(), std::size_t(2));
        const QString unsaved = QStringLiteral("Новый акт* — ") + ProgramTitle();

        kvtest::XServer x(QSize(1366, 768));
        for (const int sig : {SIGKILL, SIGTERM}) {
            QProcess p;
            start(p, x);
            QTRY_VERIFY2_WITH_TIMEOUT(programWindows(x).contains(u"Внимание"),
                                      qPrintable(QString::fromUtf8(p.readAllStandardError())), 20000);
            x.key(QStringLiteral("Return")); // "Да"
            QTRY_COMPARE_WITH_TIMEOUT(programWindows(x), QStringList{unsaved}, 20000);
            endWith(p, sig);
            if (sig == SIGTERM) {
                QCOMPARE(p.exitStatus(), QProcess::NormalExit);
                QCOMPARE(p.exitCode(), 0);
            }
            const std::optional<Recovery> after = ReadRecovery();
            QVERIFY(after);
            QCOMPARE(after->Header, before->Header);
            QCOMPARE(after->Defects.size(), before->Defects.size());
            for (std::size_t i = 0; i < after->Defects.size(); ++i)
                QCOMPARE(after->Defects[i].Place, before->Defects[i].Place);
            // Kept anew by SIGTERM, untouched by kill -9.
            QCOMPARE(after->Written == before->Written, sig == SIGKILL);
            // No act was written without the user's "Сохранить".
            QVERIFY(QDir(ActsDir()).entryList({QStringLiteral("*.cod")}, QDir::Files).isEmpty());
        }

        // "Нет" lets it go for good.
        QProcess p;
        start(p, x);
        QTRY_VERIFY2_WITH_TIMEOUT(programWindows(x).contains(u"Внимание"),
                                      qPrintable(QString::fromUtf8(p.readAllStandardError())), 20000);
        x.key(QStringLiteral("Escape"));
        QTRY_COMPARE_WITH_TIMEOUT(programWindows(x), QStringList{ProgramTitle()}, 20000);
        QVERIFY(!QFileInfo::exists(RecoveryFilePath()));
        endWith(p, SIGTERM);
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(RecoveryFilePath()));
    }

    // The whole window, its menu bar at the top and its status bar at the
    // bottom, lies within the screen, whatever the screen and its scale.
    void windowFitsTheScreen_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QString>("scale");
        QTest::addColumn<bool>("whole");
        QTest::newRow("1366×768 at 125 %") << QSize(1366, 768) << QStringLiteral("1.25") << false;
        QTest::newRow("1280×1024 at 100 %") << QSize(1280, 1024) << QStringLiteral("1.0") << true;
        QTest::newRow("1024×600 at 100 %") << QSize(1024, 600) << QStringLiteral("1.0") << false;
    }
    void windowFitsTheScreen()
    {
        QFETCH(QSize, screen);
        QFETCH(QString, scale);
        QFETCH(bool, whole);
        kvtest::XServer x(screen);
        QProcess p;
        start(p, x, {}, scale);
        QTRY_COMPARE_WITH_TIMEOUT(programWindows(x), QStringList{ProgramTitle()}, 20000);
        QRect window;
        for (const kvtest::XWindow &w : x.windows())
            if (w.name == ProgramTitle())
                window = w.geometry;
        QVERIFY2(QRect(QPoint(), screen).contains(window),
                 qPrintable(QStringLiteral("%1,%2 %3×%4").arg(window.x()).arg(window.y()).arg(window.width()).arg(window.height())));
        // On a screen large enough the form is shown whole, at its size.
        const double factor = scale.toDouble();
        const QSize laidOut(qRound(872 * factor), qRound(684 * factor));
        QCOMPARE(window.width() >= laidOut.width() && window.height() >= laidOut.height(), whole);
        endWith(p, SIGTERM);
        QCOMPARE(p.exitCode(), 0);
    }
};

KV_TEST_MAIN(TestDesktop, QCoreApplication)
#include "tst_desktop.moc"
