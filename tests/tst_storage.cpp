// Folders, act file names and the atomic save.
#include "testenv.h"
#include "filesizelimit.h"

#include "model/storage.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QDateTime>
#include <QElapsedTimer>

#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kv;

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Runs `body` in a child process and returns what it wrote to the pipe, and
// how it ended (exit code, or minus the signal that killed it).
struct ChildResult {
    int status = 0;
    QByteArray out;
};
template <class Body>
ChildResult InChild(Body body)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {-1000, {}};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        const QByteArray out = body();
        if (::write(pipeFds[1], out.constData(), std::size_t(out.size())) < 0)
            ::_exit(3);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    ChildResult r;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        r.out.append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return r;
}

QStringList AllFiles(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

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
    void readOnlyFolderInRussian();
    void fileSizeLimitFailsTheWrite();
};

void TestStorage::actFileName_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("name");  // empty when refused
    QTest::addColumn<QString>("field"); // the field the message names
    const QString date = QStringLiteral("05.03.2012");
    const QString section = QStringLiteral("Номер околотка");
    const QString dateField = QStringLiteral("Дата проверки");
    QTest::newRow("ordinary") << QStringLiteral("3") << date << QStringLiteral("ПД-3 05.03.2012.cod") << QString();
    QTest::newRow("two digits") << QStringLiteral("12") << QStringLiteral("06.03.2012")
                                << QStringLiteral("ПД-12 06.03.2012.cod") << QString();
    QTest::newRow("section empty") << QString() << date << QString() << section;
    QTest::newRow("section slash") << QStringLiteral("3/4") << date << QString() << section;
    QTest::newRow("section backslash") << QStringLiteral("3\\4") << date << QString() << section;
    QTest::newRow("section dot dot") << QStringLiteral("..") << date << QString() << section;
    QTest::newRow("section NUL") << QString(QChar(0)) << date << QString() << section;
    QTest::newRow("section newline") << QStringLiteral("3\n") << date << QString() << section;
    QTest::newRow("section colon") << QStringLiteral("3:") << date << QString() << section;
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
    const ActNameResult r = ActFileName(section, date);
    QCOMPARE(r.Name, name);
    if (field.isEmpty()) {
        QVERIFY(!r.Fault);
        QCOMPARE(ActBaseName(section, date).Name + QStringLiteral(".cod"), name);
    } else {
        QVERIFY2(r.message().startsWith(QStringLiteral("Поле «") + field + u'»'), qPrintable(r.message()));
    }
}

void TestStorage::withTrailingSeparator_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("plain") << QStringLiteral("/home/u") << QStringLiteral("/home/u/");
    QTest::newRow("has one") << QStringLiteral("/home/u/") << QStringLiteral("/home/u/");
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
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QVERIFY(documents.startsWith(QDir::homePath()));
    const QString expected = documents + QStringLiteral("/Карвелон");

    // Created together with a missing documents folder, then found again.
    QVERIFY(QDir(documents).removeRecursively());
    PathResult r = GetActsFolder();
    QVERIFY2(!r.Fault, qPrintable(r.message()));
    QCOMPARE(r.Path, expected);
    QVERIFY(QFileInfo(expected).isDir());
    QCOMPARE(GetActsFolder().Path, expected);

    // A file in its place cannot become the folder.
    QVERIFY(QDir(expected).removeRecursively());
    QVERIFY(WriteAll(expected, "x"));
    r = GetActsFolder();
    QVERIFY(r.Path.isEmpty());
    QVERIFY2(r.message().contains(expected), qPrintable(r.message()));
    QVERIFY(QFile::remove(expected));
}

void TestStorage::settingsPath()
{
    QCOMPARE(SettingsPath(), QDir::homePath() + QStringLiteral("/config/karvelon/Nastr.ini"));
}

