// karvelon-test: gui
// Saving, opening and starting acts through the window's commands, with the
// files on disk: names, the settings beside them, failures that lose nothing.
// The commands' rules run on the form without widgets; start-up, the open
// dialog and the program itself on the real window.
#include "app/Osnovn_Unit.h"
#include "model/actfile.h"
#include "model/actlock.h"
#include "entry/actcommands.h"
#include "entry/filecommands.h"
#include "model/settingsfile.h"
#include "model/storage.h"
#include "filesizelimit.h"
#include "noticecatcher.h"
#include "testenv.h"
#include "files.h"
#include "formrules.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace kv;
using kvtest::ActsDir;
using kvtest::CleanHome;
using kvtest::ReadAll;
using kvtest::RuleDrive;

namespace {

// Path of the settings file below the test home; CleanHome runs before each test, so a test that
// needs the file writes it first and one that expects none can check it is absent.
QString settingsFile() { return QDir::homePath() + QStringLiteral("/config/karvelon/Nastr.ini"); }

// One place with two defects on the switch checklist, on the form without
// widgets or in the window.
void fillPlace(Form &f, const QString &section, const QString &date, const QString &place)
{
    // The five texts make a full header and place, and ticking the two checkboxes is what makes
    // one DaleeClick add two defects. Tests on both RuleDrive and TAForm1 rely on that count.
    f.setText(u"DateEdit1", date);
    f.setText(u"ComboBoxNO", section);
    f.setText(u"ComboBox2", QStringLiteral("Лида"));
    f.setText(u"Edit6", QStringLiteral("Петров"));
    f.setText(u"Edit1", place);
    f.setTicked(u"CheckBox131", true);
    f.setTicked(u"CheckBox128", true);
}
// Works on the form without widgets: DaleeClick runs the entry rule the same way the window's
// button does.
void enterPlace(RuleDrive &w, const QString &section, const QString &date, const QString &place)
{
    fillPlace(w.form, section, date, place);
    w.DaleeClick();
}
// The real window's form is reached through form(), so this overload exists only to drive TAForm1
// with the same texts.
void enterPlace(TAForm1 &w, const QString &section, const QString &date, const QString &place)
{
    fillPlace(w.form(), section, date, place);
    w.DaleeClick();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    // Creates the parent folder first, so a path in a fresh home can be written directly.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // False on either a failed open or a short write, so a caller's QVERIFY catches a disk-full
    // case as well as a missing folder.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Every entry of a folder, hidden ones too.
// Every entry but the lock beside an act the window has open (see actlock.h).
QStringList entries(const QString &folder)
{
    // System and Hidden are included so fifos, links and dot-named temporary files all count when
    // two listings are compared.
    QStringList out =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    // Dropping lock names keeps before/after comparisons independent of whether a window holds the
    // act open.
    out.removeIf([](const QString &name) { return IsLockFileName(name); });
    return out;
}

// An act of `count` defects of section 3, 05.03.2012, each with its own place.
ActHeader actHeader()
{
    // Texts are indexed by HeaderField; the first two are the date and section that the saved
    // file's name is built from, "ПД-3 05.03.2012.cod".
    ActHeader h;
    h.Texts = {QStringLiteral("05.03.2012"), QStringLiteral("3"), QStringLiteral("Лида"), QStringLiteral("Петров"),
               QStringLiteral("Иванов"), QStringLiteral("ПЧ"), QString(), QString(), QString(), QString()};
    return h;
}

// Builds `count` defects whose place is "Стр.1", "Стр.2" and so on. Every third one, starting at
// index 0, gets kind 0; the others get kind 5.
DefectList actDefects(int count)
{
    DefectList list;
    for (int i = 0; i < count; ++i) {
        DefectRecord r;
        r.Place = QStringLiteral("Стр.%1").arg(i + 1);
        r.Kind = std::uint8_t(i % 3 ? 5 : 0);
        // A detail text is set only for kinds that take one, so the encoding matches what the
        // program itself would write.
        if (KindHasDetail(r.Kind))
            r.Detail = QStringLiteral("Убрать мусор.");
        // Due dates cycle through seven consecutive values. For example, i = 8 gives 40973 + 1 =
        // 40974.
        r.DueDate = 40973 + i % 7;
        r.ResponsibleIndex = 1;
        r.Station = QStringLiteral("Лида");
        r.Section = QStringLiteral("3");
        list.push_back(r);
    }
    return list;
}

// Where item `index` (from 0) of EncodeAct(actHeader(), actDefects(n)) begins.
qsizetype itemOffset(int index) { return EncodeAct(actHeader(), actDefects(index)).size(); }

} // namespace

class TestFileCommands : public QObject {
    Q_OBJECT
private slots:
    // Each test starts from an empty home, so files left by one row never reach the next.
    void init() { CleanHome(); }
    // Clears the home once more after the last test, so nothing written here stays behind.
    void cleanupTestCase() { CleanHome(); }

    void saveNamesTheActFromTheHeader()
    {
        RuleDrive w;
        // Collects every notice the form would show, so a test can count them and check their
        // words.
        kvtest::Told notices{w.form};
        enterPlace(w, QStringLiteral("3"), QStringLiteral("05.03.2012"), QStringLiteral("Стр.5"));
        QCOMPARE(w.session.Defects.size(), std::size_t(2));
        // The first save of a new act names the file from section and date. It also writes the
        // settings and clears Modified, but it leaves CurrentActPath empty.
        w.Soh_menClick();
        const QString first = ActsDir() + QStringLiteral("/ПД-3 05.03.2012.cod");
        QVERIFY(QFile::exists(first));
        QVERIFY(QFile::exists(settingsFile()));
        QVERIFY(!w.session.State.Modified);
        // The empty path is what makes the next save use the header's name again instead of this
        // file.
        QVERIFY(w.session.State.CurrentActPath.isEmpty());

        // A new act has no path: a changed date writes a second file and keeps the first.
        w.form.setText(u"DateEdit1", QStringLiteral("06.03.2012"));
        w.Soh_menClick();
        QVERIFY(QFile::exists(first));
        QVERIFY(QFile::exists(ActsDir() + QStringLiteral("/ПД-3 06.03.2012.cod")));

        // Reading the file back checks both the header section and that the defects match the list
        // exactly.
        const ActReadResult r = ReadActFile(first);
        QVERIFY(!r.Fault);
        QCOMPARE(r.Header.Texts[HeaderField::Section], QStringLiteral("3"));
        QCOMPARE(r.Defects, w.session.Defects);
        // A plain save of a new act must tell the user nothing.
        QVERIFY(notices.texts().isEmpty());
    }

