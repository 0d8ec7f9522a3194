// The program as the desktop sees it: its command line, the act files' own
// type, an act handed to the running copy (and what else may reach its
// socket), the unsaved act recovered after kill -9 and SIGTERM, the window and
// the print preview on small and scaled screens, the fonts it draws with. The
// real program as a process, shown in a real X server (Xvfb); the test drive
// (the program with commands on its standard input) where only the program
// can tell what it shows.
#include "entry/recovery.h"
#include "model/actfile.h"
#include "model/storage.h"
#include "testenv.h"
#include "files.h"
#include "xserver.h"

#include <QCoreApplication>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <vector>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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
    // Whole enough for its document: it can be printed.
    h.Texts[HeaderField::ChairName] = QStringLiteral("Иванов И.И.");
    h.Texts[HeaderField::Member1Name] = QStringLiteral("Петров П.П.");
    h.Texts[HeaderField::Member2Name] = QStringLiteral("Сидоров С.С.");
    h.Texts[HeaderField::Master] = QStringLiteral("Козлов К.К.");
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

// The running copy's end of the hand-over.
QString socketPath()
{
    return qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/karvelon-44273cyw9161zs370z100.socket");
}

// A connection to the running copy's socket, as any program of the user's may open one.
int connectToCopy()
{
    const QByteArray path = QFile::encodeName(socketPath());
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()) + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const timeval wait {10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct Answer {
    QByteArray said;     // what the copy answered
    qint64 taken = 0;    // how much of the message it took before it closed
};

// One message: written as far as the copy reads it, its end marked by
// shutting the writing down, then the answer until the copy closes.
Answer handOver(const QByteArray &message)
{
    Answer a;
    const int fd = connectToCopy();
    if (fd < 0)
        return a;
    while (a.taken < message.size()) {
        const ssize_t n = ::send(fd, message.constData() + a.taken, std::size_t(qMin<qint64>(message.size() - a.taken, 65536)),
                                 MSG_NOSIGNAL);
        if (n <= 0)
            break;
        a.taken += n;
    }
    ::shutdown(fd, SHUT_WR);
    char buffer[256];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        a.said.append(buffer, n);
    ::close(fd);
    return a;
}

// Whether the other end has closed the connection.
bool closedByCopy(int fd)
{
    pollfd p {fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0)
        return false;
    char byte;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

int openDescriptors(qint64 pid)
{
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

void setFileLimit(qint64 pid, rlim_t soft)
{
    rlimit limit {};
    QCOMPARE(::prlimit(pid_t(pid), RLIMIT_NOFILE, nullptr, &limit), 0);
    limit.rlim_cur = soft;
    QCOMPARE(::prlimit(pid_t(pid), RLIMIT_NOFILE, &limit, nullptr), 0);
}

// The program with the test drive on its standard input (tests/drive).
class Drive {
public:
    Drive(const kvtest::XServer &x, const QString &scale = {}, const QString &fontConfig = {},
          const QStringList &args = {})
    {
        QProcessEnvironment env = x.environment();
        if (!scale.isEmpty())
            env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
        if (!fontConfig.isEmpty())
            env.insert(QStringLiteral("FONTCONFIG_FILE"), fontConfig);
        m_p.setProcessEnvironment(env);
        m_p.start(QStringLiteral(KV_DRIVE_PATH), args);
        m_p.waitForStarted();
        waitFor("ready");
    }
    ~Drive()
    {
        if (m_p.state() != QProcess::NotRunning) {
            m_p.kill();
            m_p.waitForFinished();
        }
    }
    // One command; what the program said before it was done.
    QStringList send(const QStringList &fields)
    {
        m_p.write((fields.join(u'\t') + u'\n').toUtf8());
        return waitFor("done");
    }
    bool quit()
    {
        send({QStringLiteral("quit")});
        return m_p.waitForFinished(20000);
    }

private:
    QStringList waitFor(const QByteArray &word)
    {
        QStringList said;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 60000 && m_p.state() == QProcess::Running) {
            while (m_p.canReadLine()) {
                const QByteArray line = m_p.readLine().chopped(1);
                if (line == word)
                    return said;
                said << QString::fromUtf8(line);
            }
            m_p.waitForReadyRead(1000);
        }
        said << QStringLiteral("(the program did not say %1: %2)")
                    .arg(QString::fromLatin1(word), QString::fromUtf8(m_p.readAllStandardError().right(500)));
        return said;
    }
    QProcess m_p;
};

// The fonts of a machine that has only what the package declares: the font
// files of each dependency (its first choice), which also meet fontconfig's
// own need of a font. A fontconfig configuration of those alone, in `folder`.
QString declaredFontsOnly(const QString &folder)
{
    QFile cmake(QStringLiteral(KV_PACKAGING_FILE));
    if (!cmake.open(QIODevice::ReadOnly))
        qFatal("no %s", KV_PACKAGING_FILE);
    static const QRegularExpression dependsLine(QStringLiteral(R"re(CPACK_DEBIAN_KARVELON_PACKAGE_DEPENDS\s+"([^"]*)")re"));
    const QString depends = dependsLine.match(QString::fromUtf8(cmake.readAll())).captured(1);
    QDir().mkpath(folder + QStringLiteral("/fonts"));
    int fonts = 0;
    for (const QString &choices : depends.split(u',')) {
        const QString package = choices.section(u'|', 0, 0).trimmed().section(u' ', 0, 0);
        QProcess dpkg;
        dpkg.start(QStringLiteral("dpkg"), {QStringLiteral("-L"), package});
        dpkg.waitForFinished(20000);
        if (dpkg.exitCode() != 0)
            qFatal("%s is not installed (tools/setup-debian.sh installs it)", qPrintable(package));
        for (const QString &file : QString::fromUtf8(dpkg.readAllStandardOutput()).split(u'\n'))
            if (file.endsWith(u".ttf") || file.endsWith(u".otf") || file.endsWith(u".ttc"))
                fonts += QFile::link(file, folder + QStringLiteral("/fonts/") + QFileInfo(file).fileName());
    }
    if (fonts == 0)
        qFatal("the package declares no font: %s", qPrintable(depends));
    QFile config(folder + QStringLiteral("/fonts.conf"));
    config.open(QIODevice::WriteOnly);
    config.write("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
                 "  <dir>" + QFile::encodeName(folder) + "/fonts</dir>\n"
                 "  <cachedir>" + QFile::encodeName(folder) + "/cache</cachedir>\n"
                 "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n</fontconfig>\n");
    return config.fileName();
}

QRect rectOf(const QString &text)
{
    const QStringList n = text.split(u',');
    return n.size() == 4 ? QRect(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt()) : QRect();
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
        // A path is one line of the hand-over: "ПД-5\n06.03.2012.cod" once opened
        // "ПД-5" in the running copy. Refused with one line saying why (never the path).
        const QString lineBreak = QStringLiteral("karvelon: путь к файлу содержит перевод строки");
        QTest::newRow("line break") << QStringList{QStringLiteral("ПД-5\n06.03.2012.cod")} << 2 << QString() << lineBreak;
        QTest::newRow("carriage return") << QStringList{QStringLiteral("ПД-5\r06.03.2012.cod")} << 2 << QString()
                                         << QStringLiteral("karvelon: путь к файлу содержит возврат каретки");
        QTest::newRow("line break in an address") << QStringList{QStringLiteral("file:///tmp/%D0%9F%D0%94-5%0A06.03.2012.cod")}
                                                  << 2 << QString() << lineBreak;
        QTest::newRow("NUL in an address") << QStringList{QStringLiteral("file:///tmp/%D0%9F%D0%94-5%0006.03.2012.cod")}
                                           << 2 << QString() << QStringLiteral("karvelon: путь к файлу содержит нулевой символ");
        QTest::newRow("longer than a path") << QStringList{QStringLiteral("/") + QString(2100, u'п')} << 2 << QString()
                                            << QStringLiteral("karvelon: путь к файлу длиннее 4095 байт");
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
        if (err.startsWith(u"karvelon: путь"))
            QVERIFY2(complained.startsWith(err) && complained.count(u'\n') == 1, qPrintable(complained));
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

    // What reaches the running copy's socket is one line, a path no longer
    // than the system allows; anything else opens nothing, shows nothing,
    // and is not even read to its end when it is longer than any path.
    void handOverMessages_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("readToItsEnd");
        const QByteArray act = QFile::encodeName(ActsDir() + QStringLiteral("/ПД-5"));
        QTest::newRow("two lines") << act + "\n06.03.2012.cod\n" << true;
        QTest::newRow("carriage return") << act + "\r\n" << true;
        QTest::newRow("NUL") << act + QByteArray(1, '\0') + "06.03.2012.cod\n" << true;
        QTest::newRow("without its end") << act << true;
        QTest::newRow("a megabyte") << act + '/' + QByteArray(1 << 20, 'x') + '\n' << false;
    }
    void handOverMessages()
    {
        QFETCH(QByteArray, message);
        QFETCH(bool, readToItsEnd);
        writeAct(QStringLiteral("ПД-5"), {QStringLiteral("Стр.5")});
        kvtest::XServer x(QSize(1366, 768));
        QProcess running;
        start(running, x);
        QTRY_COMPARE_WITH_TIMEOUT(programWindows(x), QStringList{ProgramTitle()}, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socketPath()), 20000);

        const Answer answer = handOver(message);
        QVERIFY2(answer.said != "ok\n", answer.said.constData());
        QCOMPARE(answer.taken == message.size(), readToItsEnd);
        // It serves on: a start without an act brings it forward, with no act and no notice.
        QCOMPARE(handOver("\n").said, QByteArray("ok\n"));
        QVERIFY(!QFileInfo::exists(ActsDir() + QStringLiteral("/.~kvlock.ПД-5#")));
        QCOMPARE(programWindows(x), QStringList{ProgramTitle()});
        endWith(running, SIGTERM);
        QCOMPARE(running.exitCode(), 0);
    }

    // A notice names a path in a line, by its beginning and the file's name
    // (here 3,700 bytes, below what the socket takes): laid out whole, long
    // paths held the window for seconds (minutes for megabytes), and the box
    // showed only their beginning.
    void longPathNoticeNamesTheFile_data()
    {
        QTest::addColumn<bool>("handedOver");
        QTest::newRow("on the command line") << false;
        QTest::newRow("handed over") << true;
    }
    void longPathNoticeNamesTheFile()
    {
        QFETCH(bool, handedOver);
        const QString path = ActsDir() + (u'/' + QString(200, u'к')).repeated(9) + QStringLiteral("/ПД-5 06.03.2012.cod");
        kvtest::XServer x(QSize(1366, 768));
        Drive drive(x, {}, {}, handedOver ? QStringList() : QStringList{path});
        if (handedOver) {
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socketPath()), 20000);
            QCOMPARE(handOver(QFile::encodeName(path) + '\n').said, QByteArray("ok\n"));
        }
        QString notice;
        for (int i = 0; i < 100 && notice.isEmpty(); ++i) {
            for (const QString &line : drive.send({QStringLiteral("state")}))
                if (line.startsWith(u"box\t"))
                    notice = line.section(u'\t', 1, 1);
            if (notice.isEmpty())
                QTest::qWait(200);
        }
        QVERIFY2(notice.size() < 300, qPrintable(notice.left(500)));
        QVERIFY2(notice.contains(u'«' + path.left(29)), qPrintable(notice));
        QVERIFY2(notice.contains(QStringLiteral("…/ПД-5 06.03.2012.cod»")), qPrintable(notice));
        QVERIFY(drive.quit());
    }

    // Connections that send nothing, a process out of descriptors, a burst of
    // requests: the running copy serves a few connections at a time and each
    // for a couple of seconds, keeps its socket whatever happens, and shows
    // one notice at a time for the acts it could not open; a later start still
    // hands its act over.
    void handOverUnderLoad_data()
    {
        QTest::addColumn<int>("idle");     // connections that send nothing
        QTest::addColumn<int>("limit");    // the copy's descriptors meanwhile; 0: two more than it has open
        QTest::addColumn<int>("requests"); // acts handed over that are not there
        QTest::newRow("a thousand idle connections") << 1000 << 1024 << 0;
        QTest::newRow("no descriptor left to accept") << 10 << 0 << 0;
        QTest::newRow("three hundred requests") << 0 << 1024 << 300;
    }
    void handOverUnderLoad()
    {
        QFETCH(int, idle);
        QFETCH(int, limit);
        QFETCH(int, requests);
        // The test itself holds the thousand connections.
        rlimit own {};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &own), 0);
        if (own.rlim_cur < 4096 && own.rlim_cur < own.rlim_max) {
            own.rlim_cur = std::min<rlim_t>(4096, own.rlim_max);
            QCOMPARE(::setrlimit(RLIMIT_NOFILE, &own), 0);
        }
        const QString act = writeAct(QStringLiteral("ПД-4 06.03.2012.cod"), {QStringLiteral("Стр.7")});
        kvtest::XServer x(QSize(1366, 768));
        QProcess running;
        start(running, x);
        QTRY_COMPARE_WITH_TIMEOUT(programWindows(x), QStringList{ProgramTitle()}, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socketPath()), 20000);
        rlimit before {};
        QCOMPARE(::prlimit(pid_t(running.processId()), RLIMIT_NOFILE, nullptr, &before), 0);
        setFileLimit(running.processId(), limit ? rlim_t(limit) : rlim_t(openDescriptors(running.processId()) + 2));

        // The connections, each kept open by the test.
        std::vector<int> connections;
        for (int i = 0; i < idle; ++i)
            if (const int fd = connectToCopy(); fd >= 0)
                connections.push_back(fd);
        QTest::qWait(1000);
        setFileLimit(running.processId(), before.rlim_cur);
        QVERIFY(!connections.empty() || idle == 0);
        // None is served longer than a couple of seconds: the copy closes them all.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(connections.begin(), connections.end(), closedByCopy), 15000);
        for (const int fd : connections)
            ::close(fd);

        // Each answered at once: taken into the queue, or the copy is busy.
        int taken = 0;
        for (int i = 0; i < requests; ++i) {
            const QByteArray said = handOver(QFile::encodeName(ActsDir() + QStringLiteral("/нет-%1.cod").arg(i)) + '\n').said;
            QVERIFY2(said == "ok\n" || said == "busy\n", said.constData());
            taken += said == "ok\n";
        }
        // One notice at a time, each naming several acts.
        const auto shownNotices = [&x] {
            QStringList ids;
            for (const kvtest::XWindow &w : x.windows())
                if (w.name == u"Внимание")
                    ids << w.id;
            return ids;
        };
        int notices = 0;
        while (requests > 0) {
            if (!QTest::qWaitFor([&] { return !shownNotices().isEmpty(); }, 3000))
                break;
            QTest::qWait(300);
            const QStringList shown = shownNotices();
            QCOMPARE(shown.size(), 1);
            ++notices;
            // "ОК", once the box has the keyboard.
            bool answered = false;
            for (int i = 0; i < 20 && !answered; ++i) {
                x.key(QStringLiteral("Return"));
                answered = QTest::qWaitFor([&] { return !shownNotices().contains(shown.front()); }, 1000);
            }
            QVERIFY(answered);
        }
        QVERIFY2(notices >= 1 || requests == 0, "no notice");
        QVERIFY2(notices < taken || requests == 0, qPrintable(QStringLiteral("%1 notices for %2 acts").arg(notices).arg(taken)));

        // The socket stayed, and a later start hands its act over.
        QVERIFY(QFileInfo::exists(socketPath()));
        QProcess again;
        start(again, x, {act});
        QVERIFY(again.waitForFinished(30000));
        QVERIFY2(again.exitCode() == 0, again.readAllStandardError().constData());
        QTRY_COMPARE_WITH_TIMEOUT(programWindows(x), QStringList{title(QStringLiteral("ПД-4 06.03.2012.cod"))}, 20000);
        endWith(running, SIGTERM);
        QCOMPARE(running.exitCode(), 0);
    }

    // The print preview takes most of the screen its window is on, and its
    // «Печать» is in view, on a small screen and at a large scale too (Qt's
    // own size of about 690×510 pushed it into the toolbar's overflow there).
    void printPreviewFitsTheScreen_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QString>("scale");
        QTest::newRow("1024×600 at 100 %") << QSize(1024, 600) << QStringLiteral("1.0");
        QTest::newRow("1920×1080 at 200 %") << QSize(1920, 1080) << QStringLiteral("2.0");
        QTest::newRow("1920×1080 at 100 %") << QSize(1920, 1080) << QStringLiteral("1.0");
    }
    void printPreviewFitsTheScreen()
    {
        QFETCH(QSize, screen);
        QFETCH(QString, scale);
        const QString act = writeAct(QStringLiteral("ПД-3 05.03.2012.cod"), {QStringLiteral("Стр.5")});
        kvtest::XServer x(screen);
        Drive drive(x, scale);
        QStringList said = drive.send({QStringLiteral("open"), act});
        said += drive.send({QStringLiteral("do"), QStringLiteral("Print")});
        QStringList preview;
        for (const QString &line : said)
            if (line.startsWith(u"preview\t"))
                preview = line.split(u'\t');
        QVERIFY2(preview.size() == 4, qPrintable(said.join(u'\n')));
        const QRect shown = rectOf(preview[1]);
        const QRect room = rectOf(preview[2]);
        QVERIFY2(room.contains(shown), qPrintable(preview.join(u' ')));
        QVERIFY2(shown.width() >= room.width() * 8 / 10 && shown.height() >= room.height() * 3 / 4,
                 qPrintable(preview.join(u' ')));
        QCOMPARE(preview[3], QStringLiteral("1"));
        QVERIFY(drive.quit());
    }

    // On a machine with only the fonts the package declares, everything is
    // drawn: the message boxes in a proportional font (there "sans-serif" was
    // Liberation Mono), every text of the window with glyphs (the date
    // fields' «▾» was not in Liberation).
    void declaredFontsDrawEverything_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("message boxes") << QStringLiteral("font");
        QTest::newRow("the window's texts") << QStringLiteral("missing");
    }
    void declaredFontsDrawEverything()
    {
        QFETCH(QString, what);
        QTemporaryDir fonts;
        const QString config = declaredFontsOnly(fonts.path());
        kvtest::XServer x(QSize(1366, 768));
        Drive drive(x, {}, config);
        QStringList found;
        for (const QString &line : drive.send({QStringLiteral("fonts")}))
            if (line.startsWith(what + u'\t'))
                found << line;
        if (what == u"font") {
            QCOMPARE(found.size(), 1);
            QVERIFY2(found[0].endsWith(u"\t0"), qPrintable(found[0]));
        } else {
            QCOMPARE(found, QStringList());
        }
        QVERIFY(drive.quit());
    }
};

KV_TEST_MAIN(TestDesktop, QCoreApplication)
#include "tst_desktop.moc"
