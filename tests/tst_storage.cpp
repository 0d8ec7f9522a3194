// Folders, act file names and the atomic save.
#include "testenv.h"
#include "files.h"
#include "bytetree.h"
#include "filesizelimit.h"

#include "model/archive.h"
#include "model/storage.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QDateTime>
#include <QElapsedTimer>

#include <csignal>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kv;
using kvtest::ReadAll;
using kvtest::WriteAll;

namespace {

// Runs `body` in a child process and returns what it wrote to the pipe, and
// how it ended (exit code, or minus the signal that killed it).
struct ChildResult {
    // Exit code of a child that ended by itself, or the negated number of the signal that killed
    // it; -1000 when the pipe could not be made, a value neither an exit code nor a signal can
    // produce.
    int status = 0;
    QByteArray out;
};
// The child is a fork of the whole test process, so `body` sees the test's variables as they were
// at the fork. Anything it changes, such as user ids, namespaces, limits or signal dispositions,
// stays in the child.
template <class Body>
ChildResult InChild(Body body)
{
    // [0] is the read end kept by the parent, and [1] is the write end handed to the child.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {-1000, {}};
    // A failed fork returns -1. That case falls through to the parent branch, and waitpid then
    // finds no child.
    const pid_t pid = ::fork();
    // Child branch: it hands back only bytes and an exit code. It ends with _exit, so no atexit
    // handlers or destructors inherited from the parent run twice.
    if (pid == 0) {
        ::close(pipeFds[0]);
        // Whatever the body returns is the child's whole report. Messages are passed back as
        // UTF-8.
        const QByteArray out = body();
        // A failed write to the pipe ends the child with code 3, so the parent sees a nonzero
        // status instead of a silent empty report.
        if (::write(pipeFds[1], out.constData(), std::size_t(out.size())) < 0)
            ::_exit(3);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    // The parent has already closed its copy of the write end. Without that, read below would
    // never see end of file and the loop would wait forever.
    ChildResult r;
    char buffer[4096];
    ssize_t n;
    // Reads until end of file. End of file comes when the child exits and its write end closes, so
    // output larger than the pipe buffer is still collected whole.
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        r.out.append(buffer, n);
    ::close(pipeFds[0]);
    // waitpid reaps the child after the pipe drains, so a child blocked writing a large report is
    // never waited on first.
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Example: a child killed by SIGXFSZ gives -SIGXFSZ, and a child that called _exit(0) gives 0.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return r;
}

// Names of every non-folder entry, in name order. Hidden matters because the writer's temporary
// files start with a dot. System also lists fifos and dangling links, so a leftover of any kind
// shows up in comparisons.
QStringList AllFiles(const QString &folder)
{
    // Folders are not listed, so a folder a test created at a target name never appears in these
    // listings.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

// Each slot named with _data fills a table, and QtTest runs the slot of the same name once per
// row.
class TestStorage : public QObject {
    Q_OBJECT
private slots:
    void actFileName_data();
    void actFileName();
    void withTrailingSeparator_data();
    void withTrailingSeparator();
    void actsFolder();
    void settingsPath();
    void atomicSave();
    void failedSaveKeepsOldFile_data();
    void failedSaveKeepsOldFile();
    void specialFilesAreNotRead_data();
    void specialFilesAreNotRead();
    void specialTargetsAreNotWritten_data();
    void specialTargetsAreNotWritten();
    void noReplaceRefusesAnExistingFile();
    void permissionsAreKept();
    void tooMuchToWrite();
    void keepCopyBeside();
    void leftoversOfKilledSaves();
    void causesInRussian_data();
    void causesInRussian();
    void longPathsLoseTheirMiddle_data();
    void longPathsLoseTheirMiddle();
    void readOnlyFolderInRussian();
    void fileSizeLimitFailsTheWrite();
    void nativeNameAndPermissions();
    void archivePair_data();
    void archivePair();
    void archiveKeepsEveryEarlierPair();
    void archiveAcrossDisks_data();
    void archiveAcrossDisks();
};

// Rows pair a section number and a date with the expected act file name. A refused row leaves the
// name empty and instead names the form field its message must blame.
void TestStorage::actFileName_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("name");  // empty when refused
    QTest::addColumn<QString>("field"); // the field the message names
    const QString date = QStringLiteral("05.03.2012");
    const QString section = QStringLiteral("Номер околотка");
    const QString dateField = QStringLiteral("Дата проверки");
    // Accepted names are "ПД-", the section, a space, the date as given, then ".cod".
    QTest::newRow("ordinary") << QStringLiteral("3") << date << QStringLiteral("ПД-3 05.03.2012.cod") << QString();
    QTest::newRow("two digits") << QStringLiteral("12") << QStringLiteral("06.03.2012")
                                << QStringLiteral("ПД-12 06.03.2012.cod") << QString();
    // The refused sections are empty, contain a path separator of either kind, climb with "..",
    // hold a NUL, a newline or a colon. The test requires that none of them yields a name.
    QTest::newRow("section empty") << QString() << date << QString() << section;
    QTest::newRow("section slash") << QStringLiteral("3/4") << date << QString() << section;
    QTest::newRow("section backslash") << QStringLiteral("3\\4") << date << QString() << section;
    QTest::newRow("section dot dot") << QStringLiteral("..") << date << QString() << section;
    QTest::newRow("section NUL") << QString(QChar(0)) << date << QString() << section;
    QTest::newRow("section newline") << QStringLiteral("3\n") << date << QString() << section;
    QTest::newRow("section colon") << QStringLiteral("3:") << date << QString() << section;
    // The refused dates are empty, use slashes, try to climb folders, or hold a tab or DEL control
    // character. Each must blame the date field.
    QTest::newRow("date empty") << QStringLiteral("3") << QString() << QString() << dateField;
    QTest::newRow("date slashes") << QStringLiteral("3") << QStringLiteral("05/03/2012") << QString() << dateField;
    QTest::newRow("date climbs") << QStringLiteral("3") << QStringLiteral("../../x") << QString() << dateField;
    QTest::newRow("date tab") << QStringLiteral("3") << QStringLiteral("05.03\t2012") << QString() << dateField;
    QTest::newRow("date DEL") << QStringLiteral("3") << QStringLiteral("05.03.2012\x7f") << QString() << dateField;
}

void TestStorage::actFileName()
{
    QFETCH(QString, section);
    QFETCH(QString, date);
    QFETCH(QString, name);
    QFETCH(QString, field);
    // ActFileName returns either a name or a fault whose message names the field.
    const ActNameResult r = ActFileName(section, date);
    QCOMPARE(r.Name, name);
    if (field.isEmpty()) {
        QVERIFY(!r.Fault);
        // For accepted input the two functions must agree: the base name plus ".cod" is exactly
        // the file name.
        QCOMPARE(ActBaseName(section, date).Name + QStringLiteral(".cod"), name);
    } else {
        // The message must begin with the field's label in guillemets, so the user can tell which
        // field to correct.
        QVERIFY2(r.message().startsWith(QStringLiteral("Поле «") + field + u'»'), qPrintable(r.message()));
    }
}

void TestStorage::withTrailingSeparator_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    // An empty path stays empty and does not become "/".
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("plain") << QStringLiteral("/home/u") << QStringLiteral("/home/u/");
    QTest::newRow("has one") << QStringLiteral("/home/u/") << QStringLiteral("/home/u/");
    // A path that already ends in a separator, root included, gets no second one.
    QTest::newRow("root") << QStringLiteral("/") << QStringLiteral("/");
}

void TestStorage::withTrailingSeparator()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(WithTrailingSeparator(path), expected);
}