void TestStorage::atomicSave()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ПД-3 05.03.2012.cod"));
    QVERIFY(WriteFileAtomically(path, "first", Operation::WriteAct));
    QVERIFY(WriteFileAtomically(path, "second, longer", Operation::WriteAct));
    QVERIFY(WriteFileAtomically(path, "3rd", Operation::WriteAct));
    QCOMPARE(ReadAll(path), QByteArray("3rd"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("ПД-3 05.03.2012.cod")});
}

void TestStorage::failedSaveKeepsOldFile_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("size");
    // Smaller than Qt's write buffer: the failure would only show at commit.
    QTest::newRow("short write, small file") << QStringLiteral("size limit") << 4096;
    QTest::newRow("short write, large file") << QStringLiteral("size limit") << 256 * 1024;
    QTest::newRow("folder is a file") << QStringLiteral("parent file") << 4096;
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
        kvtest::FileSizeLimit limit(1000);
        QVERIFY(limit.ok());
        saved = WriteFileAtomically(path, replacement, Operation::WriteAct);
    } else if (failure == u"parent file") {
        path += QStringLiteral("/inner.cod");
        saved = WriteFileAtomically(path, replacement, Operation::WriteAct);
    } else {
        path = dir.filePath(QStringLiteral("folder.cod"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.cod")));
        saved = WriteFileAtomically(path, replacement, Operation::WriteAct);
    }
    QVERIFY(!saved);
    const QString error = saved.message();
    QVERIFY2(error.startsWith(QStringLiteral("Акт не сохранён: не удалось записать файл «%1»").arg(path)),
             qPrintable(error));
    QVERIFY2(error.endsWith(QStringLiteral("Прежний файл не изменён.")), qPrintable(error));
    QCOMPARE(ReadAll(dir.filePath(QStringLiteral("act.cod"))), old);
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left, QStringList{QStringLiteral("act.cod")});
}

void TestStorage::specialFilesAreNotRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("cause");
    QTest::addColumn<QString>("words");
    QTest::newRow("fifo") << QStringLiteral("fifo") << int(Cause::NotRegular) << QStringLiteral("это не обычный файл");
    QTest::newRow("link to /dev/zero") << QStringLiteral("zero") << int(Cause::NotRegular)
                                       << QStringLiteral("это не обычный файл");
    QTest::newRow("/dev/null") << QStringLiteral("null") << int(Cause::NotRegular)
                               << QStringLiteral("это не обычный файл");
    QTest::newRow("folder") << QStringLiteral("folder") << int(Cause::IsFolder) << QStringLiteral("это папка");
    QTest::newRow("one byte over the limit") << QStringLiteral("huge") << int(Cause::TooLarge)
                                             << QStringLiteral("файл больше 64 МБ");
    QTest::newRow("link to nothing") << QStringLiteral("dangling") << int(Cause::NotFound)
                                     << QStringLiteral("файл не найден");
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
    const QByteArray native = QFile::encodeName(path);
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
        path = dir.filePath(QStringLiteral("file/ПД-3 05.03.2012.cod"));
    }
    QElapsedTimer t;
    t.start();
    const FileBytes r = ReadWholeFile(path, Operation::ReadAct);
    QVERIFY(t.elapsed() < 5000);
    QVERIFY(r.Bytes.isEmpty());
    QVERIFY(r.Fault);
    QCOMPARE(int(r.Fault->Why), cause);
    const QString message = Describe(r.Fault);
    QVERIFY2(message.startsWith(QStringLiteral("Не удалось открыть файл «%1»: ").arg(path)), qPrintable(message));
    QVERIFY2(message.contains(words), qPrintable(message));
    QCOMPARE(r.Missing, kind == u"dangling");
}

