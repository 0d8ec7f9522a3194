// Where two features meet, no act is lost or stated wrongly: recovery and
// locks, a save and another program's change, undo and archiving. Two
// sessions in one process stand for two programs on one acts folder (each its
// own lock token); what another computer does is done to the files as it
// would do it.
#include "dispatch/dispatcher.h"
#include "entry/filecommands.h"
#include "entry/recovery.h"
#include "model/actfile.h"
#include "model/actlock.h"
#include "model/actnames.h"
#include "files.h"
#include "formrules.h"
#include "testenv.h"

#include <QtTest>

using namespace kv;
using kvtest::ActsDir;
using kvtest::RuleDrive;

namespace {

const QDate Today(2012, 3, 10);

QString ActPath(const char *name) { return ActsDir() + u'/' + QString::fromUtf8(name); }

void header(Form &f, const QString &section, const QString &station = QStringLiteral("Лида"))
{
    f.setText(u"DateEdit1", QStringLiteral("05.03.2012"));
    f.setText(u"ComboBoxNO", section);
    f.setText(u"ComboBox2", station);
    f.setText(u"Edit6", QStringLiteral("Петров"));
}

void place(RuleDrive &d, const QString &where)
{
    d.form.setText(u"Edit1", where);
    d.form.setTicked(u"CheckBox131", true);
    d.dalee();
}

QStringList places(const DefectList &list)
{
    QStringList out;
    for (const DefectRecord &r : list)
        out << r.Place;
    return out;
}

QStringList placesIn(const QString &path)
{
    const ActReadResult read = ReadActFile(path);
    return places(read.Defects);
}

// An act "ПД-<section> 05.03.2012.cod" of the given places, saved and let go.
QString storeAct(const QString &section, const QStringList &where)
{
    RuleDrive d(Today);
    header(d.form, section);
    for (const QString &p : where)
        place(d, p);
    d.Soh_menClick();
    return ActPath("ПД-") + section + QStringLiteral(" 05.03.2012.cod");
}

// What another program on another computer does to an act: writes it whole.
void writeElsewhere(const QString &path, const ActHeader &h, const DefectList &list)
{
    QVERIFY(WriteActFile(path, h, list, ActWrite{true, ActsDir()}).ok());
}

// A lock as another computer's program leaves it beside the act.
void lockElsewhere(const QString &actPath)
{
    QVERIFY(kvtest::WriteAll(LockPathOf(actPath), QByteArrayLiteral("karvelon-lock\nСидоров\nPC-9\n4242\n"
                                                                    "2012-03-10T09:41:00\nтокен-PC-9\n")));
}

void clean()
{
    kvtest::CleanHome();
    RemoveRecovery();
    QDir(QFileInfo(RecoveryFilePath()).absolutePath()).removeRecursively();
}

} // namespace

class TestSeams : public QObject {
    Q_OBJECT
private slots:
    void init() { clean(); }
    void cleanupTestCase() { clean(); }

    // A restored act carries the stamp and the lock of its file: what another
    // program saved after the crash is asked about, never written over.
    void restoredActAsksWhenItsFileChanged()
    {
        const QString act = storeAct(QStringLiteral("3"), {QStringLiteral("Стр.1")});
        {
            RuleDrive first(Today);
            first.live.openAt(act);
            place(first, QStringLiteral("Стр.11"));
            QVERIFY(ReadRecovery());
            // Killed here: the recovery file stays (nothing removes it on this path).
        }
        // Meanwhile another program adds Стр.22 and saves.
        ActReadResult other = ReadActFile(act);
        other.Defects.push_back(other.Defects.front());
        other.Defects.back().Place = QStringLiteral("Стр.22");
        writeElsewhere(act, other.Header, other.Defects);

        RuleDrive again(Today, true);
        QCOMPARE(places(again.session.Defects).last(), QStringLiteral("Стр.11"));
        again.form.saveConflictAnswers.push_back(SaveConflictAnswer::Merge);
        again.Soh_menClick();
        QCOMPARE(again.form.questions.filter(QStringLiteral("askSaveConflict")).size(), 1);
        const QStringList saved = placesIn(act);
        QVERIFY2(saved.contains(QStringLiteral("Стр.22")) && saved.contains(QStringLiteral("Стр.11")),
                 qPrintable(saved.join(u',')));
    }