// The documents folder lies in the test's temporary home.
void TestStorage::actsFolder()
{
    // testenv points the home folder at a temporary one. Everything this test removes lies there.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Guards the recursive removal below: it runs only on a documents folder inside the test home.
    QVERIFY(documents.startsWith(QDir::homePath()));
    // The acts folder is expected directly under the documents folder, with the Cyrillic name
    // shown.
    const QString expected = documents + QStringLiteral("/Карвелон");

    // Created together with a missing documents folder, then found again.
    QVERIFY(QDir(documents).removeRecursively());
    // Called with the documents folder gone, GetActsFolder must create both levels.
    PathResult r = GetActsFolder();
    QVERIFY2(!r.Fault, qPrintable(r.message()));
    QCOMPARE(r.Path, expected);
    QVERIFY(QFileInfo(expected).isDir());
    // A second call finds the existing folder and reports the same path.
    QCOMPARE(GetActsFolder().Path, expected);

    // A file in its place cannot become the folder.
    QVERIFY(QDir(expected).removeRecursively());
    // A regular file now sits at the folder's path. The lookup must fail, not replace the file or
    // return its path.
    QVERIFY(WriteAll(expected, "x"));
    r = GetActsFolder();
    QVERIFY(r.Path.isEmpty());
    // The failure message must contain the blocked path.
    QVERIFY2(r.message().contains(expected), qPrintable(r.message()));
    // Removes the blocking file so later tests find the home as before.
    QVERIFY(QFile::remove(expected));
}

void TestStorage::settingsPath()
{
    // The settings file is expected under "config/karvelon" in the home folder.
    QCOMPARE(SettingsPath(), QDir::homePath() + QStringLiteral("/config/karvelon/Nastr.ini"));
}

void TestStorage::atomicSave()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ПД-3 05.03.2012.cod"));
    // Three saves of 5, 14 and 3 bytes. If the last one merely overwrote in place, "3rd" would be
    // followed by the tail of "second, longer".
    QVERIFY(WriteFileAtomically(path, "first", Operation::WriteAct));
    QVERIFY(WriteFileAtomically(path, "second, longer", Operation::WriteAct));
    QVERIFY(WriteFileAtomically(path, "3rd", Operation::WriteAct));
    QCOMPARE(ReadAll(path), QByteArray("3rd"));
    // The hidden entries are listed too, so a temporary file left by any of the saves would make
    // this list longer than one.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("ПД-3 05.03.2012.cod")});
}

void TestStorage::failedSaveKeepsOldFile_data()
{
    // Each row names a way of failing and the size of the replacement bytes.
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("size");
    // Smaller than Qt's write buffer: the failure would only show at commit.
    QTest::newRow("short write, small file") << QStringLiteral("size limit") << 4096;
    // 256 KiB is far beyond the 1000-byte limit set below. The failure then shows while writing,
    // not only at commit.
    QTest::newRow("short write, large file") << QStringLiteral("size limit") << 256 * 1024;
    // Uses the existing act.cod as if it were a folder, so the path cannot be reached.
    QTest::newRow("folder is a file") << QStringLiteral("parent file") << 4096;
    // The target name is a folder, which no save may replace.
    QTest::newRow("target is a folder") << QStringLiteral("folder") << 4096;
}

// A save that fails leaves the previous file whole and no temporary file
// behind, and the message names the file.
void TestStorage::failedSaveKeepsOldFile()
{
    QFETCH(QString, failure);
    QFETCH(int, size);
    QTemporaryDir dir;
    const QByteArray old(3000, 'o');
    const QByteArray replacement(size, 'n');
    QString path = dir.filePath(QStringLiteral("act.cod"));
    QVERIFY(WriteAll(path, old));

    Result saved;
    if (failure == u"size limit") {
        // A file-size limit of 1000 bytes, below both the old 3000-byte file and every
        // replacement. It exists only for this one save.
        kvtest::FileSizeLimit limit(1000);
        QVERIFY(limit.ok());
        saved = WriteFileAtomically(path, replacement, Operation::WriteAct);
    } else if (failure == u"parent file") {
        // The target now lies inside act.cod, which is a regular file.
        path += QStringLiteral("/inner.cod");
        saved = WriteFileAtomically(path, replacement, Operation::WriteAct);
    } else {
        // This row targets a separate name that is made a folder. act.cod still stays unchanged.
        path = dir.filePath(QStringLiteral("folder.cod"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.cod")));
        saved = WriteFileAtomically(path, replacement, Operation::WriteAct);
    }
    QVERIFY(!saved);
    const QString error = saved.message();
    // The message quotes the path that was asked for. In the "parent file" row that is the inner
    // path, not act.cod.
    QVERIFY2(error.startsWith(QStringLiteral("Акт не сохранён: не удалось записать файл «%1»").arg(path)),
             qPrintable(error));
    QVERIFY2(error.endsWith(QStringLiteral("Прежний файл не изменён.")), qPrintable(error));
    // Reads act.cod by its own name, because `path` may have been changed above.
    QCOMPARE(ReadAll(dir.filePath(QStringLiteral("act.cod"))), old);
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    // Only the old act remains. A temporary file would show here because hidden files are listed;
    // the folder of the last row does not show because only files are listed.
    QCOMPARE(left, QStringList{QStringLiteral("act.cod")});
}

void TestStorage::specialFilesAreNotRead_data()
{
    // "kind" selects what is put at the path, "cause" is the expected Cause value, and "words"
    // must appear in the message.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("cause");
    QTest::addColumn<QString>("words");
    QTest::newRow("fifo") << QStringLiteral("fifo") << int(Cause::NotRegular) << QStringLiteral("это не обычный файл");
    QTest::newRow("link to /dev/zero") << QStringLiteral("zero") << int(Cause::NotRegular)
                                       << QStringLiteral("это не обычный файл");
    QTest::newRow("/dev/null") << QStringLiteral("null") << int(Cause::NotRegular)
                               << QStringLiteral("это не обычный файл");
    QTest::newRow("folder") << QStringLiteral("folder") << int(Cause::IsFolder) << QStringLiteral("это папка");
    // One byte more than MaxFileSize. The message must quote the limit in megabytes.
    QTest::newRow("one byte over the limit") << QStringLiteral("huge") << int(Cause::TooLarge)
                                             << QStringLiteral("файл больше 64 МБ");
    // A dangling link is the only row where the file counts as missing.
    QTest::newRow("link to nothing") << QStringLiteral("dangling") << int(Cause::NotFound)
                                     << QStringLiteral("файл не найден");
    // A path that passes through a regular file is reported as a missing folder.
    QTest::newRow("path through a file") << QStringLiteral("notdir") << int(Cause::NoFolder)
                                         << QStringLiteral("папка не существует");
}

// Only regular files are read, none larger than any the program writes, and a
// pipe never blocks the reader (the test would hang).
void TestStorage::specialFilesAreNotRead()
{
    QFETCH(QString, kind);
    QFETCH(int, cause);
    QFETCH(QString, words);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("ПД-3 05.03.2012.cod"));
    // mkfifo needs the name in the system's encoding.
    const QByteArray native = QFile::encodeName(path);
    // Opening a fifo for reading with a plain open blocks until a writer appears. A reader that
    // opened it without checking would hang here.
    if (kind == u"fifo")
        QCOMPARE(::mkfifo(native.constData(), 0644), 0);
    else if (kind == u"zero")
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    else if (kind == u"null")
        path = QStringLiteral("/dev/null");
    else if (kind == u"folder")
        QVERIFY(QDir(dir.path()).mkdir(QFileInfo(path).fileName()));
    else if (kind == u"huge") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(MaxFileSize + 1)); // sparse: no disk is spent
    } else if (kind == u"dangling")
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone.cod")), path));
    else if (kind == u"notdir") {
        QVERIFY(WriteAll(dir.filePath(QStringLiteral("file")), "x"));
        // The path passes through "file", which is a regular file, so the system reports that a
        // component is not a folder.
        path = dir.filePath(QStringLiteral("file/ПД-3 05.03.2012.cod"));
    }
    // The timer catches a read that blocked and was later released: anything slower than 5 seconds
    // fails the row.
    QElapsedTimer t;
    t.start();
    const FileBytes r = ReadWholeFile(path, Operation::ReadAct);
    QVERIFY(t.elapsed() < 5000);
    // A refusal returns no bytes at all, not a partial read.
    QVERIFY(r.Bytes.isEmpty());
    QVERIFY(r.Fault);
    QCOMPARE(int(r.Fault->Why), cause);
    const QString message = Describe(r.Fault);
    // Each refusal message begins by quoting the path and then gives the cause after a colon.
    QVERIFY2(message.startsWith(QStringLiteral("Не удалось открыть файл «%1»: ").arg(path)), qPrintable(message));
    QVERIFY2(message.contains(words), qPrintable(message));
    // Missing is set only for the dangling link. Every other refusal is a fault about something
    // that is there.
    QCOMPARE(r.Missing, kind == u"dangling");
}