void TestStorage::specialTargetsAreNotWritten_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("cause"); // -1: written
    QTest::newRow("plain file") << QStringLiteral("plain") << -1;
    QTest::newRow("link to an act in the folder") << QStringLiteral("link in") << int(Cause::IsLink);
    QTest::newRow("in a subfolder") << QStringLiteral("subfolder") << -1;
    QTest::newRow("link to a file outside") << QStringLiteral("link out") << int(Cause::IsLink);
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
    const QString acts = dir.filePath(QStringLiteral("Карвелон"));
    const QString outside = dir.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(acts + QStringLiteral("/Отработанные")));
    QVERIFY(QDir().mkpath(outside));
    const QByteArray old = "old act";
    QString path = acts + QStringLiteral("/ПД-3 05.03.2012.cod");
    QString written = path; // where the bytes should land
    const QString far = outside + QStringLiteral("/ПД-1 01.01.2012.cod");
    QVERIFY(WriteAll(far, old));
    if (kind == u"plain") {
        QVERIFY(WriteAll(path, old));
    } else if (kind == u"link in") {
        written = acts + QStringLiteral("/ПД-2 02.02.2012.cod");
        QVERIFY(WriteAll(written, old));
        QVERIFY(QFile::link(written, path));
    } else if (kind == u"subfolder") {
        path = written = acts + QStringLiteral("/Отработанные/ПД-3 05.03.2012.cod");
    } else if (kind == u"link out") {
        QVERIFY(QFile::link(far, path));
    } else if (kind == u"folder link out") {
        QVERIFY(QFile::link(outside, acts + QStringLiteral("/ссылка")));
        path = acts + QStringLiteral("/ссылка/ПД-1 01.01.2012.cod");
    } else if (kind == u"outside") {
        path = far;
    } else if (kind == u"dangling") {
        QVERIFY(QFile::link(acts + QStringLiteral("/нет.cod"), path));
    } else if (kind == u"fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    } else if (kind == u"null") {
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), path));
    } else if (kind == u"folder") {
        QVERIFY(QDir().mkdir(path));
    }
    const QStringList before = AllFiles(acts);
    const Result r = WriteFileAtomically(path, "new act", Operation::WriteAct, WriteOptions{true, acts, {}});
    if (cause < 0) {
        QVERIFY2(r, qPrintable(r.message()));
        QCOMPARE(ReadAll(written), QByteArray("new act"));
        QVERIFY(QFileInfo(path).exists());
    } else {
        QVERIFY(!r);
        QCOMPARE(int(r.Fault->Why), cause);
        QVERIFY2(r.message().startsWith(QStringLiteral("Акт не сохранён")), qPrintable(r.message()));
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
    QCOMPARE(AllFiles(outside), QStringList{QStringLiteral("ПД-1 01.01.2012.cod")});
}

// The save API can refuse to replace: a new act never lands on a taken name
// unless the caller says so.
void TestStorage::noReplaceRefusesAnExistingFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ПД-3 05.03.2012.cod"));
    QVERIFY(WriteFileAtomically(path, "first", Operation::WriteAct, WriteOptions{false, {}, {}}));
    const Result second = WriteFileAtomically(path, "second", Operation::WriteAct, WriteOptions{false, {}, {}});
    QVERIFY(!second);
    QCOMPARE(second.Fault->Why, Cause::Exists);
    QCOMPARE(second.message(), QStringLiteral("Акт не сохранён: не удалось записать файл «%1»: файл с таким именем "
                                              "уже есть. Прежний файл не изменён.")
                                   .arg(path));
    QCOMPARE(ReadAll(path), QByteArray("first"));
    QCOMPARE(AllFiles(dir.path()), QStringList{QFileInfo(path).fileName()});
    QVERIFY(WriteFileAtomically(path, "third", Operation::WriteAct));
    QCOMPARE(ReadAll(path), QByteArray("third"));
}

void TestStorage::permissionsAreKept()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("act.cod"));
    QVERIFY(WriteAll(path, "old"));
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    QVERIFY(WriteFileAtomically(path, "new", Operation::WriteAct));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 07777), 0640);
}