    void emptyListWritesOnlySettings()
    {
        RuleDrive w;
        // A path is set although the list is empty, to show that neither Save nor New writes an
        // act or clears that path when there is nothing to save.
        w.session.State.CurrentActPath = QStringLiteral("/somewhere/ПД-1 01.01.2012.cod");
        w.Soh_menClick();
        w.New_MenClick();
        QVERIFY(QFile::exists(settingsFile()));
        QVERIFY(QDir(ActsDir()).entryList(QDir::Files).isEmpty());
        QCOMPARE(w.session.State.CurrentActPath, QStringLiteral("/somewhere/ПД-1 01.01.2012.cod"));
    }

    void mergedListIsNeverSaved()
    {
        RuleDrive w;
        enterPlace(w, QStringLiteral("3"), QStringLiteral("05.03.2012"), QStringLiteral("Стр.5"));
        // Once the list is marked as merged, SaveState still reports success but writes neither
        // the act nor the settings, and it keeps the list.
        w.session.State.CurrentActPath = MergedListMarker;
        QVERIFY(SaveState(w.form, w.session, true));
        QVERIFY(!QFile::exists(settingsFile()));
        QVERIFY(QDir(ActsDir()).entryList(QDir::Files).isEmpty());
        QCOMPARE(w.session.Defects.size(), std::size_t(2));
    }

    void newSavesAndEmptiesKeepingTheHeader()
    {
        RuleDrive w;
        enterPlace(w, QStringLiteral("3"), QStringLiteral("05.03.2012"), QStringLiteral("Стр.5"));
        // New saves the entered act under its header name first, then empties the list. The
        // section stays, and the place goes back to its "Стр." prefix.
        w.New_MenClick();
        QVERIFY(w.session.Defects.empty());
        QVERIFY(QFile::exists(ActsDir() + QStringLiteral("/ПД-3 05.03.2012.cod")));
        QCOMPARE(w.form.text(u"ComboBoxNO"), QStringLiteral("3"));
        QCOMPARE(w.form.text(u"Edit1"), QStringLiteral("Стр."));
    }

    void openedActIsWrittenBackByteForByte()
    {
        QString path;
        {
            RuleDrive w;
            enterPlace(w, QStringLiteral("3"), QStringLiteral("05.03.2012"), QStringLiteral("Стр.5"));
            w.Soh_menClick();
            path = ActsDir() + QStringLiteral("/ПД-3 05.03.2012.cod");
        }
        const QByteArray saved = ReadAll(path);
        RuleDrive w;
        Form &f = w.form;
        // With the last argument true, the list is cleared before loading; it also sets ActOpen
        // and ListHandled and disables UDal_L1.
        LoadActFile(f, w.session, path, true);
        QCOMPARE(f.text(u"ComboBoxNO"), QStringLiteral("3"));
        QCOMPARE(f.text(u"ComboBox2"), QStringLiteral("Лида"));
        QCOMPARE(f.text(u"DateEdit1"), QStringLiteral("05.03.2012"));
        QCOMPARE(w.session.Defects.size(), std::size_t(2));
        QVERIFY(w.session.State.ActOpen && w.session.State.ListHandled);
        QVERIFY(!w.form.enabled(u"UDal_L1"));
        // Saving an opened, unchanged act must reproduce its bytes exactly, so the file is
        // compared with what was on disk before.
        w.Soh_menClick();
        QCOMPARE(ReadAll(path), saved);

        // Written back to its own file whatever the header says now.
        f.setText(u"DateEdit1", QStringLiteral("07.03.2012"));
        // The opened act keeps its own path, so a changed date is written into the same file
        // rather than a new name.
        w.Soh_menClick();
        QVERIFY(!QFile::exists(ActsDir() + QStringLiteral("/ПД-3 07.03.2012.cod")));
        QCOMPARE(ReadActFile(path).Header.Texts[HeaderField::Date], QStringLiteral("07.03.2012"));
    }

    void loadAppendsWhenNotClearing()
    {
        RuleDrive w;
        enterPlace(w, QStringLiteral("3"), QStringLiteral("05.03.2012"), QStringLiteral("Стр.5"));
        w.Soh_menClick();
        const QString path = ActsDir() + QStringLiteral("/ПД-3 05.03.2012.cod");
        // The second entry adds two more defects of section 4 to the unsaved list, making four.
        enterPlace(w, QStringLiteral("4"), QStringLiteral("06.03.2012"), QStringLiteral("Стр.7"));
        QCOMPARE(w.session.Defects.size(), std::size_t(4));
        // With false, the two loaded defects are appended (4 + 2 = 6), but the header still takes
        // the file's section 3.
        LoadActFile(w.form, w.session, path, false);
        QCOMPARE(w.session.Defects.size(), std::size_t(6));
        QCOMPARE(w.form.text(u"ComboBoxNO"), QStringLiteral("3"));
    }

    void missingOrDamagedActIsToldAndKeepsWhatWasRead()
    {
        RuleDrive w;
        kvtest::Told notices{w.form};
        enterPlace(w, QStringLiteral("3"), QStringLiteral("05.03.2012"), QStringLiteral("Стр.5"));
        w.Soh_menClick();
        const QString path = ActsDir() + QStringLiteral("/ПД-3 05.03.2012.cod");

        const QString missing = ActsDir() + QStringLiteral("/нет такого.cod");
        // A missing file makes LoadActFile return false, leaving both the path and the list as
        // they were, with exactly one notice.
        QVERIFY(!LoadActFile(w.form, w.session, missing, true));
        // Nothing replaced, and the act on screen is not pointed at the missing file.
        QVERIFY(w.session.State.CurrentActPath.isEmpty());
        QCOMPARE(w.session.Defects.size(), std::size_t(2));
        QCOMPARE(notices.texts().size(), 1);
        QVERIFY(notices.last().contains(QStringLiteral("нет такого.cod")));

        // Cut inside the second item: the first item survives, one notice names the file.
        QByteArray bytes = ReadAll(path);
        const QString damaged = ActsDir() + QStringLiteral("/ПД-9 01.01.2013.cod");
        QFile out(damaged);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Dropping the last five bytes cuts inside the second and last item, so only the first
        // item can be read.
        out.write(bytes.left(bytes.size() - 5));
        out.close();
        // The damaged load clears and keeps only what was read before the damage: one defect, and
        // a second notice.
        LoadActFile(w.form, w.session, damaged, true);
        QCOMPARE(w.session.Defects.size(), std::size_t(1));
        QCOMPARE(notices.texts().size(), 2);
        QVERIFY(notices.last().contains(QStringLiteral("ПД-9 01.01.2013.cod")));
        // The file name must appear once in the notice, not repeated by an outer wrapper message.
        QVERIFY2(notices.last().count(QStringLiteral("ПД-9")) == 1, qPrintable(notices.last()));
    }