void TestStorage::specialTargetsAreNotWritten_data()
{
    // "kind" builds the target; cause -1 means the save must succeed.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("cause"); // -1: written
    QTest::newRow("plain file") << QStringLiteral("plain") << -1;
    // A link is refused even when it points at another act in the same folder.
    QTest::newRow("link to an act in the folder") << QStringLiteral("link in") << int(Cause::IsLink);
    // A real subfolder of the acts folder is still inside it.
    QTest::newRow("in a subfolder") << QStringLiteral("subfolder") << -1;
    QTest::newRow("link to a file outside") << QStringLiteral("link out") << int(Cause::IsLink);
    // A folder link inside the acts folder that leads out is judged by where it leads, not by
    // where its name lies.
    QTest::newRow("subfolder that is a link outside") << QStringLiteral("folder link out")
                                                      << int(Cause::OutsideFolder);
    QTest::newRow("path outside") << QStringLiteral("outside") << int(Cause::OutsideFolder);
    QTest::newRow("link to nothing") << QStringLiteral("dangling") << int(Cause::IsLink);
    QTest::newRow("fifo") << QStringLiteral("fifo") << int(Cause::NotRegular);
    QTest::newRow("link to /dev/null") << QStringLiteral("null") << int(Cause::IsLink);
    QTest::newRow("folder") << QStringLiteral("folder") << int(Cause::IsFolder);
}

// An act is written only into the acts folder and never through a link, not
// even one to another act; nothing but a regular file is replaced.
void TestStorage::specialTargetsAreNotWritten()
{
    QFETCH(QString, kind);
    QFETCH(int, cause);
    QTemporaryDir dir;
    // The acts folder with its archive subfolder, and a sibling folder outside it. Both live in
    // one temporary folder.
    const QString acts = dir.filePath(QStringLiteral("Карвелон"));
    const QString outside = dir.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(acts + QStringLiteral("/Отработанные")));
    QVERIFY(QDir().mkpath(outside));
    const QByteArray old = "old act";
    QString path = acts + QStringLiteral("/ПД-3 05.03.2012.cod");
    QString written = path; // where the bytes should land
    const QString far = outside + QStringLiteral("/ПД-1 01.01.2012.cod");
    // Every row starts with a file outside the acts folder. The end of the test checks that it was
    // never touched.
    QVERIFY(WriteAll(far, old));
    if (kind == u"plain") {
        QVERIFY(WriteAll(path, old));
    } else if (kind == u"link in") {
        written = acts + QStringLiteral("/ПД-2 02.02.2012.cod");
        QVERIFY(WriteAll(written, old));
        // `path` becomes a link to a second act. A write through the link would change that act,
        // so `written` names it.
        QVERIFY(QFile::link(written, path));
    } else if (kind == u"subfolder") {
        // The target and the landing place are the same new file in the subfolder; nothing exists
        // there before the save.
        path = written = acts + QStringLiteral("/Отработанные/ПД-3 05.03.2012.cod");
    } else if (kind == u"link out") {
        QVERIFY(QFile::link(far, path));
    } else if (kind == u"folder link out") {
        // The link lives inside the acts folder but leads to the outside folder, so the target
        // resolves to `far`.
        QVERIFY(QFile::link(outside, acts + QStringLiteral("/ссылка")));
        path = acts + QStringLiteral("/ссылка/ПД-1 01.01.2012.cod");
    } else if (kind == u"outside") {
        path = far;
    } else if (kind == u"dangling") {
        // A link to a name that does not exist. Following it would create a file wherever it
        // points.
        QVERIFY(QFile::link(acts + QStringLiteral("/нет.cod"), path));
    } else if (kind == u"fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    } else if (kind == u"null") {
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), path));
    } else if (kind == u"folder") {
        QVERIFY(QDir().mkdir(path));
    }
    // Snapshot of the acts folder, hidden and special entries included, to prove a refused save
    // adds nothing.
    const QStringList before = AllFiles(acts);
    // Replace is true and `acts` is passed as the folder the rows expect every write to stay
    // inside.
    const Result r = WriteFileAtomically(path, "new act", Operation::WriteAct, WriteOptions{true, acts, {}});
    if (cause < 0) {
        QVERIFY2(r, qPrintable(r.message()));
        QCOMPARE(ReadAll(written), QByteArray("new act"));
        // The name asked for exists after a successful save; in the subfolder row it is newly
        // created.
        QVERIFY(QFileInfo(path).exists());
    } else {
        QVERIFY(!r);
        QCOMPARE(int(r.Fault->Why), cause);
        QVERIFY2(r.message().startsWith(QStringLiteral("Акт не сохранён")), qPrintable(r.message()));
        // A refused save must not leave even a temporary file in the acts folder.
        QCOMPARE(AllFiles(acts), before); // nothing new, no temporary file
        if (kind == u"fifo")
            QVERIFY(QFileInfo(path).isFile() == false && QFileInfo::exists(path));
        if (kind == u"folder link out")
            QVERIFY2(r.message().contains(QStringLiteral("вне папки актов")), qPrintable(r.message()));
        if (kind == u"link out" || kind == u"folder link out")
            QVERIFY2(r.message().contains(far), qPrintable(r.message()));
        if (kind == u"link in")
            QCOMPARE(ReadAll(written), QByteArray("old act")); // the act behind the link is untouched
    }
    QCOMPARE(ReadAll(far), old); // the file outside is never touched
    // Nothing was added beside the outside file, not even a temporary one.
    QCOMPARE(AllFiles(outside), QStringList{QStringLiteral("ПД-1 01.01.2012.cod")});
}

// The save API can refuse to replace: a new act never lands on a taken name
// unless the caller says so.
void TestStorage::noReplaceRefusesAnExistingFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ПД-3 05.03.2012.cod"));
    // With Replace false the first save succeeds because the name is still free.
    QVERIFY(WriteFileAtomically(path, "first", Operation::WriteAct, WriteOptions{false, {}, {}}));
    // The second save with Replace false finds the name taken and must fail with Cause::Exists.
    const Result second = WriteFileAtomically(path, "second", Operation::WriteAct, WriteOptions{false, {}, {}});
    QVERIFY(!second);
    QCOMPARE(second.Fault->Why, Cause::Exists);
    // The whole message is fixed: the failed save, the path, the cause, then the assurance that
    // the old file is unchanged.
    QCOMPARE(second.message(), QStringLiteral("Акт не сохранён: не удалось записать файл «%1»: файл с таким именем "
                                              "уже есть. Прежний файл не изменён.")
                                   .arg(path));
    QCOMPARE(ReadAll(path), QByteArray("first"));
    // The refused attempt left no temporary file behind.
    QCOMPARE(AllFiles(dir.path()), QStringList{QFileInfo(path).fileName()});
    // Default options replace, so the same name can still be overwritten when the caller asks for
    // it.
    QVERIFY(WriteFileAtomically(path, "third", Operation::WriteAct));
    QCOMPARE(ReadAll(path), QByteArray("third"));
}