// Nothing is written that the readers would refuse.
void TestStorage::tooMuchToWrite()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("act.cod"));
    QVERIFY(WriteAll(path, "old"));
    const Result r = WriteFileAtomically(path, QByteArray(MaxFileSize + 1, 'x'), Operation::WriteAct);
    QVERIFY(!r);
    QCOMPARE(r.Fault->Why, Cause::TooLarge);
    QVERIFY2(r.message().contains(QStringLiteral("больше 64 МБ")), qPrintable(r.message()));
    QCOMPARE(ReadAll(path), QByteArray("old"));
    QCOMPARE(AllFiles(dir.path()), QStringList{QStringLiteral("act.cod")});
}

void TestStorage::keepCopyBeside()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ПД-3 05.03.2012.cod"));
    QVERIFY(WriteAll(path, "damaged one"));
    CopyResult r = KeepCopyBeside(path, Operation::KeepActCopy);
    QVERIFY2(!r.Fault, qPrintable(Describe(r.Fault)));
    QCOMPARE(r.Copy, path + QStringLiteral(".повреждён"));
    QCOMPARE(ReadAll(r.Copy), QByteArray("damaged one"));

    // A second copy never replaces the first; the act itself is untouched.
    QVERIFY(WriteFileAtomically(path, "damaged two", Operation::WriteAct));
    r = KeepCopyBeside(path, Operation::KeepActCopy);
    QCOMPARE(r.Copy, path + QStringLiteral(".повреждён-2"));
    QCOMPARE(ReadAll(r.Copy), QByteArray("damaged two"));
    QCOMPARE(ReadAll(path + QStringLiteral(".повреждён")), QByteArray("damaged one"));
    // A save replaces the act, never its copies.
    QVERIFY(WriteFileAtomically(path, "saved", Operation::WriteAct));
    QCOMPARE(ReadAll(r.Copy), QByteArray("damaged two"));
    // The act scans read "*.cod": no copy is one.
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.cod")}, QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(path).fileName()});

    // Nothing to keep: no file, or no regular one.
    r = KeepCopyBeside(dir.filePath(QStringLiteral("нет.cod")), Operation::KeepActCopy);
    QVERIFY(!r.Fault && r.Copy.isEmpty());
    const QString fifo = dir.filePath(QStringLiteral("fifo.cod"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    r = KeepCopyBeside(fifo, Operation::KeepActCopy);
    QVERIFY(!r.Fault && r.Copy.isEmpty());
}

// Only our own temporary files go, and only those nobody writes.
void TestStorage::leftoversOfKilledSaves()
{
    QTemporaryDir dir;
    const QString d = dir.path();
    const QStringList ours = {QStringLiteral(".ПД-3 05.03.2012.cod.kvsave-Ab12Cd"), QStringLiteral(".Nastr.ini.kvsave-zz0099"),
                              QStringLiteral(".kvsave-QWERTY")};
    const QStringList users = {QStringLiteral("ПД-3 05.03.2012.cod"), QStringLiteral("ПД-3 05.03.2012.cod.backup"),
                               QStringLiteral("ПД-3 05.03.2012.cod.Ab12Cd"), QStringLiteral(".x.kvsave-Ab12C"),
                               QStringLiteral(".x.kvsave-Ab12Cd7"), QStringLiteral("x.kvsave-Ab12Cd"),
                               QStringLiteral(".x.kvsave-Ab12C!"), QStringLiteral(".x.kvsave-Ab1жCd")};
    for (const QString &name : ours + users)
        QVERIFY(WriteAll(d + u'/' + name, "bytes"));
    // Being written: its writer holds the lock.
    const QString busy = QStringLiteral(".ПД-4 05.03.2012.cod.kvsave-Busy00");
    QVERIFY(WriteAll(d + u'/' + busy, "bytes"));
    const int lockFd = ::open(QFile::encodeName(d + u'/' + busy).constData(), O_RDONLY);
    QVERIFY(lockFd >= 0);
    QCOMPARE(::flock(lockFd, LOCK_EX), 0);
    // Links and folders of the pattern are no leftovers of ours.
    const QString link = QStringLiteral(".ПД-5.cod.kvsave-Link00");
    QVERIFY(QFile::link(d + QStringLiteral("/ПД-3 05.03.2012.cod"), d + u'/' + link));
    QVERIFY(QDir(d).mkdir(QStringLiteral(".ПД-6.cod.kvsave-Dir000")));

    for (const QString &name : ours + users)
        QCOMPARE(IsSaveLeftoverName(name), ours.contains(name));

    // Written after the given moment: not yet.
    const QDateTime past = QDateTime::currentDateTime().addSecs(-3600);
    QCOMPARE(RemoveSaveLeftovers(d, past), 0);
    QCOMPARE(RemoveSaveLeftovers(d, QDateTime::currentDateTime().addSecs(5)), ours.size());
    QStringList left = users;
    left << busy << link;
    left.sort();
    QCOMPARE(AllFiles(d), left);

    ::close(lockFd); // the writer is gone
    QCOMPARE(RemoveSaveLeftovers(d, QDateTime::currentDateTime().addSecs(5)), 1);
    QVERIFY(!QFile::exists(d + u'/' + busy));
    QVERIFY(QFileInfo(d + u'/' + link).isSymLink());
    QVERIFY(QFileInfo(d + QStringLiteral("/.ПД-6.cod.kvsave-Dir000")).isDir());
}

void TestStorage::causesInRussian_data()
{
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
    const Failure f{Operation::WriteAct, QStringLiteral("/a/ПД-3 05.03.2012.cod"), CauseOfErrno(code),
                    qt_error_string(code)};
    const QString message = Describe(f);
    QCOMPARE(message, QStringLiteral("Акт не сохранён: не удалось записать файл «/a/ПД-3 05.03.2012.cod»: %1 (%2). "
                                     "Прежний файл не изменён.")
                          .arg(words, qt_error_string(code)));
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
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0666), 0);
    const passwd *nobody = ::getpwnam("nobody");
    if (::getuid() == 0 && !nobody)
        QSKIP("no user nobody to drop to");
    const ChildResult r = InChild([&] {
        if (::getuid() == 0 && (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0))
            return QByteArray("cannot drop root");
        return WriteFileAtomically(path, "new", Operation::WriteAct).message().toUtf8();
    });
    QCOMPARE(r.status, 0);
    const QString message = QString::fromUtf8(r.out);
    QVERIFY2(message.startsWith(QStringLiteral("Акт не сохранён: не удалось записать файл «%1»: нет прав доступа (")
                                    .arg(path)),
             qPrintable(message));
    QCOMPARE(ReadAll(path), QByteArray("old"));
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
    auto save = [&](bool ignore) {
        return InChild([&] {
            std::signal(SIGXFSZ, ignore ? SIG_IGN : SIG_DFL);
            rlimit lim{};
            getrlimit(RLIMIT_FSIZE, &lim);
            lim.rlim_cur = 1000;
            setrlimit(RLIMIT_FSIZE, &lim);
            return WriteFileAtomically(path, QByteArray(100000, 'n'), Operation::WriteAct).message().toUtf8();
        });
    };
    // Not ignored: killed midway (what the program did before).
    const ChildResult killed = save(false);
    QCOMPARE(killed.status, -SIGXFSZ);
    QVERIFY(RemoveSaveLeftovers(dir.path(), QDateTime::currentDateTime().addSecs(5)) <= 1);
    // Ignored, as main does: the failure is seen and told.
    const ChildResult told = save(true);
    QCOMPARE(told.status, 0);
    QVERIFY2(QString::fromUtf8(told.out).contains(QStringLiteral(": файл слишком велик для диска (")),
             told.out.constData());
    QCOMPARE(ReadAll(path), old);
    QCOMPARE(AllFiles(dir.path()), QStringList{QStringLiteral("act.cod")});
}

KV_TEST_MAIN(TestStorage, QCoreApplication)
#include "tst_storage.moc"