    // A recovery file that cannot be read whole is kept aside and the user
    // told; what can be read is offered; nothing later removes the original bytes.
    void unreadableRecoveryIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("offered");     // defects offered back, -1: no question
        DefectRecord four;
        four.Place = QStringLiteral("Стр.4");
        const QByteArray act = EncodeAct(ActHeader{}, DefectList(3, four));
        const QByteArray lines = "karvelon-recovery 2\n2012-03-10T12:00:00\n0\n\n\n\n0 -1 0 \n";
        QTest::newRow("empty") << QByteArray() << -1;
        QTest::newRow("newer format") << QByteArray("karvelon-recovery 3\nwhatever") << -1;
        QTest::newRow("foreign") << QByteArray("\x01\x02 not ours") << -1;
        QTest::newRow("cut in its lines") << QByteArray("karvelon-recovery 2\n2012-03-10T12:00:00\n0\n") << -1;
        QTest::newRow("damaged header") << lines + act.left(7) << -1;
        QTest::newRow("truncated defects") << lines + act.left(act.size() - 10) << 2;
        // A file its user may not read (mode 000) is one case more, but the
        // tests run as root, who reads it all the same.
    }
    void unreadableRecoveryIsKeptAside()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, offered);
        QDir().mkpath(QFileInfo(RecoveryFilePath()).absolutePath());
        QVERIFY(kvtest::WriteAll(RecoveryFilePath(), bytes));
        {
            RuleDrive d(Today, true);
            QCOMPARE(d.recoveryQuestion.isEmpty(), offered < 0);
            if (offered >= 0)
                QCOMPARE(int(d.session.Defects.size()), offered);
            QVERIFY2(d.form.noticeTexts().join(u' ').contains(QStringLiteral("повреждён")),
                     qPrintable(d.form.noticeTexts().join(u'|')));
            // New work, saved and closed cleanly: the kept copy stays.
            header(d.form, QStringLiteral("5"));
            place(d, QStringLiteral("Стр.9"));
            d.Soh_menClick();
            d.form.saveFirstAnswers.push_back(SaveAnswer::Drop);
            QVERIFY(d.live.close());
        }
        const QString aside = RecoveryFilePath() + QStringLiteral(".повреждён");
        QVERIFY(QFileInfo::exists(aside));
        QCOMPARE(kvtest::ReadAll(aside), bytes);
    }

    // The desktop session ends while the recovery question is open: the
    // question has no answer, and the kept act stays for the next start.
    void endingDuringTheQuestionKeepsTheFile()
    {
        {
            RuleDrive first(Today);
            header(first.form, QStringLiteral("3"));
            place(first, QStringLiteral("Стр.5"));
        }
        const QByteArray kept = kvtest::ReadAll(RecoveryFilePath());
        QVERIFY(!kept.isEmpty());
        {
            TableForm form;
            FixedClock clock(Today);
            LiveSession live(form, clock);
            live.start(QDateTime::currentDateTime());
            bool keptOk = false;
            live.offerRecovery([&](const QString &) {
                // SIGTERM arrives while the box is open.
                keptOk = live.keepForShutdown().ok();
                return std::optional<bool>();
            });
            QVERIFY(keptOk);
        }
        QCOMPARE(kvtest::ReadAll(RecoveryFilePath()), kept);
        RuleDrive next(Today, true);
        QVERIFY(!next.recoveryQuestion.isEmpty());
        QCOMPARE(places(next.session.Defects), QStringList{QStringLiteral("Стр.5")});
    }

    // Restored in the dispatcher mode, the act is counted and takes numbers at once.
    void restoredInTheDispatcherIsCounted()
    {
        const QString act = storeAct(QStringLiteral("3"), {QStringLiteral("Стр.1"), QStringLiteral("Стр.2")});
        {
            RuleDrive first(Today);
            first.DisprClick();
            first.FileListBox1ListBoxDblClick(act);
            first.form.setText(u"Edit155", QStringLiteral("1"));
            first.dalee();
        }
        RuleDrive again(Today, true);
        QCOMPARE(again.session.State.ProgramMode, DispatcherMode);
        QCOMPARE(again.session.Defects.at(0).DoneDate, DayFromDate(Today));
        QVERIFY(again.form.enabled(u"Edit155"));
        QVERIFY2(again.form.caption(u"Label150").contains(u'2'), qPrintable(again.form.caption(u"Label150")));
        QCOMPARE(again.form.caption(u"Label157"), QStringLiteral("ПД-3 05.03.2012.cod"));
    }

    // A remembered extra defect deleted is gone from the settings at once,
    // whether or not an act is saved afterwards.
    void deletedExtraDefectIsKept()
    {
        {
            RuleDrive d(Today);
            d.session.ExtraDefects = {ExtraDefectEntry{QStringLiteral("Очистить кювет"), 7},
                                      ExtraDefectEntry{QStringLiteral("Подбить шпалы"), 3}};
            d.Soh_menClick();
        }
        {
            RuleDrive d(Today);
            QCOMPARE(d.session.ExtraDefects.size(), std::size_t(2));
            d.form.setText(u"ComboBox_Dop", QStringLiteral("Очистить кювет"));
            d.live.deleteExtraDefect();
            QVERIFY(d.live.close());
        }
        RuleDrive after(Today);
        QCOMPARE(after.session.ExtraDefects.size(), std::size_t(1));
        QCOMPARE(after.session.ExtraDefects.front().Text, QStringLiteral("Подбить шпалы"));
    }

    // Read-only ends when the holder lets the act go; a lock taken over from
    // this session makes it read-only at its next save.
    void theLockFollowsTheAct()
    {
        const QString act = storeAct(QStringLiteral("3"), {QStringLiteral("Стр.1")});
        auto holder = std::make_unique<RuleDrive>(Today);
        holder->live.openAt(act);
        RuleDrive reader(Today);
        reader.live.openAt(act);
        QVERIFY(!reader.session.State.HeldBy.isEmpty());
        holder.reset(); // the holder closes the act
        reader.live.followLock();
        QVERIFY(reader.session.State.HeldBy.isEmpty());
        place(reader, QStringLiteral("Стр.2"));
        reader.Soh_menClick();
        QCOMPARE(placesIn(act), (QStringList{QStringLiteral("Стр.1"), QStringLiteral("Стр.2")}));

        // Another computer takes the act over; this one's next save is refused.
        lockElsewhere(act);
        place(reader, QStringLiteral("Стр.3"));
        reader.Soh_menClick();
        QVERIFY(reader.session.State.HeldBy.contains(QStringLiteral("PC-9")));
        QCOMPARE(placesIn(act), (QStringList{QStringLiteral("Стр.1"), QStringLiteral("Стр.2")}));
        QCOMPARE(ReadActLock(act)->Host, QStringLiteral("PC-9"));
    }

    // Another program archived the act meanwhile: a merge never writes it
    // back into the acts folder.
    void archivedMeanwhileIsNotWrittenBack()
    {
        const QString act = storeAct(QStringLiteral("3"), {QStringLiteral("Стр.1"), QStringLiteral("Стр.3")});
        RuleDrive d(Today);
        d.DisprClick();
        d.FileListBox1ListBoxDblClick(act);
        d.form.setText(u"Edit155", QStringLiteral("1"));
        d.dalee();
        // The other program, having taken the act over, marked the rest and moved it.
        QDir().mkpath(ActsDir() + u'/' + ArchiveFolderName());
        const QString archived = ActsDir() + u'/' + ArchiveFolderName() + u'/' + QFileInfo(act).fileName();
        QVERIFY(QFile::rename(act, archived));
        d.form.saveConflictAnswers.push_back(SaveConflictAnswer::Merge);
        d.Soh_menClick();
        QVERIFY(!QFileInfo::exists(act));
        QVERIFY(QFileInfo::exists(archived));
        QVERIFY2(d.form.noticeTexts().join(u' ').contains(ArchiveFolderName()), qPrintable(d.form.noticeTexts().join(u'|')));
    }

    // A merge keeps the file's header (another program changed the station)
    // and names the fields that differed.
    void mergeKeepsTheFilesHeader()
    {
        const QString act = storeAct(QStringLiteral("3"), {QStringLiteral("Стр.1")});
        RuleDrive d(Today);
        d.live.openAt(act);
        d.form.setText(u"Edit1", QStringLiteral("Стр.2"));
        d.form.setTicked(u"CheckBox131", true);
        d.dalee();
        ActReadResult theirs = ReadActFile(act);
        theirs.Header.Texts[HeaderField::Station] = QStringLiteral("Слоним");
        // Taken over meanwhile by the other program, changed, and let go.
        QVERIFY(QFile::remove(LockPathOf(act)));
        writeElsewhere(act, theirs.Header, theirs.Defects);
        d.form.saveConflictAnswers.push_back(SaveConflictAnswer::Merge);
        d.Soh_menClick();
        const ActReadResult saved = ReadActFile(act);
        QCOMPARE(saved.Header.Texts[HeaderField::Station], QStringLiteral("Слоним"));
        QCOMPARE(places(saved.Defects), (QStringList{QStringLiteral("Стр.1"), QStringLiteral("Стр.2")}));
        QVERIFY2(d.form.noticeTexts().join(u' ').contains(QStringLiteral("станция")),
                 qPrintable(d.form.noticeTexts().join(u'|')));
    }

    // «Добавить» to another act of the new name adds the rows entered since
    // the last save, not those of the act just saved.
    void appendAddsOnlyWhatWasEntered()
    {
        const QString four = storeAct(QStringLiteral("4"), {QStringLiteral("Стр.40")});
        RuleDrive d(Today);
        header(d.form, QStringLiteral("2"));
        place(d, QStringLiteral("Стр.20"));
        d.Soh_menClick();
        const QString two = ActPath("ПД-2 05.03.2012.cod");
        QCOMPARE(placesIn(two), QStringList{QStringLiteral("Стр.20")});
        d.form.setText(u"ComboBoxNO", QStringLiteral("4"));
        place(d, QStringLiteral("Стр.41"));
        d.form.existingActAnswers.push_back(ExistingActAnswer::Append);
        d.Soh_menClick();
        QCOMPARE(placesIn(four), (QStringList{QStringLiteral("Стр.40"), QStringLiteral("Стр.41")}));
        QCOMPARE(placesIn(two), QStringList{QStringLiteral("Стр.20")});
    }

    // Undo brings back only the act its entry moved, and none another
    // program holds in "Отработанные".
    void undoTakesBackOnlyItsOwnAct_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("another act of the name") << QStringLiteral("replaced");
        QTest::newRow("held by another program") << QStringLiteral("held");
    }
    void undoTakesBackOnlyItsOwnAct()
    {
        QFETCH(QString, meanwhile);
        const QString act = storeAct(QStringLiteral("3"), {QStringLiteral("Стр.1")});
        RuleDrive d(Today);
        d.DisprClick();
        d.FileListBox1ListBoxDblClick(act);
        d.form.setText(u"Edit155", QStringLiteral("1"));
        d.dalee();
        const QString archived = ActsDir() + u'/' + ArchiveFolderName() + u'/' + QFileInfo(act).fileName();
        QVERIFY(QFileInfo::exists(archived));
        QVERIFY(!QFileInfo::exists(act));
        QByteArray there;
        if (meanwhile == u"replaced") {
            ActReadResult other = ReadActFile(archived);
            other.Defects.front().Place = QStringLiteral("Стр.99");
            writeElsewhere(archived, other.Header, other.Defects);
        } else {
            lockElsewhere(archived);
        }
        there = kvtest::ReadAll(archived);
        d.Otm_VvodClick();
        QVERIFY(!QFileInfo::exists(act));
        QCOMPARE(kvtest::ReadAll(archived), there);
        QVERIFY2(d.form.statuses.last().startsWith(QStringLiteral("Ввод не отменён")), qPrintable(d.form.statuses.last()));
    }
};

KV_TEST_MAIN(TestSeams, QCoreApplication)
#include "tst_seams.moc"