void TestStorage::permissionsAreKept()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("act.cod"));
    QVERIFY(WriteAll(path, "old"));
    // 0640 differs from what a typical umask gives a new file, so a replaced file would show the
    // difference.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    QVERIFY(WriteFileAtomically(path, "new", Operation::WriteAct));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The 07777 mask keeps the setuid, setgid and sticky bits as well as the permission bits, so
    // the comparison covers all of them.
    QCOMPARE(int(st.st_mode & 07777), 0640);
}

// Nothing is written that the readers would refuse.
void TestStorage::tooMuchToWrite()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("act.cod"));
    QVERIFY(WriteAll(path, "old"));
    // One byte over the read limit. The write must be refused before anything is written, because
    // readers would reject the result.
    const Result r = WriteFileAtomically(path, QByteArray(MaxFileSize + 1, 'x'), Operation::WriteAct);
    QVERIFY(!r);
    QCOMPARE(r.Fault->Why, Cause::TooLarge);
    QVERIFY2(r.message().contains(QStringLiteral("больше 64 МБ")), qPrintable(r.message()));
    QCOMPARE(ReadAll(path), QByteArray("old"));
    // The refused save left nothing beside the act, temporary or otherwise.
    QCOMPARE(AllFiles(dir.path()), QStringList{QStringLiteral("act.cod")});
}

