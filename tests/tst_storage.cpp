// Folders, act file names and the atomic save.
#include "testenv.h"
#include "filesizelimit.h"

#include "model/storage.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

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
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("ПД-3 05.03.2012.cod")});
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
    QStringList left = QDir(dir.path()).entryList(QDir::Files);
    QCOMPARE(left, QStringList{QStringLiteral("act.cod")});
}

KV_TEST_MAIN(TestStorage, QCoreApplication)
#include "tst_storage.moc"
