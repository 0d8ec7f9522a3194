// One acts folder, several programs (a shared network folder): an act open in
// one is read-only in the others, a save never writes over changes made
// elsewhere, archiving never moves an act that is open. Two real programs,
// each its own user, computer name, home and runtime folder, on a folder of
// the local disk (tst_sharedacts) or on sshfs (tst_sharedacts_sshfs).
#include "model/actlock.h"
#include "model/actmerge.h"
#include "model/actnames.h"
#include "model/storage.h"
#include "sharedprograms.h"
#include "testenv.h"

#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace kv;
using namespace kvtest;

namespace {

DefectRecord Rec(const QString &place, std::uint8_t kind, Day done = 0)
{
    DefectRecord r;
    r.Place = place;
    r.Kind = kind;
    r.DueDate = 100;
    r.DoneDate = done;
    return r;
}

// "М1/1" for place М1, kind 1, open; "М1/1@5" done on day 5.
QString Show(const DefectList &list)
{
    QStringList out;
    for (const DefectRecord &r : list)
        out << r.Place + u'/' + QString::number(r.Kind) + (r.DoneDate != 0 ? u'@' + QString::number(r.DoneDate) : QString());
    return out.join(u' ');
}

int Done(const DefectList &list)
{
    int n = 0;
    for (const DefectRecord &r : list)
        n += r.DoneDate != 0;
    return n;
}

// The copy saved beside the act: "ПД-3 05.03.2012 (копия).cod", or a later
// number where a network disk still shows an earlier test's copy (its
// listing lags by up to sshfs's 20 seconds).
QString CopyBeside(const QString &act)
{
    const QFileInfo info(act);
    const QStringList copies = QDir(info.path()).entryList({info.completeBaseName() + QStringLiteral(" (копия*).cod")},
                                                           QDir::Files, QDir::Name);
    return copies.size() == 1 ? info.path() + u'/' + copies.first() : QString();
}

// A lock file written as another program wrote it.
void WriteLock(const QString &act, const QByteArray &lines)
{
    QFile lock(LockPathOf(act));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write(lines);
    lock.close();
    SharedFolder::GiveTo(lock.fileName(), 2);
}

// The act opened at the first seat, with "Стр.9" entered by the keyboard
// alone when `keyed`, then the program killed ("kill") or its session ended
// ("term") before any save.
void EndWithTheActOpen(const QString &act, const QString &user, const QString &end, bool keyed)
{
    Program one(user, kFirstSeat);
    QVERIFY(one.openAct(act).isEmpty());
    if (keyed) {
        one.keys(QStringLiteral("C-Home 'Стр.9"));
        QTest::qWait(700); // the window's timer shows the switch's sheet for the place
        one.keys(QStringLiteral("C-Down Space Enter"));
    }
    if (end == u"kill")
        one.kill9();
    else
        QVERIFY(one.terminate());
}

} // namespace

class TestSharedActs : public QObject {
    Q_OBJECT
    std::unique_ptr<SharedFolder> m_shared;
private slots:
    void initTestCase()
    {
        m_shared = std::make_unique<SharedFolder>(ReachFromEnvironment());
        QVERIFY2(m_shared->fault().isEmpty(), qPrintable(m_shared->fault()));
    }
    void init() { m_shared->clean(); }
    void cleanupTestCase() { m_shared.reset(); }