void TestStorage::keepCopyBeside()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ПД-3 05.03.2012.cod"));
    QVERIFY(WriteAll(path, "damaged one"));
    // Copies a damaged act to a name beside it, leaving the act itself in place.
    CopyResult r = KeepCopyBeside(path, Operation::KeepActCopy);
    QVERIFY2(!r.Fault, qPrintable(Describe(r.Fault)));
    // The first copy takes the plain suffix.
    QCOMPARE(r.Copy, path + QStringLiteral(".повреждён"));
    QCOMPARE(ReadAll(r.Copy), QByteArray("damaged one"));

    // A second copy never replaces the first; the act itself is untouched.
    QVERIFY(WriteFileAtomically(path, "damaged two", Operation::WriteAct));
    // The first suffix is taken, so the second copy gets "-2".
    r = KeepCopyBeside(path, Operation::KeepActCopy);
    QCOMPARE(r.Copy, path + QStringLiteral(".повреждён-2"));
    QCOMPARE(ReadAll(r.Copy), QByteArray("damaged two"));
    // The earlier copy keeps its bytes.
    QCOMPARE(ReadAll(path + QStringLiteral(".повреждён")), QByteArray("damaged one"));
    // A save replaces the act, never its copies.
    QVERIFY(WriteFileAtomically(path, "saved", Operation::WriteAct));
    // The save replaced only the act; the copy still has what it had.
    QCOMPARE(ReadAll(r.Copy), QByteArray("damaged two"));
    // The act scans read "*.cod": no copy is one.
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.cod")}, QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(path).fileName()});

    // Nothing to keep: no file, or no regular one.
    r = KeepCopyBeside(dir.filePath(QStringLiteral("нет.cod")), Operation::KeepActCopy);
    // A missing file is not a fault: there is simply nothing to keep, so Copy is empty.
    QVERIFY(!r.Fault && r.Copy.isEmpty());
    const QString fifo = dir.filePath(QStringLiteral("fifo.cod"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    // A fifo is not copied and not opened, so this call cannot block; the result is again empty
    // with no fault.
    r = KeepCopyBeside(fifo, Operation::KeepActCopy);
    QVERIFY(!r.Fault && r.Copy.isEmpty());
}

// Only our own temporary files go, and only those nobody writes.
void TestStorage::leftoversOfKilledSaves()
{
    QTemporaryDir dir;
    const QString d = dir.path();
    // The patterns the test accepts: a leading dot, any middle (even empty, as in the last one),
    // then ".kvsave-" and exactly six ASCII letters or digits.
    const QStringList ours = {QStringLiteral(".ПД-3 05.03.2012.cod.kvsave-Ab12Cd"), QStringLiteral(".Nastr.ini.kvsave-zz0099"),
                              QStringLiteral(".kvsave-QWERTY")};
    // Near misses the test expects to be spared: no dot, no ".kvsave-", five or seven characters
    // after it, a "!" in the suffix, or a Cyrillic letter in the suffix.
    const QStringList users = {QStringLiteral("ПД-3 05.03.2012.cod"), QStringLiteral("ПД-3 05.03.2012.cod.backup"),
                               QStringLiteral("ПД-3 05.03.2012.cod.Ab12Cd"), QStringLiteral(".x.kvsave-Ab12C"),
                               QStringLiteral(".x.kvsave-Ab12Cd7"), QStringLiteral("x.kvsave-Ab12Cd"),
                               QStringLiteral(".x.kvsave-Ab12C!"), QStringLiteral(".x.kvsave-Ab1жCd")};
    for (const QString &name : ours + users)
        QVERIFY(WriteAll(d + u'/' + name, "bytes"));
    // Being written: its writer holds the lock.
    const QString busy = QStringLiteral(".ПД-4 05.03.2012.cod.kvsave-Busy00");
    // Matches the pattern but is locked below, as a live save's file would be.
    QVERIFY(WriteAll(d + u'/' + busy, "bytes"));
    // flock locks belong to an open file description. A separate open in the same process
    // therefore conflicts with this lock, and this process can stand in for another writer.
    const int lockFd = ::open(QFile::encodeName(d + u'/' + busy).constData(), O_RDONLY);
    QVERIFY(lockFd >= 0);
    // The test expects the file to be left alone while this lock is held.
    QCOMPARE(::flock(lockFd, LOCK_EX), 0);
    // Links and folders of the pattern are no leftovers of ours.
    const QString link = QStringLiteral(".ПД-5.cod.kvsave-Link00");
    // A symlink and a folder with pattern names: the test expects neither to be removed.
    QVERIFY(QFile::link(d + QStringLiteral("/ПД-3 05.03.2012.cod"), d + u'/' + link));
    QVERIFY(QDir(d).mkdir(QStringLiteral(".ПД-6.cod.kvsave-Dir000")));

    // The name check alone must accept exactly the three names in `ours`.
    for (const QString &name : ours + users)
        QCOMPARE(IsSaveLeftoverName(name), ours.contains(name));

    // Written after the given moment: not yet.
    const QDateTime past = QDateTime::currentDateTime().addSecs(-3600);
    // Every file was written within the last hour, so with a moment an hour back nothing is old
    // enough and 0 are removed.
    QCOMPARE(RemoveSaveLeftovers(d, past), 0);
    // Five seconds ahead, all three of `ours` qualify, and the count returned is 3.
    QCOMPARE(RemoveSaveLeftovers(d, QDateTime::currentDateTime().addSecs(5)), ours.size());
    // What must remain: the users' files, the locked file, and the link. The folder does not show
    // because only files are listed.
    QStringList left = users;
    left << busy << link;
    // Sorted so the list lines up with the name-ordered listing.
    left.sort();
    QCOMPARE(AllFiles(d), left);

    ::close(lockFd); // the writer is gone
    // Once the lock is released the same file is removed, and the count is 1.
    QCOMPARE(RemoveSaveLeftovers(d, QDateTime::currentDateTime().addSecs(5)), 1);
    QVERIFY(!QFile::exists(d + u'/' + busy));
    QVERIFY(QFileInfo(d + u'/' + link).isSymLink());
    // The folder with a pattern name is still there after both passes.
    QVERIFY(QFileInfo(d + QStringLiteral("/.ПД-6.cod.kvsave-Dir000")).isDir());
}

void TestStorage::causesInRussian_data()
{
    // Each errno value maps to Russian words. Several values share one wording, such as EACCES and
    // EPERM.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("words");
    QTest::newRow("EACCES") << EACCES << QStringLiteral("нет прав доступа");
    QTest::newRow("EPERM") << EPERM << QStringLiteral("нет прав доступа");
    QTest::newRow("ENOSPC") << ENOSPC << QStringLiteral("нет места на диске");
    QTest::newRow("EDQUOT") << EDQUOT << QStringLiteral("нет места на диске");
    QTest::newRow("EFBIG") << EFBIG << QStringLiteral("файл слишком велик для диска");
    QTest::newRow("EROFS") << EROFS << QStringLiteral("диск доступен только для чтения");
    QTest::newRow("ENAMETOOLONG") << ENAMETOOLONG << QStringLiteral("слишком длинное имя");
    QTest::newRow("ENOTDIR") << ENOTDIR << QStringLiteral("папка не существует");
    QTest::newRow("EIO") << EIO << QStringLiteral("ошибка системы");
}

// The sentence names the cause in Russian; the system's own words come only
// as a detail in brackets at the end.
void TestStorage::causesInRussian()
{
    QFETCH(int, code);
    QFETCH(QString, words);
    // A failure made by hand: the operation, the path, the cause mapped from errno, and the
    // system's own text as the detail.
    const Failure f{Operation::WriteAct, QStringLiteral("/a/ПД-3 05.03.2012.cod"), CauseOfErrno(code),
                    qt_error_string(code)};
    const QString message = Describe(f);
    // Example for ENOSPC: "…«/a/ПД-3 05.03.2012.cod»: нет места на диске (<system text>). Прежний
    // файл не изменён."
    QCOMPARE(message, QStringLiteral("Акт не сохранён: не удалось записать файл «/a/ПД-3 05.03.2012.cod»: %1 (%2). "
                                     "Прежний файл не изменён.")
                          .arg(words, qt_error_string(code)));
}

// A notice names a path in a line: a longer one keeps its beginning and the
// file's name around «…», however long it is (a second start may hand over
// megabytes), and never splits a character.
void TestStorage::longPathsLoseTheirMiddle_data()
{
    // "end" is what the quoted path must end with; the test does not require that it be all of the
    // kept tail.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("end"); // what the quoted path ends with
    const QString act = QStringLiteral("/ПД-3 05.03.2012.cod");
    const QString home = QStringLiteral("/home/иванов/Документы/Карвелон");
    QTest::newRow("a line") << home + act << home + act;
    // The home part is 31 UTF-16 units and the act name 20, so the filler is 100 - 31 - 20 = 49
    // units. The path is exactly 100 units and is kept whole.
    QTest::newRow("exactly a line") << home + QString(100 - home.size() - act.size(), u'п') + act
                                    << QString(100 - home.size() - act.size(), u'п') + act;
    // 700 folders of 6 units each make about 4200 units. The act name at the end must survive
    // whole.
    QTest::newRow("deep folders") << home + QStringLiteral("/папка").repeated(700) + act << act;
    // A path of 1,048,576 units with no separator. The tail kept must end with at least 69 of its
    // letters.
    QTest::newRow("a megabyte, no folder") << QString(1 << 20, u'я') << QString(69, u'я');
    // A 304-unit name is too long to keep whole. Its last 65 letters plus ".cod", 69 units, must
    // survive.
    QTest::newRow("a long name") << home + u'/' + QString(300, u'ф') + QStringLiteral(".cod")
                                 << QString(65, u'ф') + QStringLiteral(".cod");
    // Characters of two UTF-16 units on both sides of the cut.
    QTest::newRow("beyond the BMP") << QStringLiteral("🚂").repeated(300) + act << act;
    // Each train is two units. The same 69-unit tail would end half-way through a pair, so the
    // expected end is 32 whole trains plus ".cod", 68 units.
    QTest::newRow("a long name beyond the BMP") << home + u'/' + QStringLiteral("🚂").repeated(100) + QStringLiteral(".cod")
                                                << QStringLiteral("🚂").repeated(32) + QStringLiteral(".cod");
}

void TestStorage::longPathsLoseTheirMiddle()
{
    QFETCH(QString, path);
    QFETCH(QString, end);
    // Cause::NameTooLong with no detail, so only the quoted path and the cause follow.
    const QString told = Describe(Failure{Operation::ReadAct, path, Cause::NameTooLong, {}});
    // Takes the text between the first « and the next », which is the path as the notice quotes
    // it.
    const QString quoted = told.section(u'«', 1).section(u'»', 0, 0);
    // The quoted path never exceeds 100 UTF-16 units.
    QVERIFY2(quoted.size() <= 100, qPrintable(quoted));
    QVERIFY2(quoted.endsWith(end), qPrintable(quoted));
    // A cut through a surrogate pair would leave a lone half, which this check rejects.
    QVERIFY(quoted.isValidUtf16());
    // Paths of up to 100 units are quoted unchanged, with no ellipsis.
    if (path.size() <= 100) {
        QCOMPARE(quoted, path);
        return;
    }
    // A shortened path has exactly one ellipsis between the kept beginning and the kept end.
    QCOMPARE(quoted.count(u'…'), 1);
    const QString beginning = quoted.section(u'…', 0, 0);
    // At least 29 units of the real beginning are kept before the ellipsis.
    QVERIFY2(beginning.size() >= 29 && path.startsWith(beginning), qPrintable(quoted));
    QVERIFY(told.endsWith(QStringLiteral(": слишком длинное имя.")));
}

// A real read-only folder, written by a user who is not its owner (root
// writes anywhere, so the write runs as "nobody" in a child).
void TestStorage::readOnlyFolderInRussian()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("только чтение"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/ПД-3 05.03.2012.cod");
    QVERIFY(WriteAll(path, "old"));
    // Lets a user other than the owner pass through the temporary folder to reach the subfolder.
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    // The folder can be read and entered but not written, so no new file can be created in it.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    // The act itself is writable by anyone. The refusal can only come from the folder, where the
    // save would create its temporary file.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0666), 0);
    const passwd *nobody = ::getpwnam("nobody");
    // The skip is needed only under root without a "nobody" user. A non-root run already lacks
    // write rights to the folder.
    if (::getuid() == 0 && !nobody)
        QSKIP("no user nobody to drop to");
    const ChildResult r = InChild([&] {
        // The group is set before the user: once the uid is dropped, the process may no longer
        // change its gid.
        if (::getuid() == 0 && (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0))
            return QByteArray("cannot drop root");
        // The save's message is the child's whole report, sent back through the pipe as UTF-8.
        return WriteFileAtomically(path, "new", Operation::WriteAct).message().toUtf8();
    });
    // 0 means the child ran the save and reported normally, not that the save succeeded.
    QCOMPARE(r.status, 0);
    const QString message = QString::fromUtf8(r.out);
    QVERIFY2(message.startsWith(QStringLiteral("Акт не сохранён: не удалось записать файл «%1»: нет прав доступа (")
                                    .arg(path)),
             qPrintable(message));
    // The old act is unchanged despite its 0666 permissions.
    QCOMPARE(ReadAll(path), QByteArray("old"));
    // Writable again, so the temporary folder can be removed when the test ends.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    QCOMPARE(AllFiles(folder), QStringList{QFileInfo(path).fileName()});
}

// Under a file-size limit (ulimit -f) the system sends SIGXFSZ, which kills
// a process that does not ignore it in the middle of a save. The program
// ignores it (main); the write then fails with EFBIG, and the save says so.
void TestStorage::fileSizeLimitFailsTheWrite()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("act.cod"));
    const QByteArray old(3000, 'o');
    QVERIFY(WriteAll(path, old));
    // Runs one save in a child with a 1000-byte file-size limit. `ignore` decides whether SIGXFSZ
    // kills the child or is ignored.
    auto save = [&](bool ignore) {
        return InChild([&] {
            std::signal(SIGXFSZ, ignore ? SIG_IGN : SIG_DFL);
            rlimit lim{};
            getrlimit(RLIMIT_FSIZE, &lim);
            // Only the soft limit is lowered; lowering it below the hard limit is always
            // permitted.
            lim.rlim_cur = 1000;
            setrlimit(RLIMIT_FSIZE, &lim);
            // 100,000 bytes, far past the limit. The returned message is the child's report.
            return WriteFileAtomically(path, QByteArray(100000, 'n'), Operation::WriteAct).message().toUtf8();
        });
    };
    // Not ignored: killed midway (what the program did before).
    const ChildResult killed = save(false);
    // The default disposition of SIGXFSZ ends the child, seen here as the negated signal number.
    QCOMPARE(killed.status, -SIGXFSZ);
    // The killed save may have left its one temporary file; it is cleared so the final listing
    // holds.
    QVERIFY(RemoveSaveLeftovers(dir.path(), QDateTime::currentDateTime().addSecs(5)) <= 1);
    // Ignored, as main does: the failure is seen and told.
    const ChildResult told = save(true);
    QCOMPARE(told.status, 0);
    // With the signal ignored, the write fails with EFBIG, and the message gives the matching
    // Russian words before the system detail.
    QVERIFY2(QString::fromUtf8(told.out).contains(QStringLiteral(": файл слишком велик для диска (")),
             told.out.constData());
    // Neither child changed the old act.
    QCOMPARE(ReadAll(path), old);
    QCOMPARE(AllFiles(dir.path()), QStringList{QStringLiteral("act.cod")});
}