    // The damaged-file table: what the list keeps, what the user is told at
    // opening, and which bytes are on disk after "Сохранить" (the act's file
    // and the copy of the original kept beside it).
    void damagedActOpenedAndSaved_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("kept");           // -1: not opened at all
        QTest::addColumn<QString>("toldAtOpen"); // a part of the notice; empty: no notice
        QTest::addColumn<bool>("copyKept");      // the original kept as "….cod.повреждён"
        QTest::addColumn<bool>("sameBytes");     // the file holds its old bytes after the save
        // A sound 100-defect act is the base of every row; each row changes bytes at a known item
        // offset.
        const QByteArray sound = EncodeAct(actHeader(), actDefects(100));
        const qsizetype third = itemOffset(2);
        // Overwrites the first eight bytes of the third item with the row's bytes, so the rows
        // differ only inside that item.
        auto withPlaceOfThird = [&](const QByteArray &text) {
            QByteArray b = sound;
            b.replace(third, 3 + 5, text); // "Стр.3"
            return b;
        };
        // Untouched bytes load all 100 defects, tell nothing, keep no copy, and are written back
        // unchanged.
        QTest::newRow("sound") << sound << 100 << QString() << false << true;
        QTest::newRow("N = 0 in defect 3 of 100")
            << withPlaceOfThird(QByteArray::fromHex("000000")) << 2
            << QStringLiteral("повреждён: неверная длина текста в замечании № 3 из 100; прочитано замечаний: 2")
            << true << false;
        QTest::newRow("N = 300 in defect 3 of 100") << withPlaceOfThird(QByteArray::fromHex("2c01ff")) << 2
                                                   << QStringLiteral("неверная длина текста в замечании № 3 из 100")
                                                   << true << false;
        QTest::newRow("N = L + 4 in defect 3 (no damage)")
            << withPlaceOfThird(QByteArray::fromHex("0800042e2e2e2e787878")) << 100 << QString() << true << false;
        QTest::newRow("cut short in defect 51") << sound.left(itemOffset(50) + 10) << 50
                                               << QStringLiteral("данные обрываются в замечании № 51 из 100")
                                               << true << false;
        QByteArray shortCount = sound;
        // The four bytes just before the first item are treated as the declared count; the row
        // replaces them while leaving all 100 items in place.
        shortCount.replace(itemOffset(0) - 4, 4, QByteArray::fromHex("01000000"));
        QTest::newRow("count says 2, 100 follow")
            << shortCount << 2 << QStringLiteral("больше данных, чем указано в нём: объявлено замечаний: 2") << true
            << false;
        // Trailing bytes still let all 100 defects load, but the notice counts the extra bytes,
        // and the save keeps a copy and rewrites.
        QTest::newRow("bytes after the last defect") << sound + "xyz" << 100 << QStringLiteral("лишних байт: 3")
                                                     << true << false;
        // The item's bytes change, but this text loads and re-encodes to the same bytes, so there
        // is no notice and no copy.
        QTest::newRow("0x98 in a text") << withPlaceOfThird(QByteArray::fromHex("060005cf98c42033")) << 100
                                        << QString() << false << true;
        // The item loads without a notice, but the save writes different bytes, so the original is
        // kept as a copy.
        QTest::newRow("place longer than its field")
            << withPlaceOfThird(QByteArray::fromHex("c900c8") + QByteArray(200, 'p')) << 100 << QString() << true
            << false;
        // When the header cannot be read, the file is not opened at all, so kept is -1 and the
        // on-screen act is untouched.
        QTest::newRow("header cut short") << sound.left(20) << -1 << QStringLiteral("в заголовке акта") << false
                                          << true;
        QTest::newRow("empty file") << QByteArray() << -1 << QStringLiteral("данные обрываются") << false << true;
    }
    void damagedActOpenedAndSaved()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, kept);
        QFETCH(QString, toldAtOpen);
        QFETCH(bool, copyKept);
        QFETCH(bool, sameBytes);
        RuleDrive w;
        kvtest::Told notices{w.form};
        // A new act of another section is on screen.
        enterPlace(w, QStringLiteral("4"), QStringLiteral("06.03.2012"), QStringLiteral("Стр.9"));
        const QString path = ActsDir() + QStringLiteral("/ПД-3 05.03.2012.cod");
        const QString copy = path + QStringLiteral(".повреждён");
        QVERIFY(writeBytes(path, bytes));

        // Opening is expected exactly when the row keeps some defects. A failed open leaves the
        // two entered defects and an empty path.
        const bool opened = LoadActFile(w.form, w.session, path, true);
        QCOMPARE(opened, kept >= 0);
        QCOMPARE(w.session.Defects.size(), std::size_t(opened ? kept : 2));
        QCOMPARE(w.session.State.CurrentActPath, opened ? path : QString());
        if (toldAtOpen.isEmpty()) {
            QVERIFY2(notices.texts().isEmpty(), qPrintable(notices.texts().join(u'|')));
        } else {
            QCOMPARE(notices.texts().size(), 1);
            QVERIFY2(notices.last().contains(toldAtOpen), qPrintable(notices.last()));
            // Each notice at opening must name the full path of the file, not only the reason.
            QVERIFY2(notices.last().contains(path), qPrintable(notices.last()));
        }
        // Opening notices are cleared so the checks after the save count only the save's own
        // notices.
        notices.clear();

        w.Soh_menClick();
        QVERIFY(!w.session.State.Modified);
        if (opened) {
            // What the save should write is the encoding of the current header and list. The file
            // holds the old bytes only when that encoding equals them.
            const QByteArray expected = EncodeAct(HeaderFromForm(w.form), w.session.Defects);
            QCOMPARE(ReadAll(path), sameBytes ? bytes : expected);
            // This ties the table's sameBytes column to the encoding itself: a row claiming
            // unchanged bytes must re-encode identically.
            QCOMPARE(expected == bytes, sameBytes);
        } else {
            // The act on screen went to its own name; the file that failed is as it was.
            QCOMPARE(ReadAll(path), bytes);
            QCOMPARE(ReadActFile(ActsDir() + QStringLiteral("/ПД-4 06.03.2012.cod")).Defects.size(), std::size_t(2));
        }
        // The copy holds exactly the original bytes and is announced once, with its path, by the
        // first save.
        QCOMPARE(QFile::exists(copy), copyKept);
        if (copyKept) {
            QCOMPARE(ReadAll(copy), bytes);
            // Told once, where.
            QCOMPARE(notices.texts().size(), 1);
            QVERIFY2(notices.last().contains(copy), qPrintable(notices.last()));
        } else {
            QVERIFY2(notices.texts().isEmpty(), qPrintable(notices.texts().join(u'|')));
        }

        // The next save writes over the act's own file, keeps no second copy, says nothing.
        notices.clear();
        // The second save of the same act writes over its file without a further copy or notice.
        // For a row that made a copy, the copy still holds the original bytes.
        w.Soh_menClick();
        QVERIFY(notices.texts().isEmpty());
        QVERIFY(!QFile::exists(copy + QStringLiteral("-2")));
        if (copyKept)
            QCOMPARE(ReadAll(copy), bytes);
        // No copy is an act to the scans.
        QStringList acts = QDir(ActsDir()).entryList({QStringLiteral("*.cod")}, QDir::Files | QDir::Hidden);
        QCOMPARE(acts.size(), opened ? 1 : 2);
    }

    // Files given to "Открыть" that cannot be opened: nothing on screen
    // changes (no hang, no header locked), and the next save goes where the
    // act on screen belongs, never onto the file that failed.
    void failedOpenChangesNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("words");
        QTest::newRow("missing") << QStringLiteral("missing") << QStringLiteral("файл не найден");
        QTest::newRow("header damaged") << QStringLiteral("damaged") << QStringLiteral("в заголовке акта");
        QTest::newRow("fifo") << QStringLiteral("fifo") << QStringLiteral("это не обычный файл");
        QTest::newRow("link to /dev/zero") << QStringLiteral("zero") << QStringLiteral("это не обычный файл");
        QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("это папка");
        QTest::newRow("larger than 64 MB") << QStringLiteral("huge")
                                          << QStringLiteral("файл больше 64 МБ, а программа таких файлов не создаёт");
    }
    void failedOpenChangesNothing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, words);
        // `a` is a sound act that will be open and modified when the open of `c` fails.
        const QString a = ActsDir() + QStringLiteral("/ПД-3 05.03.2012.cod");
        QVERIFY(writeBytes(a, EncodeAct(actHeader(), actDefects(2))));
        const QString c = ActsDir() + QStringLiteral("/ПД-5 05.05.2012.cod");
        const QByteArray native = QFile::encodeName(c);
        // Each kind puts a different non-openable thing at `c`. For example, the huge kind is a
        // sparse file one byte above MaxFileSize.
        if (kind == u"damaged")
            QVERIFY(writeBytes(c, EncodeAct(actHeader(), actDefects(2)).left(30)));
        else if (kind == u"fifo")
            QCOMPARE(::mkfifo(native.constData(), 0644), 0);
        else if (kind == u"zero")
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), c));
        else if (kind == u"folder")
            QVERIFY(QDir().mkpath(c));
        else if (kind == u"huge") {
            QFile f(c);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(MaxFileSize + 1));
        }
        // The snapshot is taken before any window runs, so the later comparisons show that saves
        // added or removed nothing but the lock.
        const QStringList before = entries(ActsDir());

        RuleDrive w;
        kvtest::Told notices{w.form};
        Form &f = w.form;
        // After this open, CurrentActPath points at `a`, so the later saves must go there.
        OpenAct(f, w.session, a);
        QCOMPARE(w.session.State.CurrentActPath, a);
        f.setText(u"Edit1", QStringLiteral("Стр.7"));
        f.setTicked(u"CheckBox131", true);
        // One more tick and DaleeClick add a third defect, making the act modified.
        w.DaleeClick();
        QCOMPARE(w.session.Defects.size(), std::size_t(3));
        QVERIFY(w.session.State.Modified);
        f.setEnabled(u"ComboBoxNO", true); // to see that a failed open locks nothing

        // Fifos and /dev/zero could block or read forever, so the failed open must return within
        // five seconds.
        QElapsedTimer t;
        t.start();
        OpenAct(f, w.session, c);
        QVERIFY(t.elapsed() < 5000);
        QCOMPARE(notices.texts().size(), 1);
        QVERIFY2(notices.last().contains(words), qPrintable(notices.last()));
        QVERIFY2(notices.last().contains(c), qPrintable(notices.last()));
        QCOMPARE(w.session.State.CurrentActPath, a);
        QVERIFY(w.session.State.Modified);
        QCOMPARE(w.session.Defects.size(), std::size_t(3));
        // The place field still holds the "Стр." prefix DaleeClick left, so the failed open wrote
        // nothing into the form.
        QCOMPARE(f.text(u"Edit1"), QStringLiteral("Стр."));
        QVERIFY(f.enabled(u"ComboBoxNO"));

        // The save goes to `a` with all three defects. The folder listing is unchanged, so no copy
        // or temporary file is left and `c` is not replaced.
        w.Soh_menClick();
        QCOMPARE(ReadActFile(a).Defects.size(), std::size_t(3));
        QCOMPARE(entries(ActsDir()), before);
        // New saves again to `a` before emptying the list, and still touches nothing else in the
        // folder.
        w.New_MenClick();
        QVERIFY(w.session.Defects.empty());
        QCOMPARE(ReadActFile(a).Defects.size(), std::size_t(3));
        QCOMPARE(entries(ActsDir()), before);
        // The fifo and the link must still be what they were, showing that no save replaced them
        // with a regular file.
        if (kind == u"fifo")
            QVERIFY(QFileInfo(c).exists() && !QFileInfo(c).isFile());
        if (kind == u"zero")
            QVERIFY(QFileInfo(c).isSymLink());
    }

    // An act read from outside the acts folder is saved into the folder under
    // its header's name; the file it came from is never written.
    void actFromOutsideIsSavedIntoTheFolder()
    {
        QTemporaryDir elsewhere;
        const QString far = elsewhere.filePath(QStringLiteral("ПД-3 05.03.2012.cod"));
        const QByteArray bytes = EncodeAct(actHeader(), actDefects(3));
        QVERIFY(writeBytes(far, bytes));
        RuleDrive w;
        kvtest::Told notices{w.form};
        // The load succeeds but leaves the path empty, so the save falls back to the header's name
        // inside the acts folder.
        QVERIFY(LoadActFile(w.form, w.session, far, true));
        QCOMPARE(w.session.Defects.size(), std::size_t(3));
        QVERIFY(w.session.State.CurrentActPath.isEmpty());
        QCOMPARE(notices.texts().size(), 1);
        QVERIFY2(notices.last().contains(QStringLiteral("лежит вне папки актов")), qPrintable(notices.last()));
        w.Soh_menClick();
        // The outside file keeps its bytes, and the act in the folder gets identical bytes.
        QCOMPARE(ReadAll(far), bytes);
        QCOMPARE(ReadAll(ActsDir() + QStringLiteral("/ПД-3 05.03.2012.cod")), bytes);
        // Only the original name is in the outside folder: no lock, copy or temporary file was put
        // beside it.
        QCOMPARE(entries(elsewhere.path()), QStringList{QStringLiteral("ПД-3 05.03.2012.cod")});
    }

    // A name in the acts folder that is a link out of it: opened, the act is
    // shown but never written back through the link; a new act of that name
    // is refused, and the user is told why.
    void linkOutOfTheFolderIsNeverWritten()
    {
        QTemporaryDir elsewhere;
        const QString far = elsewhere.filePath(QStringLiteral("чужой.cod"));
        const QByteArray bytes = EncodeAct(actHeader(), actDefects(3));
        QVERIFY(writeBytes(far, bytes));
        const QString link = ActsDir() + QStringLiteral("/ПД-3 05.03.2012.cod");
        QDir().mkpath(ActsDir());
        // A symbolic link inside the acts folder pointing at the outside file.
        QVERIFY(QFile::link(far, link));

        RuleDrive w;
        kvtest::Told notices{w.form};
        // Loading through the link works, but the path stays empty, as for a file outside the
        // folder.
        QVERIFY(LoadActFile(w.form, w.session, link, true));
        QVERIFY(w.session.State.CurrentActPath.isEmpty());
        QVERIFY2(notices.last().contains(QStringLiteral("вне папки актов")), qPrintable(notices.last()));
        notices.clear();
        // Saving then targets the header's name, which is the link itself, and is refused. The
        // notice names both the link and its target.
        QVERIFY(!SaveState(w.form, w.session, false));
        QCOMPARE(notices.texts().size(), 1);
        QVERIFY2(notices.last().startsWith(QStringLiteral("Акт не сохранён: не удалось записать файл «%1»: на этом "
                                                          "месте символическая ссылка")
                                               .arg(link)),
                 qPrintable(notices.last()));
        QVERIFY2(notices.last().contains(far), qPrintable(notices.last()));
        QCOMPARE(w.session.Defects.size(), std::size_t(3));

        // A new act whose name is that link.
        RuleDrive fresh;
        enterPlace(fresh, QStringLiteral("3"), QStringLiteral("05.03.2012"), QStringLiteral("Стр.5"));
        const kvtest::Told freshNotices{fresh.form};
        QVERIFY(!SaveState(fresh.form, fresh.session, true));
        QVERIFY(freshNotices.last().contains(QStringLiteral("символическая ссылка")));
        // A refused save keeps Modified set and the list intact, so nothing entered is lost.
        QVERIFY(fresh.session.State.Modified);
        QCOMPARE(fresh.session.Defects.size(), std::size_t(2));
        QCOMPARE(ReadAll(far), bytes);
        // The link is still a link and the outside file still holds its bytes.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(entries(elsewhere.path()), QStringList{QStringLiteral("чужой.cod")});
    }

    // "Добавить" to an existing act that a save would change (a text whose N
    // and L disagree): its bytes are kept before it is written with both parts.
    void appendingKeepsAnInexactActFirst()
    {
        const QString path = ActsDir() + QStringLiteral("/ПД-3 05.03.2012.cod");
        QByteArray bytes = EncodeAct(actHeader(), actDefects(3));
        // Item 1's first eight bytes are replaced, so the existing file loads but would not
        // re-encode to the same bytes.
        bytes.replace(itemOffset(1), 3 + 5, QByteArray::fromHex("0800042e2e2e2e787878")); // N = L + 4
        QVERIFY(writeBytes(path, bytes));
        RuleDrive w;
        kvtest::Told answers{w.form};
        // The one queued answer to the existing-act question is Append; questions.size() == 1
        // shows it was asked once.
        w.form.existingActAnswers = {ExistingActAnswer::Append};
        enterPlace(w, QStringLiteral("3"), QStringLiteral("05.03.2012"), QStringLiteral("Стр.5"));
        // The two new defects are added to the three on disk (3 + 2 = 5). Before that write, the
        // old bytes go to the ".повреждён" copy, and the single notice names it.
        QVERIFY(SaveState(w.form, w.session, false));
        QCOMPARE(w.form.questions.size(), 1);
        QCOMPARE(answers.texts().size(), 1);
        const QString copy = path + QStringLiteral(".повреждён");
        QVERIFY2(answers.last().contains(copy), qPrintable(answers.last()));
        QCOMPARE(ReadAll(copy), bytes);
        QCOMPARE(ReadActFile(path).Defects.size(), std::size_t(5));
    }

    // The model can refuse to replace an act: what the overwrite question of
    // a new act's save builds on.
    void writeActCanRefuseToReplace()
    {
        const QString path = ActsDir() + QStringLiteral("/ПД-3 05.03.2012.cod");
        QVERIFY(writeBytes(path, EncodeAct(actHeader(), actDefects(2))));
        // With false as the first ActWrite field, an existing file is not replaced: the result is
        // a fault with Cause::Exists, and the old two defects stay.
        const Result r = WriteActFile(path, actHeader(), actDefects(5), ActWrite{false, ActsDir()});
        QVERIFY(!r);
        QCOMPARE(r.Fault->Why, Cause::Exists);
        QCOMPARE(ReadActFile(path).Defects.size(), std::size_t(2));
        // The same call succeeds for a name not yet on disk.
        QVERIFY(WriteActFile(ActsDir() + QStringLiteral("/ПД-3 06.03.2012.cod"), actHeader(), actDefects(5),
                             ActWrite{false, ActsDir()}));
    }

    // The settings file likewise: a file read incompletely or not at all is
    // told at start-up and kept as a copy before the first save writes over
    // it; what cannot be written over is refused, and the act is saved anyway.
    void settingsFileTable_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("toldAtStart");
        QTest::addColumn<bool>("copyKept");
        QTest::addColumn<bool>("settingsWritten");
        // Rows that read a damaged, over-long or huge file tell at start, keep a copy and write
        // fresh settings.
        QTest::newRow("damaged in the members") << QStringLiteral("damaged")
                                                << QStringLiteral("повреждён: данные обрываются в списке членов")
                                                << true << true;
        QTest::newRow("bytes after the skin") << QStringLiteral("extra")
                                              << QStringLiteral("больше данных, чем указано в нём") << true << true;
        QTest::newRow("larger than 64 MB") << QStringLiteral("huge") << QStringLiteral("файл больше 64 МБ") << true
                                          << true;
        // Rows that are not regular files are told at start, but nothing is copied and the
        // settings are not written.
        QTest::newRow("fifo") << QStringLiteral("fifo") << QStringLiteral("это не обычный файл") << false << false;
        QTest::newRow("link to /dev/zero") << QStringLiteral("zero") << QStringLiteral("это не обычный файл")
                                           << false << false;
        QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("это папка") << false << false;
        QTest::newRow("sound") << QStringLiteral("sound") << QString() << false << true;
    }
    void settingsFileTable()
    {
        QFETCH(QString, kind);
        QFETCH(QString, toldAtStart);
        QFETCH(bool, copyKept);
        QFETCH(bool, settingsWritten);
        Settings v;
        v.ChairName = QStringLiteral("Сидоров");
        v.Members = {{QStringLiteral("Иванов"), QStringLiteral("ПЧУ")}, {QStringLiteral("Бобров"), QStringLiteral("ПД")}};
        v.Stations = {{QStringLiteral("Петров"), QStringLiteral("12"), QStringLiteral("Лида")}};
        v.ExtraDefects = {{QStringLiteral("Убрать мусор."), 7}};
        v.Skin = 3;
        // The sound encoding is the base: damaged keeps its first 30 bytes, and extra appends four
        // bytes.
        const QByteArray sound = EncodeSettings(v);
        const QString path = settingsFile();
        QDir().mkpath(QFileInfo(path).path());
        QByteArray bytes;
        if (kind == u"damaged")
            bytes = sound.left(30);
        else if (kind == u"extra")
            bytes = sound + "tail";
        else if (kind == u"sound")
            bytes = sound;
        // Kinds that are not written as bytes leave `bytes` empty, and the branches below create
        // the file, fifo, link or folder instead.
        if (!bytes.isEmpty())
            QVERIFY(writeBytes(path, bytes));
        else if (kind == u"huge") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(MaxFileSize + 1));
        } else if (kind == u"fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        else if (kind == u"zero")
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        else if (kind == u"folder")
            QVERIFY(QDir().mkpath(path));

        QElapsedTimer t;
        t.start();
        // The window is created after the file is in place, so its start-up read is what the
        // notice and the timing check see.
        RuleDrive w;
        kvtest::Told notices{w.form};
        QVERIFY(t.elapsed() < 5000);
        if (toldAtStart.isEmpty()) {
            QVERIFY(notices.texts().isEmpty());
        } else {
            QCOMPARE(notices.texts().size(), 1);
            QVERIFY2(notices.last().contains(toldAtStart), qPrintable(notices.last()));
        }
        // Whatever the settings file held, start-up still shows GroupBox_Str.
        QVERIFY(w.form.visible(u"GroupBox_Str"));
        notices.clear();

        enterPlace(w, QStringLiteral("3"), QStringLiteral("05.03.2012"), QStringLiteral("Стр.5"));
        // The act save succeeds in every row, even those where the settings cannot be written.
        QVERIFY(SaveState(w.form, w.session, false));
        QVERIFY(QFile::exists(ActsDir() + QStringLiteral("/ПД-3 05.03.2012.cod")));
        const QString copy = path + QStringLiteral(".повреждён");
        QCOMPARE(QFileInfo::exists(copy), copyKept);
        if (copyKept) {
            // For the huge kind there are no bytes to compare, so the copy is checked by size,
            // MaxFileSize + 1.
            QCOMPARE(QFileInfo(copy).size(), kind == u"huge" ? MaxFileSize + 1 : bytes.size());
            if (!bytes.isEmpty())
                QCOMPARE(ReadAll(copy), bytes);
            QCOMPARE(notices.texts().size(), 1);
            QVERIFY2(notices.last().contains(copy), qPrintable(notices.last()));
        }
        if (settingsWritten) {
            // A written settings file must read back with no fault and with the skin present.
            QVERIFY(ReadSettingsFile(path).Values.Skin.has_value());
            QVERIFY(!ReadSettingsFile(path).Fault);
        } else {
            QCOMPARE(notices.texts().size(), 1);
            QVERIFY2(notices.last().startsWith(QStringLiteral("Настройки не сохранены")), qPrintable(notices.last()));
            // An unwritable settings path is left as it was: still a link, or still something that
            // is not a regular file.
            QVERIFY(QFileInfo(path).isSymLink() || (QFileInfo::exists(path) && !QFileInfo(path).isFile()));
        }
        // Told once: the next save keeps no second copy and says nothing more about it.
        notices.clear();
        QVERIFY(SaveState(w.form, w.session, false));
        QVERIFY(!QFileInfo::exists(copy + QStringLiteral("-2")));
        // Settings that cannot be written are refused again, with one notice on every save.
        // Written ones say nothing the second time.
        QCOMPARE(notices.texts().size(), settingsWritten ? 0 : 1);
        if (kind == u"damaged" || kind == u"extra")
            QCOMPARE(ReadAll(copy), bytes);
    }

    // Start-up removes what saves killed midway left, and nothing else.
    void leftoversGoAtStartUp()
    {
        QDir().mkpath(ActsDir());
        QDir().mkpath(QFileInfo(settingsFile()).path());
        // Dot-named ".kvsave-" files beside an act and beside the settings, as a save killed
        // midway would leave. The ".backup" file is the user's own and must stay.
        const QString act = ActsDir() + QStringLiteral("/.ПД-3 05.03.2012.cod.kvsave-Ab12Cd");
        const QString settings = QFileInfo(settingsFile()).path() + QStringLiteral("/.Nastr.ini.kvsave-x1Y2z3");
        const QString users = ActsDir() + QStringLiteral("/ПД-3 05.03.2012.cod.backup");
        for (const QString &p : {act, settings, users}) {
            QVERIFY(writeBytes(p, "bytes"));
            // Last written a minute ago.
            QFile f(p);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
        }
        // Creating the real window runs the start-up cleanup.
        TAForm1 w;
        QVERIFY(!QFile::exists(act));
        QVERIFY(!QFile::exists(settings));
        QVERIFY(QFile::exists(users));
    }

    // Past a file-size limit the program sees the failed write and keeps the
    // act (with SIGXFSZ ignored, as main ignores it).
    void fileSizeLimitKeepsTheAct()
    {
        RuleDrive w;
        kvtest::Told notices{w.form};
        // The first save sets the size that the limit is built from.
        enterPlace(w, QStringLiteral("3"), QStringLiteral("05.03.2012"), QStringLiteral("Стр.5"));
        QVERIFY(SaveState(w.form, w.session, false));
        const QString path = ActsDir() + QStringLiteral("/ПД-3 05.03.2012.cod");
        const QByteArray saved = ReadAll(path);
        w.form.setText(u"Edit1", QStringLiteral("Стр.6"));
        w.form.setTicked(u"CheckBox131", true);
        // The third defect makes the next encoding longer than the saved file, so it cannot fit
        // under the limit.
        w.DaleeClick();
        notices.clear();
        bool result = true;
        {
            kvtest::FileSizeLimit limit(rlim_t(saved.size())); // SIGXFSZ ignored, as main ignores it
            QVERIFY(limit.ok());
            result = SaveState(w.form, w.session, true);
        }
        // The failed write is reported as failure, the act stays modified with three defects, and
        // the old file keeps its bytes.
        QVERIFY(!result);
        QVERIFY2(notices.last().contains(QStringLiteral("файл слишком велик для диска")), qPrintable(notices.last()));
        QVERIFY(w.session.State.Modified);
        QCOMPARE(w.session.Defects.size(), std::size_t(3));
        QCOMPARE(ReadAll(path), saved);
        QStringList left = entries(ActsDir());
        // Only the act remains in the folder, so the partial temporary file was removed.
        QCOMPARE(left, QStringList{QStringLiteral("ПД-3 05.03.2012.cod")});
        QVERIFY(SaveState(w.form, w.session, true));
    }

    // The real program ignores SIGXFSZ from its first line (read from the
    // running process), so a size limit cannot kill it in a save.
    void programIgnoresTheFileSizeSignal()
    {
        QProcess p;
        p.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        // Runs the built program with the test's environment, then reads its signal mask from
        // Linux procfs.
        p.start(QStringLiteral(KV_PROGRAM_PATH), {});
        QVERIFY(p.waitForStarted(10000));
        const QString status = QStringLiteral("/proc/%1/status").arg(p.processId());
        quint64 ignored = 0;
        bool seen = false;
        // Polls up to 200 times, 25 ms apart (about five seconds), until the status shows the
        // signal ignored.
        for (int i = 0; i < 200 && !seen; ++i) {
            QTest::qWait(25);
            QFile f(status);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray &line : f.readAll().split('\n'))
                if (line.startsWith("SigIgn:")) {
                    // SigIgn is a hexadecimal mask in which signal n is bit n - 1.
                    ignored = line.mid(7).trimmed().toULongLong(nullptr, 16);
                    seen = (ignored >> (SIGXFSZ - 1)) & 1;
                }
        }
        p.kill();
        p.waitForFinished(5000);
        QVERIFY2(seen, qPrintable(QString::number(ignored, 16)));
    }

    void badHeaderTextsNeverLeaveTheActsFolder_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("control");
        const QString no = QStringLiteral("Номер околотка"), date = QStringLiteral("05.03.2012");
        // Each row puts one bad text into the header after a good entry. Section texts with
        // slashes, backslashes or nothing, and an emptied date, must all be refused.
        QTest::newRow("slash in section") << QStringLiteral("../x") << date << no << QStringLiteral("ComboBoxNO");
        QTest::newRow("backslash") << QStringLiteral("1\\2") << date << no << QStringLiteral("ComboBoxNO");
        QTest::newRow("empty section") << QString() << date << no << QStringLiteral("ComboBoxNO");
        QTest::newRow("date cleared after entry") << QStringLiteral("3") << QString() << QStringLiteral("Дата проверки")
                                                 << QStringLiteral("DateEdit1");
    }
    void badHeaderTextsNeverLeaveTheActsFolder()
    {
        QFETCH(QString, section);
        QFETCH(QString, date);
        QFETCH(QString, field);
        QFETCH(QString, control);
        RuleDrive w;
        kvtest::Told notices{w.form};
        enterPlace(w, QStringLiteral("3"), QStringLiteral("05.03.2012"), QStringLiteral("Стр.5"));
        QCOMPARE(w.session.Defects.size(), std::size_t(2));
        w.form.setText(u"ComboBoxNO", section);
        w.form.setText(u"DateEdit1", date);
        // The save is refused with one notice naming the field, and the focus moves to that
        // control.
        w.Soh_menClick();
        // The cursor is put into the field at fault.
        QCOMPARE(w.form.focus(), control);
        QCOMPARE(notices.texts().size(), 1);
        QVERIFY2(notices.last().contains(field), qPrintable(notices.last()));
        QVERIFY(QDir(ActsDir()).entryList(QDir::Files).isEmpty());
        // Neither the acts folder nor ~/Documents gets a file, so a text like "../x" cannot write
        // outside the acts folder.
        QVERIFY(QDir(QDir::homePath() + QStringLiteral("/Documents")).entryList(QDir::Files).isEmpty());
        QVERIFY(w.session.State.Modified);
        QCOMPARE(w.session.Defects.size(), std::size_t(2));
    }

    void failedSaveKeepsTheActAndTheOldFile()
    {
        RuleDrive w;
        kvtest::Told notices{w.form};
        enterPlace(w, QStringLiteral("3"), QStringLiteral("05.03.2012"), QStringLiteral("Стр.5"));
        // The act's own path lies below a regular file: the write must fail.
        QDir().mkpath(ActsDir());
        QFile blocker(ActsDir() + QStringLiteral("/blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // A path below a regular file cannot be created, which forces the act write to fail on any
        // file system.
        w.session.State.CurrentActPath = blocker.fileName() + QStringLiteral("/ПД-3 05.03.2012.cod");
        // The failed save returns false, tells once with "Акт не сохранён", and keeps the list
        // modified.
        QVERIFY(!SaveState(w.form, w.session, true));
        QCOMPARE(notices.texts().size(), 1);
        QVERIFY(notices.last().startsWith(QStringLiteral("Акт не сохранён")));
        QVERIFY(w.session.State.Modified);
        QCOMPARE(w.session.Defects.size(), std::size_t(2));
    }

    void unwritableSettingsDoNotStopTheAct()
    {
        RuleDrive w;
        kvtest::Told notices{w.form};
        enterPlace(w, QStringLiteral("3"), QStringLiteral("05.03.2012"), QStringLiteral("Стр.5"));
        // The settings folder is taken by a regular file.
        QFile blocker(QDir::homePath() + QStringLiteral("/config/karvelon"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // SaveState still returns true because the act was saved. Modified is cleared, and one
        // notice tells that the settings were not saved.
        QVERIFY(SaveState(w.form, w.session, false));
        QCOMPARE(notices.texts().size(), 1);
        QVERIFY(notices.last().startsWith(QStringLiteral("Настройки не сохранены")));
        QVERIFY(QFile::exists(ActsDir() + QStringLiteral("/ПД-3 05.03.2012.cod")));
        QVERIFY(!w.session.State.Modified);
    }

    void settingsFeedTheDropDownsAtStartUp()
    {
        Settings v;
        v.ChairName = QStringLiteral("сидоров");
        v.ChairTitle = QStringLiteral("ПЧ");
        v.Members = {{QStringLiteral("иванов"), QStringLiteral("ПЧУ")}, {QStringLiteral("Бобров"), QStringLiteral("ПД")}};
        v.Stations = {{QStringLiteral("Петров"), QStringLiteral("12"), QStringLiteral("Лида")},
                      {QStringLiteral("Козлов"), QStringLiteral("3"), QStringLiteral("Гродно")}};
        v.ExtraDefects = {{QStringLiteral("Убрать мусор."), 7}, {QStringLiteral("Заменить рельс."), 30}};
        v.Skin = 3;
        QDir().mkpath(QFileInfo(settingsFile()).path());
        // The settings are written through the model, then read back by a real window at start-up.
        QVERIFY(WriteSettingsFile(settingsFile(), v));

        TAForm1 w;
        Form &f = w.form();
        // The stored "сидоров" is shown with a capital first letter.
        QCOMPARE(f.text(u"Edit4"), QStringLiteral("Сидоров"));
        QCOMPARE(f.text(u"Edit5"), QStringLiteral("ПЧ"));
        QCOMPARE(f.itemCount(u"ComboBox7"), 2);
        // Member names are shown sorted and capitalised in ComboBox7 and ComboBox8, whatever order
        // and case they were stored in.
        QCOMPARE(f.item(u"ComboBox7", 0), QStringLiteral("Бобров"));
        QCOMPARE(f.item(u"ComboBox8", 1), QStringLiteral("Иванов"));
        // Each of the two stations gives one section entry in ComboBoxNO.
        QCOMPARE(f.itemCount(u"ComboBoxNO"), 2);
        // The extra defect texts are listed in sorted order, not stored order.
        QCOMPARE(f.item(u"ComboBox_Dop", 0), QStringLiteral("Заменить рельс."));
        QCOMPARE(f.item(u"ComboBox_Dop", 1), QStringLiteral("Убрать мусор."));
        QCOMPARE(w.session().State.SkinIndex, 3);
        QCOMPARE(w.session().Stations.size(), std::size_t(2));
    }

    void damagedSettingsStillStart()
    {
        QDir().mkpath(QFileInfo(settingsFile()).path());
        QFile f(settingsFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromHex("00" "0400036162"));  // mode, then a name cut short
        f.close();
        kvtest::NoticeCatcher notices;
        TAForm1 w;
        // The notice may come only after start-up returns to the event loop, so QTRY_COMPARE waits
        // for it.
        QTRY_COMPARE(notices.texts.size(), 1);
        // The sentence once, whole: the reader's words, not wrapped again.
        QCOMPARE(notices.last(), QStringLiteral("Файл настроек «%1» повреждён: данные обрываются в имени "
                                                "председателя комиссии; прочитанное до повреждения сохранено.")
                                     .arg(settingsFile()));
        QVERIFY(w.form().visible(u"GroupBox_Str"));
    }

    void closeQuestion()
    {
        RuleDrive w;
        // With nothing entered, closing asks nothing and is allowed.
        QVERIFY(w.FormCloseQuery()); // nothing entered: no question
        QVERIFY(w.form.questions.isEmpty());
        enterPlace(w, QStringLiteral("3"), QStringLiteral("05.03.2012"), QStringLiteral("Стр.5"));
        // Answers are used in order: Cancel refuses the first close and keeps the act; Save lets
        // the second close proceed after writing the file.
        w.form.saveFirstAnswers = {SaveAnswer::Cancel, SaveAnswer::Save};
        QVERIFY(!w.FormCloseQuery());
        QCOMPARE(w.form.questions, QStringList{QStringLiteral("askSaveFirst")});
        QCOMPARE(w.session.Defects.size(), std::size_t(2));
        QVERIFY(w.FormCloseQuery());
        QVERIFY(QFile::exists(ActsDir() + QStringLiteral("/ПД-3 05.03.2012.cod")));
    }

    void cancelledOpenChangesNothing()
    {
        TAForm1 w;
        enterPlace(w, QStringLiteral("3"), QStringLiteral("05.03.2012"), QStringLiteral("Стр.5"));
        // The unsaved act is asked about first ("Нет": it may go), then the dialog is cancelled.
        kvtest::NoticeCatcher answers(QMessageBox::No);
        QString title;
        QTimer cancel;
        // Every 20 ms the timer looks for a modal file dialog, records its title and rejects it.
        // Otk_FailClick would otherwise block.
        connect(&cancel, &QTimer::timeout, [&] {
            if (auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                title = d->windowTitle();
                d->reject();
            }
        });
        cancel.start(20);
        w.Otk_FailClick();
        QCOMPARE(answers.texts, QStringList{QStringLiteral("Сохранить данные до закрытия?")});
        QCOMPARE(title, QStringLiteral("Открыть фаил"));
        // A cancelled dialog leaves the two defects, the empty path and the section.
        QCOMPARE(w.session().Defects.size(), std::size_t(2));
        QVERIFY(w.session().State.CurrentActPath.isEmpty());
        QCOMPARE(w.form().text(u"ComboBoxNO"), QStringLiteral("3"));
    }

    void openPicksAnActAndLocksTheHeader()
    {
        {
            TAForm1 w;
            enterPlace(w, QStringLiteral("3"), QStringLiteral("05.03.2012"), QStringLiteral("Стр.5"));
            w.Soh_menClick();
        }
        TAForm1 w;
        const QString path = ActsDir() + QStringLiteral("/ПД-3 05.03.2012.cod");
        // Answers the dialog once it is up; gives up rather than hang if it stays open.
        QTimer answer;
        int tries = 0;
        // Up to 200 ticks (about four seconds) it types the file name and accepts once the dialog
        // has a selection. After that it rejects, so the test fails instead of hanging.
        connect(&answer, &QTimer::timeout, [&] {
            auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!d)
                return;
            if (tries++ < 200) {
                // The dialog lists its folder in the background; pick once the file is listed.
                if (auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                    name->setText(QFileInfo(path).fileName());
                if (!d->selectedFiles().isEmpty())
                    static_cast<QDialog *>(d)->done(QDialog::Accepted);
            } else {
                d->reject();
            }
        });
        answer.start(20);
        w.Otk_FailClick();
        // The opened act keeps its path and its two defects.
        QCOMPARE(w.session().State.CurrentActPath, path);
        QCOMPARE(w.session().Defects.size(), std::size_t(2));
        Form &f = w.form();
        // Opening locks ComboBoxNO, Edit4 and Edit6 but leaves DateEdit1 and ComboBox2 editable.
        QVERIFY(!f.enabled(u"ComboBoxNO") && !f.enabled(u"Edit4") && !f.enabled(u"Edit6"));
        QVERIFY(f.enabled(u"DateEdit1") && f.enabled(u"ComboBox2"));
    }
};

// A QApplication is needed because several tests create the real window and its dialogs.
KV_TEST_MAIN(TestFileCommands, QApplication)
#include "tst_filecommands.moc"