    void mergeKeepsEverything_data()
    {
        QTest::addColumn<DefectList>("theirs");
        QTest::addColumn<DefectList>("mine");
        QTest::addColumn<QString>("merged");
        const DefectList base = {Rec(QStringLiteral("М1"), 1), Rec(QStringLiteral("М2"), 2)};
        QTest::newRow("same") << base << base << QStringLiteral("М1/1 М2/2");
        QTest::newRow("mark here") << base << DefectList{Rec(QStringLiteral("М1"), 1, 7), Rec(QStringLiteral("М2"), 2)}
                                   << QStringLiteral("М1/1@7 М2/2");
        QTest::newRow("mark there") << DefectList{Rec(QStringLiteral("М1"), 1), Rec(QStringLiteral("М2"), 2, 8)} << base
                                    << QStringLiteral("М1/1 М2/2@8");
        QTest::newRow("both marked, the earlier kept")
            << DefectList{Rec(QStringLiteral("М1"), 1, 9), Rec(QStringLiteral("М2"), 2)}
            << DefectList{Rec(QStringLiteral("М1"), 1, 7), Rec(QStringLiteral("М2"), 2, 3)} << QStringLiteral("М1/1@7 М2/2@3");
        QTest::newRow("added on both sides")
            << DefectList{Rec(QStringLiteral("М1"), 1), Rec(QStringLiteral("М2"), 2), Rec(QStringLiteral("Т1"), 5)}
            << DefectList{Rec(QStringLiteral("М1"), 1), Rec(QStringLiteral("М2"), 2, 4), Rec(QStringLiteral("Я1"), 6),
                          Rec(QStringLiteral("Я2"), 6)}
            << QStringLiteral("М1/1 М2/2@4 Т1/5 Я1/6 Я2/6");
        QTest::newRow("repeated defects pair one to one")
            << DefectList{Rec(QStringLiteral("М1"), 1, 2)}
            << DefectList{Rec(QStringLiteral("М1"), 1), Rec(QStringLiteral("М1"), 1, 5)} << QStringLiteral("М1/1@2 М1/1@5");
        QTest::newRow("added there, marked here")
            << DefectList{Rec(QStringLiteral("М1"), 1), Rec(QStringLiteral("Т1"), 5)}
            << DefectList{Rec(QStringLiteral("М1"), 1, 6)} << QStringLiteral("М1/1@6 Т1/5");
    }
    void mergeKeepsEverything()
    {
        QFETCH(DefectList, theirs);
        QFETCH(DefectList, mine);
        QFETCH(QString, merged);
        QCOMPARE(Show(MergeDefects(theirs, mine)), merged);
        // Merging again changes nothing.
        QCOMPARE(Show(MergeDefects(MergeDefects(theirs, mine), mine)), merged);
    }