// The writer takes a name as the system spells it, and can give the file the
// permission bits it is asked for whatever the umask.
void TestStorage::nativeNameAndPermissions()
{
    QTemporaryDir dir;
    // This test works on byte names throughout, so no conversion through QString can alter them.
    const QByteArray folder = QFile::encodeName(dir.path());
    const QByteArray name = folder + "/\xd0\x9f\xd0\x94-\xff 05.03.2012.cod"; // "ПД-", then a byte no UTF-8 has
    const QByteArray twin = folder + "/\xd0\x9f\xd0\x94-\xef\xbf\xbd 05.03.2012.cod"; // what Qt would make of it
    // Sets a known umask and keeps the old one to restore right after the save.
    const mode_t umask = ::umask(022);
    WriteOptions how;
    // Asks for 0604, which the test expects on the created file whatever the umask.
    how.Permissions = 0604;
    const Result r = WriteFileAtomically(name, "act", Operation::WriteAct, how);
    ::umask(umask);
    QVERIFY2(r, qPrintable(r.message()));
    QCOMPARE(kvtest::ReadBytes(name), QByteArray("act"));
    QCOMPARE(kvtest::ModeOf(name), 0604);
    // No file exists under the converted twin name, so the save used the bytes as given.
    QVERIFY(!kvtest::Present(twin));
    // Only the act is in the folder; no temporary file remains.
    QCOMPARE(kvtest::Tree(folder).size(), 1); // no temporary file left
    // A name that is taken is not replaced unasked, by bytes too.
    how.Replace = false;
    const Result again = WriteFileAtomically(name, "other", Operation::WriteAct, how);
    QVERIFY(!again);
    QCOMPARE(again.Fault->Why, Cause::Exists);
    QCOMPARE(kvtest::ReadBytes(name), QByteArray("act"));
    // Cleans up by byte names.
    kvtest::RemoveTree(folder);
}

namespace {

// Byte names of a sample act, its document, the archive folder, and the suffix given to an
// archived file that is kept aside.
const QByteArray kAct = QStringLiteral("ПД-3 05.03.2012.cod").toUtf8();
const QByteArray kDoc = QStringLiteral("ПД-3 05.03.2012.doc").toUtf8();
const QByteArray kArchive = QStringLiteral("Отработанные").toUtf8();
const QByteArray kKept = QStringLiteral(".заменён").toUtf8();

// A folder's tree as lines of text, for a child process to hand back.
QByteArray Listing(const QMap<QByteArray, QByteArray> &tree)
{
    // One "name = description" line per entry, in the map's key order. The child's listing can
    // then be compared as plain text.
    QByteArray out;
    for (auto i = tree.begin(); i != tree.end(); ++i)
        out += i.key() + " = " + i.value() + '\n';
    return out;
}

// An acts folder in a temporary folder, with a private file outside it.
struct ActsFixture {
    QTemporaryDir dir;
    QByteArray acts = QFile::encodeName(dir.path()) + "/acts";
    // Only the path; the archive folder is not created here, so each row decides what, if
    // anything, stands there.
    QByteArray archive = acts + '/' + kArchive;
    // A file beside the acts folder, readable only by its owner. The rows point links at it to
    // check that it is never read or changed.
    QByteArray outside = QFile::encodeName(dir.path()) + "/private";
    ActsFixture()
    {
        ::mkdir(acts.constData(), 0755);
        kvtest::WriteBytes(outside, "secret", 0600);
    }
    // Removes the tree by byte names, including names that are not valid UTF-8.
    ~ActsFixture() { kvtest::RemoveTree(QFile::encodeName(dir.path())); }
    // Paths as QString for the API under test, converted from the byte names.
    QString actsPath() const { return QFile::decodeName(acts); }
    QString actPath(const QByteArray &name = kAct) const { return QFile::decodeName(acts + '/' + name); }
};

} // namespace