    // The second program opens an act the first holds: read-only, the holder
    // named, its edit refused and told; the first's edit reaches the file.
    void heldActIsReadOnlyElsewhere_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        for (const char *a : {"entry", "dispatcher"})
            for (const char *b : {"entry", "dispatcher", "analysis"})
                QTest::newRow((QByteArray(a) + " holds, " + b).constData()) << QString::fromLatin1(a) << QString::fromLatin1(b);
    }
    void heldActIsReadOnlyElsewhere()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        const QString act = WriteSharedAct();
        Program one(QStringLiteral("первый"), kFirstSeat), two(QStringLiteral("второй"), kSecondSeat);
        auto open = [&](Program &p, const QString &mode) {
            if (mode == u"entry")
                return p.openAct(act);
            p.run(QStringLiteral("Mode"));
            return mode == u"dispatcher" ? p.listAct(act) : QStringList();
        };
        auto edit = [&](Program &p, const QString &mode, const QString &place, const QString &button = {}) {
            if (mode == u"entry") {
                p.addDefect(place);
                if (!button.isEmpty())
                    p.answer(button);
                return p.run(QStringLiteral("Save"));
            }
            if (mode == u"dispatcher")
                return p.mark(place == u"Стр.9" ? QStringLiteral("2") : QStringLiteral("3"), button);
            // The analysis archives worked-out acts: this one is marked whole first, on disk.
            DefectList all = DefectsIn(act);
            for (DefectRecord &r : all)
                r.DoneDate = 5000;
            if (!WriteActFile(act, ReadActFile(act).Header, all))
                return QStringList{QStringLiteral("not written")};
            return p.run(QStringLiteral("Analysis"));
        };
        QVERIFY(open(one, first).isEmpty());
        QVERIFY(QFileInfo::exists(LockPathOf(act)));
        const QStringList told = open(two, second);
        if (second != u"analysis")
            QVERIFY2(AnyContains(told, QStringLiteral("Акт открыт у ")), qPrintable(told.join(u'\n')));
        const QStringList refused = edit(two, second, QStringLiteral("Стр.8"));
        if (second == u"analysis") {
            // Held: the act stays in the acts folder, and the user is told why.
            QVERIFY(QFileInfo::exists(act));
            QVERIFY2(AnyContains(refused, QStringLiteral("открыт в программе на другом месте")), qPrintable(refused.join(u'\n')));
        } else {
            QVERIFY2(AnyContains(refused, QStringLiteral("только для чтения")), qPrintable(refused.join(u'\n')));
        }
        const DefectList before = DefectsIn(act);
        // After the analysis row's write behind its back, the first merges.
        edit(one, first, QStringLiteral("Стр.9"),
             second == u"analysis" ? QStringLiteral("Загрузить изменения и добавить мои") : QString());
        const DefectList after = DefectsIn(act);
        if (first == u"entry")
            QCOMPARE(after.size(), before.size() + 1);
        else
            QCOMPARE(Done(after), std::min(Done(before) + 1, int(after.size())));
        QVERIFY(one.quit());
        QVERIFY(two.quit());
        QVERIFY(!QFileInfo::exists(LockPathOf(act)));
    }

    // An entry made by the keyboard alone, where the other features meet: its
    // program is killed or its session ends before the save, the other program
    // may save the act meanwhile, and «Да» at the next start brings the entry
    // back with the act's file and lock, so that its F4 asks and keeps both.
    void keyedEntryOutlivesItsProgram_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("savedThere");
        QTest::newRow("killed, saved there meanwhile") << QStringLiteral("kill") << true;
        QTest::newRow("logged out, saved there meanwhile") << QStringLiteral("term") << true;
        QTest::newRow("killed, nothing meanwhile") << QStringLiteral("kill") << false;
    }
    void keyedEntryOutlivesItsProgram()
    {
        QFETCH(QString, end);
        QFETCH(bool, savedThere);
        const QString act = WriteSharedAct();
        const QString me = QStringLiteral("первый");
        EndWithTheActOpen(act, me, end, true);
        if (QTest::currentTestFailed())
            return;
        if (savedThere) {
            Program two(QStringLiteral("второй"), Seat{2, kFirstSeat.Host});
            QVERIFY(two.openAct(act).isEmpty());
            two.addDefect(QStringLiteral("Стр.22"));
            QVERIFY(two.run(QStringLiteral("Save")).isEmpty());
            QVERIFY(two.quit());
        }
        Program again(me, kFirstSeat, true, QStringLiteral("Да"));
        again.answer(QStringLiteral("Загрузить изменения и добавить мои"));
        const QStringList boxes = again.keys(QStringLiteral("F4"));
        // Asked exactly when the file changed since the entry's act was read.
        QCOMPARE(boxes.filter(QStringLiteral("Загрузить изменения и добавить мои")).size(), savedThere ? 1 : 0);
        QVERIFY(again.quit());
        QStringList places;
        for (const DefectRecord &r : DefectsIn(act))
            places << r.Place;
        QVERIFY2(places.contains(QStringLiteral("Стр.9")), qPrintable(places.join(u' ')));
        QCOMPARE(places.contains(QStringLiteral("Стр.22")), savedThere);
        QVERIFY(!QFileInfo::exists(LockPathOf(act)));
    }

    // Another computer, which cannot see a program of this one, after that
    // program was killed or its session ended with an act open: the act is
    // free for it as soon as the program starts again, unless its user takes
    // the kept entry back («Да»), which takes the act back with it.
    void anotherComputerAfterAKill_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("keyed");
        QTest::addColumn<QString>("atStart");
        QTest::newRow("killed, nothing unsaved") << QStringLiteral("kill") << false << QString();
        QTest::newRow("killed, entry dropped") << QStringLiteral("kill") << true << QStringLiteral("Нет");
        QTest::newRow("killed, entry taken back") << QStringLiteral("kill") << true << QStringLiteral("Да");
        QTest::newRow("logged out, entry dropped") << QStringLiteral("term") << true << QStringLiteral("Нет");
        QTest::newRow("logged out, entry taken back") << QStringLiteral("term") << true << QStringLiteral("Да");
    }
    void anotherComputerAfterAKill()
    {
        QFETCH(QString, end);
        QFETCH(bool, keyed);
        QFETCH(QString, atStart);
        const QString act = WriteSharedAct();
        const QString me = QStringLiteral("первый");
        EndWithTheActOpen(act, me, end, keyed);
        if (QTest::currentTestFailed())
            return;
        Program again(me, kFirstSeat, true, atStart);
        const bool taken = atStart == u"Да";
        Program other(QStringLiteral("второй"), kSecondSeat);
        const QStringList asked = other.openAct(act);
        QCOMPARE(asked.filter(QStringLiteral("Взять акт себе")).size(), taken ? 1 : 0);
        QCOMPARE(other.shown().HeldBy.isEmpty(), !taken);
        // The one who took the entry back saves it by the keyboard. All the
        // restarted program asks is the start's question, and only of an entry.
        QStringList boxes = again.shown().Boxes;
        if (taken)
            boxes += again.keys(QStringLiteral("F4"));
        QStringList last;
        QVERIFY(again.quit(&last));
        boxes += last;
        QCOMPARE(boxes.size(), keyed ? 1 : 0);
        QCOMPARE(boxes.filter(QStringLiteral("Восстановить несохранённый акт")).size(), boxes.size());
        QVERIFY(other.quit());
        QStringList places;
        for (const DefectRecord &r : DefectsIn(act))
            places << r.Place;
        QCOMPARE(places.contains(QStringLiteral("Стр.9")), taken);
        QVERIFY(!QFileInfo::exists(LockPathOf(act)));
    }

    // A program killed with its act open leaves its lock: the next on that
    // computer takes it over, whoever uses it now, and its own user's next
    // start removes it.
    void lockOfAKilledProgramIsTakenOver()
    {
        const QString act = WriteSharedAct();
        {
            Program one(QStringLiteral("первый"), kFirstSeat);
            one.run(QStringLiteral("Mode"));
            one.listAct(act);
            QVERIFY(QFileInfo::exists(LockPathOf(act)));
            one.kill9();
        }
        QVERIFY(QFileInfo::exists(LockPathOf(act)));
        Program two(QStringLiteral("второй"), Seat{2, kFirstSeat.Host});
        two.run(QStringLiteral("Mode"));
        QVERIFY(two.listAct(act).isEmpty());
        QCOMPARE(ReadActLock(act)->Pid, two.pid());
        QVERIFY(two.mark(QStringLiteral("1")).isEmpty());
        QCOMPARE(Done(DefectsIn(act)), 1);
        QVERIFY(two.quit());

        // Its own user starting the program again clears it at once: another
        // computer, which cannot tell a killed program, no longer sees the act taken.
        {
            Program one(QStringLiteral("первый"), kFirstSeat);
            one.run(QStringLiteral("Mode"));
            one.listAct(act);
            one.kill9();
        }
        QVERIFY(QFileInfo::exists(LockPathOf(act)));
        Program again(QStringLiteral("первый"), kFirstSeat);
        QVERIFY(!QFileInfo::exists(LockPathOf(act)));
        QVERIFY(again.quit());
    }

    // A lock from another computer: named in the question; taken only when the user says so.
    void lockFromAnotherComputer_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("saved");
        QTest::newRow("read-only") << QStringLiteral("Открыть только для чтения") << false;
        QTest::newRow("taken over") << QStringLiteral("Взять акт себе") << true;
    }
    void lockFromAnotherComputer()
    {
        QFETCH(QString, button);
        QFETCH(bool, saved);
        const QString act = WriteSharedAct();
        QFile lock(LockPathOf(act));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write("karvelon-lock\nИванов\nPC-3\n4242\n" + QDateTime::currentDateTime().date().toString(Qt::ISODate).toUtf8()
                   + "T09:41:00\nчужой\n");
        lock.close();
        Program one(QStringLiteral("первый"), kFirstSeat);
        one.run(QStringLiteral("Mode"));
        one.answer(button);
        const QStringList asked = one.listAct(act);
        QVERIFY2(AnyContains(asked, QStringLiteral("Акт открыт у Иванов@PC-3 с 09:41")), qPrintable(asked.join(u'\n')));
        const QStringList marked = one.mark(QStringLiteral("1"));
        QCOMPARE(Done(DefectsIn(act)), saved ? 1 : 0);
        QCOMPARE(AnyContains(marked, QStringLiteral("только для чтения")), !saved);
        QCOMPARE(ReadActLock(act)->Host == QStringLiteral("PC-3"), !saved);
        QVERIFY(one.quit());
    }

    // The file changed under the program that holds it (a program that knows
    // no locks, or one that took the act over): every answer loses nothing.
    void changedOnDiskIsNeverOverwritten_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("mode");
        for (const char *mode : {"entry", "dispatcher"}) {
            QTest::newRow((QByteArray(mode) + ", merge").constData())
                << QStringLiteral("Загрузить изменения и добавить мои") << QString::fromLatin1(mode);
            QTest::newRow((QByteArray(mode) + ", copy").constData())
                << QStringLiteral("Сохранить как копию") << QString::fromLatin1(mode);
            QTest::newRow((QByteArray(mode) + ", cancel").constData()) << QStringLiteral("Отмена") << QString::fromLatin1(mode);
        }
    }
    void changedOnDiskIsNeverOverwritten()
    {
        QFETCH(QString, button);
        QFETCH(QString, mode);
        const QString act = WriteSharedAct();
        Program one(QStringLiteral("первый"), kFirstSeat);
        if (mode == u"entry") {
            one.openAct(act);
        } else {
            one.run(QStringLiteral("Mode"));
            one.listAct(act);
        }
        // Elsewhere: the third defect marked, two added.
        DefectList there = DefectsIn(act);
        there[2].DoneDate = 4000;
        there.push_back(there[0]);
        there.back().Place = QStringLiteral("Там 1");
        there.push_back(there[0]);
        there.back().Place = QStringLiteral("Там 2");
        QVERIFY(WriteActFile(act, ReadActFile(act).Header, there));
        QStringList boxes;
        if (mode == u"entry") {
            one.addDefect(QStringLiteral("Стр.31"));
            one.answer(button);
            boxes = one.run(QStringLiteral("Save"));
        } else {
            boxes = one.mark(QStringLiteral("1"), button);
        }
        QVERIFY2(AnyContains(boxes, QStringLiteral("изменён в программе на другом месте")), qPrintable(boxes.join(u'\n')));
        const DefectList now = DefectsIn(act);
        const QString copy = CopyBeside(act);
        if (button == u"Отмена") {
            QCOMPARE(Show(now), Show(there));
        } else if (button == u"Сохранить как копию") {
            QCOMPARE(Show(now), Show(there));
            QVERIFY(QFileInfo::exists(copy));
            QCOMPARE(DefectsIn(copy).size(), std::size_t(mode == u"entry" ? 4 : 3));
        } else {
            // Theirs all kept, mine added.
            QCOMPARE(now.size(), std::size_t(mode == u"entry" ? 6 : 5));
            QCOMPARE(now[2].DoneDate, Day(4000));
            if (mode == u"entry")
                QCOMPARE(now.back().Place, QStringLiteral("Стр.31"));
            else
                QVERIFY(now[0].DoneDate != 0);
        }
        if (button == u"Отмена")
            one.answer(QStringLiteral("Нет")); // the close question: drop what was cancelled
        QVERIFY(one.quit());
    }

    // A lock whose process is no longer the one that made it is stale: the
    // program opens the act for editing without a word. A lock of a process
    // that still runs since it made the lock keeps the act read-only.
    void staleLockIsTakenOver_data()
    {
        QTest::addColumn<QByteArray>("lock");
        QTest::addColumn<bool>("taken");
        // The test's own process: alive, and no program of ours.
        const qint64 me = ::getpid();
        const QByteArray boot = ThisBoot().toUtf8();
        const QByteArray started = QByteArray::number(ThisProcessStarted());
        const QDateTime now = QDateTime::currentDateTime();
        auto lock = [&](qint64 pid, const QDateTime &since, const QByteArray &more) {
            return "karvelon-lock\nИванов\n" + kFirstSeat.Host.toUtf8() + '\n' + QByteArray::number(pid) + '\n'
                + since.toString(Qt::ISODate).toUtf8() + "\nчужой\n" + more;
        };
        QTest::newRow("older lock, its number now a later process's") << lock(me, now.addDays(-1), {}) << true;
        QTest::newRow("its number now another process's")
            << lock(me, now, boot + '\n' + QByteArray::number(ThisProcessStarted() + 1) + '\n') << true;
        QTest::newRow("made before the computer started again")
            << lock(me, now, "00000000-0000-0000-0000-000000000000\n" + started + '\n') << true;
        QTest::newRow("a number beyond pid_t, cut to a live one")
            << lock((qint64(1) << 32) + me, now, boot + '\n' + started + '\n') << true;
        QTest::newRow("not a number") << lock(0, now, {}).replace("\n0\n", "\nnn\n") << true;
        QTest::newRow("held by the process that made it") << lock(me, now, boot + '\n' + started + '\n') << false;
        QTest::newRow("older lock of a process running since before it") << lock(me, now.addSecs(2), {}) << false;
    }
    void staleLockIsTakenOver()
    {
        QFETCH(QByteArray, lock);
        QFETCH(bool, taken);
        const QString act = WriteSharedAct();
        WriteLock(act, lock);
        Program one(QStringLiteral("первый"), kFirstSeat);
        one.run(QStringLiteral("Mode"));
        const QStringList told = one.listAct(act);
        if (taken) {
            QVERIFY2(told.isEmpty(), qPrintable(told.join(u'\n')));
            QCOMPARE(ReadActLock(act)->Pid, one.pid());
            QVERIFY(one.mark(QStringLiteral("1")).isEmpty());
            QCOMPARE(Done(DefectsIn(act)), 1);
        } else {
            QVERIFY2(AnyContains(told, QStringLiteral("Акт открыт у Иванов@") + kFirstSeat.Host),
                     qPrintable(told.join(u'\n')));
            QCOMPARE(ReadActLock(act)->Token, QStringLiteral("чужой"));
        }
        QVERIFY(one.quit());
    }

    // What one user of the folder makes in it, the other may change:
    // «Отработанные» and the files follow the folder's group and its bits.
    void madeInTheFolderStaysTheGroups_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("«Отработанные» made by one, archived into by the other") << QStringLiteral("archive");
        QTest::newRow("a copy saved beside the act") << QStringLiteral("copy");
        QTest::newRow("a new act and its lock") << QStringLiteral("new");
    }
    void madeInTheFolderStaysTheGroups()
    {
        QFETCH(QString, what);
        auto groupWritable = [](const QString &path) {
            struct stat st {};
            return ::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & S_IWGRP)
                && st.st_gid == SharedFolder::GroupId();
        };
        if (what == u"archive") {
            const QString first = WriteSharedAct(QStringLiteral("3")), second = WriteSharedAct(QStringLiteral("4"));
            Program one(QStringLiteral("первый"), kFirstSeat), two(QStringLiteral("второй"), kSecondSeat);
            for (Program *p : {&one, &two}) {
                p->run(QStringLiteral("Mode"));
                QVERIFY(p->listAct(p == &one ? first : second).isEmpty());
                const QStringList told = p->mark(QStringLiteral("1-3"));
                QVERIFY2(!AnyContains(told, QStringLiteral("нет прав")), qPrintable(told.join(u'\n')));
            }
            const QString archive = SharedActs() + u'/' + ArchiveFolderName();
            QVERIFY(groupWritable(archive));
            for (const QString &act : {first, second}) {
                QVERIFY2(!QFileInfo::exists(act), qPrintable(act));
                QVERIFY(QFileInfo::exists(archive + u'/' + QFileInfo(act).fileName()));
            }
            QVERIFY(one.quit());
            QVERIFY(two.quit());
        } else if (what == u"copy") {
            const QString act = WriteSharedAct();
            Program one(QStringLiteral("первый"), kFirstSeat);
            one.openAct(act);
            QVERIFY(WriteActFile(act, ReadActFile(act).Header, DefectList{}));
            one.addDefect(QStringLiteral("Стр.31"));
            one.answer(QStringLiteral("Сохранить как копию"));
            one.run(QStringLiteral("Save"));
            const QString copy = CopyBeside(act);
            QVERIFY(QFileInfo::exists(copy));
            QVERIFY(groupWritable(copy));
            QVERIFY(one.quit());
        } else {
            Program one(QStringLiteral("первый"), kFirstSeat);
            const QString act = WriteSharedAct(QStringLiteral("7"));
            QFile::remove(act);
            // The act made anew by the program: the header, then a defect.
            for (const auto &[control, text] : {std::pair{"DateEdit1", "05.03.2012"}, std::pair{"ComboBoxNO", "7"},
                                                std::pair{"ComboBox2", "Лида"}, std::pair{"Edit6", "Петров"}})
                one.text(QLatin1String(control), QString::fromUtf8(text));
            QStringList told = one.addDefect(QStringLiteral("Стр.5"));
            told += one.run(QStringLiteral("Save"));
            QVERIFY2(QFileInfo::exists(act), qPrintable(told.join(u'\n')));
            QVERIFY(groupWritable(act));
            QVERIFY(groupWritable(LockPathOf(act)));
            QVERIFY(one.quit());
        }
    }

    // A network disk shows for a second or two what was: a lock released,
    // an act's old size. Nothing of that is taken for a lock held or an act
    // damaged. (On the local disk the same steps pass as they should.)
    void networkDiskLagsBehind_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("a lock released a moment ago") << QStringLiteral("released");
        QTest::newRow("an act saved a moment ago") << QStringLiteral("saved");
        QTest::newRow("«Добавить» right after a release") << QStringLiteral("append");
    }
    void networkDiskLagsBehind()
    {
        QFETCH(QString, what);
        const QString act = WriteSharedAct();
        Program one(QStringLiteral("первый"), kFirstSeat), two(QStringLiteral("второй"), kSecondSeat);
        QVERIFY(one.openAct(act).isEmpty());
        if (what == u"saved")
            for (int n = 0; n < 20; ++n)
                one.addDefect(QStringLiteral("Стр.%1").arg(n + 1));
        // The second sees the act and its lock, read-only.
        QVERIFY(AnyContains(two.openAct(act), QStringLiteral("Акт открыт у karvelon-test1@") + kFirstSeat.Host));
        QStringList told;
        if (what == u"released") {
            QVERIFY(one.run(QStringLiteral("New")).isEmpty());
            told = two.openAct(act);
            QVERIFY2(!AnyContains(told, QStringLiteral("?@?")), qPrintable(told.join(u'\n')));
            QCOMPARE(two.shown().HeldBy, QString());
        } else if (what == u"saved") {
            // Saved there the moment after it was read here: read again, whole.
            QVERIFY(one.run(QStringLiteral("Save")).isEmpty());
            told = two.openAct(act);
            QCOMPARE(two.shown().Rows.size(), 23);
            QVERIFY(one.run(QStringLiteral("New")).isEmpty());
        } else {
            QVERIFY(one.run(QStringLiteral("New")).isEmpty());
            // «Новый» keeps the header: the new act has the same name.
            two.run(QStringLiteral("New"));
            two.addDefect(QStringLiteral("Стр.77"));
            two.answer(QStringLiteral("Добавить"));
            told = two.run(QStringLiteral("Save"));
            QCOMPARE(DefectsIn(act).size(), std::size_t(4));
        }
        QVERIFY2(!AnyContains(told, QStringLiteral("?@?")), qPrintable(told.join(u'\n')));
        QVERIFY2(!AnyContains(told, QStringLiteral("повреждён")), qPrintable(told.join(u'\n')));
        if (what != u"saved") {
            QVERIFY(ReadActLock(act).has_value());
            QCOMPARE(ReadActLock(act)->Host, kSecondSeat.Host);
        }
        QVERIFY(one.quit());
        QVERIFY(two.quit());
    }
};

KV_TEST_MAIN(TestSharedActs, QCoreApplication)
#include "tst_sharedacts.moc"