void TestStorage::archivePair_data()
{
    // "situation" names how the acts folder and archive are set up before the move.
    QTest::addColumn<QString>("situation");
    // Cause -1 means the pair must move; any other value is the Cause the refusal must carry.
    QTest::addColumn<int>("cause"); // -1: the pair moves
    QTest::newRow("act and document") << QStringLiteral("plain") << -1;
    QTest::newRow("no document") << QStringLiteral("no document") << -1;
    QTest::newRow("private files keep their bits") << QStringLiteral("private") << -1;
    QTest::newRow("name not UTF-8") << QStringLiteral("not utf-8") << -1;
    QTest::newRow("earlier pair is kept") << QStringLiteral("earlier pair") << -1;
    QTest::newRow("earlier document alone is kept") << QStringLiteral("earlier document") << -1;
    // An archive that is a link back to the acts folder would move files onto themselves.
    QTest::newRow("archive is a link to the acts folder") << QStringLiteral("archive links to acts")
                                                          << int(Cause::SameFile);
    QTest::newRow("archive is a link elsewhere") << QStringLiteral("archive links out") << int(Cause::IsLink);
    QTest::newRow("archive is a file") << QStringLiteral("archive is a file") << int(Cause::NoFolder);
    // A symlink or a hard link at the archived name leads to the act itself, which gives
    // Cause::SameFile.
    QTest::newRow("archived name links to the act") << QStringLiteral("name links to act") << int(Cause::SameFile);
    QTest::newRow("archived name is a hard link of the act") << QStringLiteral("hard link") << int(Cause::SameFile);
    QTest::newRow("archived name links elsewhere") << QStringLiteral("name links out") << int(Cause::IsLink);
    QTest::newRow("archived document links elsewhere") << QStringLiteral("document name links out")
                                                       << int(Cause::IsLink);
    QTest::newRow("archived name is a folder") << QStringLiteral("name is a folder") << int(Cause::IsFolder);
    QTest::newRow("act is a link") << QStringLiteral("act is a link") << int(Cause::IsLink);
    QTest::newRow("document links to a private file") << QStringLiteral("document links out") << int(Cause::IsLink);
    // A damaged act or one with extra data is refused with the read fault passed in.
    QTest::newRow("damaged act") << QStringLiteral("damaged") << int(Cause::Damaged);
    QTest::newRow("act with extra data") << QStringLiteral("extra data") << int(Cause::ExtraData);
    QTest::newRow("no act") << QStringLiteral("no act") << int(Cause::NotFound);
    // No read fault is passed, yet the row expects Cause::Damaged because a damaged copy lies
    // beside the act.
    QTest::newRow("a damaged reading kept beside") << QStringLiteral("kept copy") << int(Cause::Damaged);
}

// The pair moves as one, or nothing changes at all: never onto itself,
// through a link or over a file that was not kept first.
void TestStorage::archivePair()
{
    QFETCH(QString, situation);
    QFETCH(int, cause);
    ActsFixture f;
    QByteArray act = kAct;
    QByteArray doc = kDoc;
    // Names with a byte that is not UTF-8 must be moved by their bytes.
    if (situation == u"not utf-8") {
        act = "\xd0\x9f\xd0\x94-\xff.cod";
        doc = "\xd0\x9f\xd0\x94-\xff.doc";
        // Its twin as Qt would name it: another act, which must stay.
        QVERIFY(kvtest::WriteBytes(f.acts + "/\xd0\x9f\xd0\x94-\xef\xbf\xbd.cod", "twin"));
    }
    const QByteArray actAt = f.acts + '/' + act, docAt = f.acts + '/' + doc;
    const QByteArray archivedAct = f.archive + '/' + act, archivedDoc = f.archive + '/' + doc;
    // The "private" row gives the act and the document restrictive modes, to check that the move
    // keeps them.
    const mode_t actMode = situation == u"private" ? 0600 : 0644;
    const mode_t docMode = situation == u"private" ? 0640 : 0644;
    if (situation == u"act is a link") {
        QVERIFY(kvtest::WriteBytes(f.acts + "/other.cod", "act"));
        // A relative link to another act beside it; the move must refuse rather than move through
        // it.
        QCOMPARE(::symlink("other.cod", actAt.constData()), 0);
    } else if (situation != u"no act") {
        QVERIFY(kvtest::WriteBytes(actAt, "act", actMode));
    }
    if (situation == u"document links out")
        QCOMPARE(::symlink(f.outside.constData(), docAt.constData()), 0);
    else if (situation != u"no document")
        QVERIFY(kvtest::WriteBytes(docAt, "document", docMode));
    // Links back to the acts folder itself.
    if (situation == u"archive links to acts") {
        QCOMPARE(::symlink(f.acts.constData(), f.archive.constData()), 0);
    } else if (situation == u"archive links out") {
        // Links to the temporary folder that holds everything else.
        QCOMPARE(::symlink(QFile::encodeName(f.dir.path()).constData(), f.archive.constData()), 0);
    } else if (situation == u"archive is a file") {
        QVERIFY(kvtest::WriteBytes(f.archive, "x"));
    } else if (situation != u"plain" && situation != u"no document") {
        QCOMPARE(::mkdir(f.archive.constData(), 0755), 0);
    }
    if (situation == u"earlier pair") {
        QVERIFY(kvtest::WriteBytes(archivedAct, "earlier act"));
        QVERIFY(kvtest::WriteBytes(archivedDoc, "earlier document"));
    } else if (situation == u"earlier document") {
        QVERIFY(kvtest::WriteBytes(archivedDoc, "earlier document"));
    } else if (situation == u"name links to act") {
        QCOMPARE(::symlink(actAt.constData(), archivedAct.constData()), 0);
    } else if (situation == u"hard link") {
        // A hard link gives the archived name the same inode as the act, without any symlink to
        // detect.
        QCOMPARE(::link(actAt.constData(), archivedAct.constData()), 0);
    } else if (situation == u"name links out") {
        QCOMPARE(::symlink(f.outside.constData(), archivedAct.constData()), 0);
    } else if (situation == u"document name links out") {
        QCOMPARE(::symlink(f.outside.constData(), archivedDoc.constData()), 0);
    } else if (situation == u"name is a folder") {
        QCOMPARE(::mkdir(archivedAct.constData(), 0755), 0);
    }
    if (situation == u"kept copy")
        QVERIFY(kvtest::WriteBytes(actAt + QStringLiteral(".повреждён-2").toUtf8(), "the act as it was"));
    // An empty Problem means the act was read without fault.
    Problem readFault;
    if (situation == u"damaged")
        readFault = Failure{Operation::ReadAct, f.actPath(), Cause::Damaged, QStringLiteral("прочитано замечаний: 2")};
    if (situation == u"extra data")
        readFault = Failure{Operation::ReadAct, f.actPath(), Cause::ExtraData, QStringLiteral("лишних байт: 9")};
    struct stat before {};
    ::lstat(actAt.constData(), &before);
    // Snapshot of the whole temporary folder, private file included, for the "nothing changed"
    // check.
    const auto tree = kvtest::Tree(QFile::encodeName(f.dir.path()));

    const ArchiveResult r = MoveActIntoArchive(f.actsPath(), act, readFault);
    if (cause >= 0) {
        QVERIFY(!r);
        QCOMPARE(int(r.Fault->Why), cause);
        const QString told = Describe(r.Fault);
        QVERIFY2(told.startsWith(QStringLiteral("Акт «%1» не перенесён в папку «Отработанные»: ").arg(f.actPath())),
                 qPrintable(told));
        // The ending depends on whether a document was there: one form covers the act and its
        // document, the other the act alone.
        QVERIFY2(told.endsWith(QStringLiteral("остались в папке актов.")) || told.endsWith(QStringLiteral("Акт остался в папке актов.")),
                 qPrintable(told));
        // Nothing moved, nothing written, nothing removed, anywhere.
        QCOMPARE(kvtest::Tree(QFile::encodeName(f.dir.path())), tree);
        QCOMPARE(kvtest::ReadBytes(f.outside), QByteArray("secret"));
        return;
    }
    QVERIFY2(r, qPrintable(Describe(r.Fault)));
    // A successful move leaves nothing behind that needs reporting.
    QVERIFY(!r.Leftover);
    QVERIFY(!kvtest::Present(actAt));
    QVERIFY(!kvtest::Present(docAt));
    QCOMPARE(kvtest::ReadBytes(archivedAct), QByteArray("act"));
    // Renamed on one disk: the same file, its bits untouched.
    struct stat after {};
    QCOMPARE(::lstat(archivedAct.constData(), &after), 0);
    // The same inode: on one disk the act is renamed, never rewritten.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(int(after.st_mode & 07777), int(actMode));
    if (situation == u"no document") {
        QVERIFY(!kvtest::Present(archivedDoc));
    } else {
        QCOMPARE(kvtest::ReadBytes(archivedDoc), QByteArray("document"));
        QCOMPARE(kvtest::ModeOf(archivedDoc), int(docMode));
    }
    QStringList kept;
    if (situation == u"earlier pair") {
        QCOMPARE(kvtest::ReadBytes(archivedAct + kKept), QByteArray("earlier act"));
        kept << QFile::decodeName(archivedAct + kKept);
    }
    if (situation == u"earlier pair" || situation == u"earlier document") {
        QCOMPARE(kvtest::ReadBytes(archivedDoc + kKept), QByteArray("earlier document"));
        kept << QFile::decodeName(archivedDoc + kKept);
    }
    // Kept lists the act's kept name before the document's, and only names that were really kept.
    QCOMPARE(r.Kept, kept);
    if (situation == u"not utf-8")
        QCOMPARE(kvtest::ReadBytes(f.acts + "/\xd0\x9f\xd0\x94-\xef\xbf\xbd.cod"), QByteArray("twin"));
}

// Every earlier pair of the same name stays: "….заменён", then "-2", "-3".
void TestStorage::archiveKeepsEveryEarlierPair()
{
    ActsFixture f;
    // Three rounds archive an act and document of the same name, each with its own bytes.
    for (int round = 1; round <= 3; ++round) {
        const QByteArray n = QByteArray::number(round);
        QVERIFY(kvtest::WriteBytes(f.acts + '/' + kAct, "act " + n));
        QVERIFY(kvtest::WriteBytes(f.acts + '/' + kDoc, "document " + n));
        const ArchiveResult r = MoveActIntoArchive(f.actsPath(), kAct);
        QVERIFY2(r, qPrintable(Describe(r.Fault)));
        // The first round finds nothing to keep; each later round keeps the earlier act and
        // document.
        QCOMPARE(r.Kept.size(), round == 1 ? 0 : 2);
    }
    const auto tree = kvtest::Tree(f.archive);
    // Round 1 was kept as ".заменён" in round 2. In round 3 that name was taken, so round 2's pair
    // went to "-2". Round 3 holds the plain names.
    const QMap<QByteArray, QByteArray> expected{
        {kAct, "mode 644: act 3"},
        {kDoc, "mode 644: document 3"},
        {kAct + kKept, "mode 644: act 1"},
        {kDoc + kKept, "mode 644: document 1"},
        {kAct + kKept + "-2", "mode 644: act 2"},
        {kDoc + kKept + "-2", "mode 644: document 2"},
    };
    QCOMPARE(tree, expected);
    // The notice lists each kept path in guillemets.
    const QString told = DescribeKeptInArchive({QStringLiteral("/a/Отработанные/ПД-3 05.03.2012.cod.заменён")});
    QCOMPARE(told, QStringLiteral("Файлы с теми же именами, что уже были в папке «Отработанные», не заменены, а "
                                  "сохранены под новыми именами: «/a/Отработанные/ПД-3 05.03.2012.cod.заменён»."));
}

void TestStorage::archiveAcrossDisks_data()
{
    // When true, a file-size limit makes the document's copy fail.
    QTest::addColumn<bool>("copyFails");
    QTest::newRow("copied with its bits") << false;
    QTest::newRow("document copy fails") << true;
}

// "Отработанные" on a disk of its own (a tmpfs mounted in a namespace of a
// child process): the pair is copied through the writer with its permission
// bits, the originals go only when both copies are whole, and a copy that
// fails takes the other back out.
void TestStorage::archiveAcrossDisks()
{
    QFETCH(bool, copyFails);
    ActsFixture f;
    QVERIFY(kvtest::WriteBytes(f.acts + '/' + kAct, "act", 0600));
    // The document is 20000 bytes when it must fail, over the 10000 limit below. The 3-byte act
    // still fits.
    QVERIFY(kvtest::WriteBytes(f.acts + '/' + kDoc, QByteArray(copyFails ? 20000 : 10, 'd'), 0640));
    QCOMPARE(::mkdir(f.archive.constData(), 0755), 0);
    const ChildResult child = InChild([&]() -> QByteArray {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        // A new user and mount namespace lets an unprivileged child mount a tmpfs. If the system
        // refuses, the test is skipped.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return "skip: " + QByteArray(std::strerror(errno));
        auto put = [](const char *file, const QByteArray &text) {
            const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
            if (fd >= 0) {
                [[maybe_unused]] const ssize_t n = ::write(fd, text.constData(), std::size_t(text.size()));
                ::close(fd);
            }
        };
        // An unprivileged process must deny setgroups before it may write its gid_map.
        put("/proc/self/setgroups", "deny");
        // Maps root inside the namespace to the caller's uid, one id only, so files keep the
        // caller's owner.
        put("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1");
        put("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1");
        // Makes all mounts private first, so the tmpfs stays inside this namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tmpfs", f.archive.constData(), "tmpfs", 0, "mode=0755") != 0)
            return "skip: " + QByteArray(std::strerror(errno));
        // An earlier act of the name, kept first and back in place after a failure.
        kvtest::WriteBytes(f.archive + '/' + kAct, "earlier act");
        QByteArray out;
        {
            // The limit lives only around the move, so the listing after it runs without it.
            std::optional<kvtest::FileSizeLimit> limit;
            if (copyFails)
                limit.emplace(10000);
            const ArchiveResult r = MoveActIntoArchive(f.actsPath(), kAct);
            out += r ? "moved\n" : "refused: " + Describe(r.Fault).toUtf8() + '\n';
        }
        // The listing is taken inside the child, where the tmpfs is still mounted.
        return out + Listing(kvtest::Tree(f.acts));
    });
    QCOMPARE(child.status, 0);
    if (child.out.startsWith("skip: "))
        QSKIP(qPrintable(QStringLiteral("no mount namespace here (%1)").arg(QString::fromUtf8(child.out.mid(6)))));
    QByteArray expected;
    QMap<QByteArray, QByteArray> files{{kArchive, "folder"}};
    if (copyFails) {
        // The failure quotes the act, then the document copy that could not be written, with the
        // system's EFBIG text.
        expected = "refused: "
            + QStringLiteral("Акт «%1» не перенесён в папку «Отработанные»: файл слишком велик для диска (копия "
                             "«%2/ПД-3 05.03.2012.doc» не записана: %3). Акт и его документ остались в "
                             "папке актов.\n")
                  .arg(f.actPath(), QFile::decodeName(f.archive), qt_error_string(EFBIG))
                  .toUtf8();
        // After the failure the originals keep their bytes and modes, the earlier act is back at
        // its name, and no partial copy remains.
        files.insert(kAct, "mode 600: act");
        files.insert(kDoc, "mode 640: " + QByteArray(20000, 'd'));
        files.insert(kArchive + '/' + kAct, "mode 644: earlier act");
    } else {
        expected = "moved\n";
        // After success the act keeps its 0600 on the new disk, the earlier act is kept with 0644,
        // and the document keeps 0640.
        files.insert(kArchive + '/' + kAct, "mode 600: act");
        files.insert(kArchive + '/' + kAct + kKept, "mode 644: earlier act");
        files.insert(kArchive + '/' + kDoc, "mode 640: dddddddddd");
    }
    // The verdict and the listing are compared as one text, so any extra file fails the row.
    QCOMPARE(QString::fromUtf8(child.out), QString::fromUtf8(expected + Listing(files)));
    // The namespace went with the child: the folder below is the plain one again.
    QCOMPARE(kvtest::Tree(f.archive).size(), 0);
}

// The test program uses a QCoreApplication with no windows.
KV_TEST_MAIN(TestStorage, QCoreApplication)
#include "tst_storage.moc"
