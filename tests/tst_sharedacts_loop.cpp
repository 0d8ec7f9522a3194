// Two programs on shared acts, as two users on two computers, for minutes:
// every defect entered and every mark is in the final files, or its user was
// told it was not saved.
//
// - On the local disk, one adds defects in the act mode, the other marks them
//   in the dispatcher, at the same time, over and over, for a minute.
// - On sshfs, the two do what users do in a random order: enter defects, mark
//   them done, save, open, close, switch modes, and are killed with SIGKILL
//   and started again. KARVELON_RELIABILITY_MINUTES sets how long (1 by
//   default; `KARVELON_RELIABILITY_MINUTES=10 ctest -L reliability`),
//   KV_RELIABILITY_SEED repeats a run's choices, KV_RELIABILITY_LOG shows
//   them.
#include "model/actlock.h"
#include "model/actnames.h"
#include "sharedprograms.h"
#include "testenv.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QtTest>

#include <cstdio>
#include <memory>

using namespace kv;
using namespace kvtest;

namespace {

// Told that the save did not happen: the act was open elsewhere (read-only
// here), or the user's own answer to a question kept it back.
bool ToldNotSaved(const QStringList &boxes)
{
    return AnyContains(boxes, QStringLiteral("только для чтения")) || AnyContains(boxes, QStringLiteral("не сохранён"));
}

// A box that tells the user that what is on screen is not saved, or in which
// the user lets it go: a refused save, "Нет" to the close question or to
// restoring the act a killed program kept.
bool TellsLoss(const QString &box)
{
    return box.contains(QStringLiteral("не сохранён")) || box.endsWith(QStringLiteral("\tНет"));
}

// What a user entered: a defect (its place, new in the whole run) or a mark
// of a defect as done, in an act.
struct Entry {
    QString Act; // the server's path
    QString Place;
    bool Mark = false;
};

// One user at one computer, and the program running there now.
struct User {
    QString Name;
    Seat Where;
    std::unique_ptr<Program> Run;
    QList<int> Unsaved; // entries since the program last saved without a word of loss
    int Starts = 0;
};

int Minutes()
{
    bool ok = false;
    const int minutes = qEnvironmentVariableIntValue("KARVELON_RELIABILITY_MINUTES", &ok);
    return ok && minutes > 0 ? minutes : 1;
}

} // namespace

class TestSharedActsLoop : public QObject {
    Q_OBJECT
public:
    TestSharedActsLoop()
    {
        // QtTest ends a test function after 5 minutes: the random run may take
        // its minutes and a few more to start and to close. Set before the
        // tests run, which is when QtTest reads it.
        if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
            qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number((Minutes() + 5) * 60000));
    }
private slots:
    void twoProgramsForAMinuteLoseNothing()
    {
        SharedFolder shared(SharedFolder::Reach::Local);
        QVERIFY2(shared.fault().isEmpty(), qPrintable(shared.fault()));
        const QString act = WriteSharedAct();
        QVERIFY(!act.isEmpty());
        Program entry(QStringLiteral("комиссия"), kFirstSeat), dispatcher(QStringLiteral("диспетчер"), kSecondSeat);
        dispatcher.run(QStringLiteral("Mode"));
        const QString merge = QStringLiteral("Загрузить изменения и добавить мои");

        QSet<QString> added, marked;       // saved, so in the file
        int addsRefused = 0, marksRefused = 0, rounds = 0;
        QElapsedTimer clock;
        clock.start();
        for (int round = 0; clock.elapsed() < 60000; ++round, ++rounds) {
            // The defect to mark: the first open one after the first (which
            // stays open, so the act never becomes worked out and moves).
            const DefectList now = DefectsIn(act);
            int number = 0;
            for (std::size_t i = 1; i < now.size() && number == 0; ++i)
                if (now[i].DoneDate == 0)
                    number = int(i) + 1;
            const QString place = QStringLiteral("Стр.%1").arg(100 + round);

            // Both open the act at once; either may get it first.
            entry.post({QStringLiteral("answer"), QStringLiteral("Нет")});
            entry.post({QStringLiteral("open"), entry.seen(act)});
            dispatcher.post({QStringLiteral("list"), dispatcher.seen(act)});
            entry.finish();
            dispatcher.finish();

            // Both change it at once and save.
            entry.post({QStringLiteral("text"), QStringLiteral("Edit1"), place});
            entry.post({QStringLiteral("tick"), QStringLiteral("CheckBox131"), QStringLiteral("1")});
            entry.post({QStringLiteral("do"), QStringLiteral("Dalee")});
            entry.post({QStringLiteral("answer"), merge});
            entry.post({QStringLiteral("do"), QStringLiteral("Save")});
            if (number > 0) {
                dispatcher.post({QStringLiteral("text"), QStringLiteral("Edit155"), QString::number(number)});
                dispatcher.post({QStringLiteral("do"), QStringLiteral("Dalee")});
                dispatcher.post({QStringLiteral("answer"), merge});
                dispatcher.post({QStringLiteral("do"), QStringLiteral("Save")});
            }
            const QStringList entryBoxes = entry.finish();
            const QStringList dispatcherBoxes = dispatcher.finish();
            if (ToldNotSaved(entryBoxes))
                ++addsRefused;
            else
                added << place;
            if (number > 0) {
                if (ToldNotSaved(dispatcherBoxes))
                    ++marksRefused;
                else
                    marked << now[std::size_t(number - 1)].Place;
            }

            // Both let it go (what was refused and told is dropped).
            entry.post({QStringLiteral("answer"), QStringLiteral("Нет")});
            entry.post({QStringLiteral("do"), QStringLiteral("Mode")});
            entry.post({QStringLiteral("do"), QStringLiteral("Mode")});
            dispatcher.post({QStringLiteral("answer"), QStringLiteral("Нет")});
            dispatcher.post({QStringLiteral("do"), QStringLiteral("Mode")});
            dispatcher.post({QStringLiteral("do"), QStringLiteral("Mode")});
            entry.finish();
            dispatcher.finish();
            QVERIFY(entry.running() && dispatcher.running());
        }
        QVERIFY(entry.quit());
        QVERIFY(dispatcher.quit());

        const DefectList last = DefectsIn(act);
        QSet<QString> inFile, doneInFile;
        for (const DefectRecord &r : last) {
            inFile << r.Place;
            if (r.DoneDate != 0)
                doneInFile << r.Place;
        }
        for (const QString &place : std::as_const(added))
            QVERIFY2(inFile.contains(place), qPrintable(place));
        for (const QString &place : std::as_const(marked))
            QVERIFY2(doneInFile.contains(place), qPrintable(place));
        QVERIFY(!QFileInfo::exists(LockPathOf(act)));
        // Both did work, both were refused at times: the programs really met.
        qInfo("%d rounds: %lld defects and %lld marks saved, %d and %d refused and told", rounds,
              qlonglong(added.size()), qlonglong(marked.size()), addsRefused, marksRefused);
        QVERIFY(!added.isEmpty());
        QVERIFY(!marked.isEmpty());
    }

    void randomUsersOnANetworkDiskLoseNothing()
    {
        SharedFolder shared(SharedFolder::Reach::Sshfs);
        QVERIFY2(shared.fault().isEmpty(), qPrintable(shared.fault()));
        const quint32 seed = qEnvironmentVariableIsSet("KV_RELIABILITY_SEED")
            ? quint32(qEnvironmentVariableIntValue("KV_RELIABILITY_SEED"))
            : QRandomGenerator::global()->generate();
        qInfo("seed %u, %d minute(s)", seed, Minutes());
        QRandomGenerator random(seed);
        auto chance = [&](int percent) { return int(random.bounded(100)) < percent; };

        const QStringList acts = {WriteSharedAct(QStringLiteral("3")), WriteSharedAct(QStringLiteral("4")),
                                  WriteSharedAct(QStringLiteral("5"))};
        User users[2] = {{QStringLiteral("комиссия"), kFirstSeat, {}, {}, 0},
                         {QStringLiteral("диспетчер"), kSecondSeat, {}, {}, 0}};
        for (User &u : users) {
            u.Run = std::make_unique<Program>(u.Name, u.Where);
            ++u.Starts;
        }
        QList<Entry> entered;
        QSet<int> told;
        QStringList faults; // boxes no lag of the disk may bring
        int steps = 0, kills = 0, saves = 0, losses = 0, nextPlace = 1;
        const QString merge = QStringLiteral("Загрузить изменения и добавить мои");

        // KV_RELIABILITY_LOG shows every step and the boxes it brought.
        const bool show = qEnvironmentVariableIsSet("KV_RELIABILITY_LOG");
        // On stderr: QtTest stops showing messages after 2000 of them, and the
        // last, the run's summary, must show.
        auto note = [&](const User &u, const QString &what) {
            if (show)
                std::fprintf(stderr, "%s: %s\n", qPrintable(u.Name), qPrintable(what));
        };
        // What a command's boxes say of the user's unsaved entries.
        auto judge = [&](User &u, const QStringList &boxes, bool saving) {
            bool lost = false;
            for (const QString &box : boxes) {
                lost = lost || TellsLoss(box);
                // "Да" to the close question saves.
                saving = saving || (box.contains(QStringLiteral("до закрытия")) && box.endsWith(QStringLiteral("\tДа")));
                if (box.contains(QStringLiteral("?@?")) || box.contains(QStringLiteral("повреждён"))
                    || box.contains(QStringLiteral("нет прав")))
                    faults << u.Name + QStringLiteral(": ") + box;
            }
            if (show)
                for (const QString &box : boxes)
                    note(u, QStringLiteral("box ") + box);
            if (lost) {
                ++losses;
                for (int e : std::as_const(u.Unsaved))
                    told.insert(e);
                u.Unsaved.clear();
            } else if (saving) {
                ++saves;
                u.Unsaved.clear();
            }
        };

        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < qint64(Minutes()) * 60000) {
            ++steps;
            // Each user's next step, chosen on what the program shows now ...
            bool saving[2] = {false, false};
            for (User &u : users) {
                Program &p = *u.Run;
                const Program::Shown now = p.shown();
                judge(u, now.Boxes, false);
                const QString act = shared.acts() + now.Act.mid(p.seen(shared.acts()).size());
                const bool open = !now.Act.isEmpty() && acts.contains(act);
                const int roll = int(random.bounded(100));
                note(u, QStringLiteral("%1 %2%3, %4 rows")
                            .arg(now.Dispatcher ? QStringLiteral("dispatcher") : QStringLiteral("act mode"),
                                 QFileInfo(act).fileName(), now.HeldBy.isEmpty() ? QString() : QStringLiteral(" held by ") + now.HeldBy)
                            .arg(now.Rows.size()));
                // Questions on the way are answered as a user might: the close
                // question either way, a changed file merged, another's lock
                // now and then taken over.
                p.post({QStringLiteral("answer"), chance(70) ? QStringLiteral("Да") : QStringLiteral("Нет")});
                p.post({QStringLiteral("answer"), merge});
                if (chance(20))
                    p.post({QStringLiteral("answer"), QStringLiteral("Взять акт себе")});
                if (open && roll < 45 && !now.Dispatcher) {
                    const QString place = QStringLiteral("Стр.%1").arg(nextPlace++);
                    p.post({QStringLiteral("text"), QStringLiteral("Edit1"), place});
                    p.post({QStringLiteral("tick"), QStringLiteral("CheckBox131"), QStringLiteral("1")});
                    p.post({QStringLiteral("do"), QStringLiteral("Dalee")});
                    u.Unsaved << int(entered.size());
                    entered.append({act, place, false});
                    note(u, QStringLiteral("adds ") + place);
                } else if (open && roll < 45) {
                    // A defect still open, never the first: no act is ever worked out.
                    QList<int> rows;
                    for (int i = 1; i < now.Rows.size(); ++i)
                        if (!now.Rows[i].contains(u'@'))
                            rows << i;
                    if (!rows.isEmpty()) {
                        const int row = rows[int(random.bounded(qsizetype(rows.size())))];
                        p.post({QStringLiteral("text"), QStringLiteral("Edit155"), QString::number(row + 1)});
                        p.post({QStringLiteral("do"), QStringLiteral("Dalee")});
                        u.Unsaved << int(entered.size());
                        entered.append({act, now.Rows[row].section(u'/', 0, -2), true});
                        note(u, QStringLiteral("marks ") + now.Rows[row]);
                    }
                } else if (open && roll < 65) {
                    p.post({QStringLiteral("do"), QStringLiteral("Save")});
                    saving[&u - users] = true;
                    note(u, QStringLiteral("saves"));
                } else if (roll < 90) {
                    const QString pick = acts[int(random.bounded(qsizetype(acts.size())))];
                    p.post({now.Dispatcher ? QStringLiteral("list") : QStringLiteral("open"), p.seen(pick)});
                    note(u, QStringLiteral("opens ") + QFileInfo(pick).fileName());
                } else {
                    p.post({QStringLiteral("do"), QStringLiteral("Mode")});
                    note(u, QStringLiteral("switches mode"));
                }
            }
            // ... taken by both at once.
            for (User &u : users)
                judge(u, u.Run->finish(), saving[&u - users]);

            // Now and then a program is killed, and started again by its user
            // on its home: what it kept is offered back, and refused here.
            if (chance(4)) {
                User &u = users[random.bounded(2)];
                u.Run->kill9();
                ++kills;
                note(u, QStringLiteral("killed"));
                u.Run = std::make_unique<Program>(u.Name, u.Where, true);
                ++u.Starts;
                judge(u, u.Run->send({QStringLiteral("state")}), false);
            }
            QVERIFY(users[0].Run->running() && users[1].Run->running());
        }
        // Both users close their programs, saving what is on screen; what
        // cannot be saved (the act read-only there) keeps the window open
        // until they let it go.
        for (User &u : users) {
            u.Run->answer(QStringLiteral("Да"));
            u.Run->answer(merge);
            QStringList boxes;
            const bool ended = u.Run->quit(&boxes);
            judge(u, boxes, true);
            if (!ended) {
                u.Run->answer(QStringLiteral("Нет"));
                QVERIFY(u.Run->quit(&boxes));
                judge(u, boxes, false);
            }
        }

        // Every entry not told lost is on disk.
        QHash<QString, QSet<QString>> placesIn, doneIn;
        for (const QString &act : acts)
            for (const DefectRecord &r : DefectsIn(act)) {
                placesIn[act] << r.Place;
                if (r.DoneDate != 0)
                    doneIn[act] << r.Place;
            }
        int onDisk = 0;
        QStringList missing;
        for (int e = 0; e < entered.size(); ++e) {
            const Entry &x = entered[e];
            const bool there = x.Mark ? doneIn[x.Act].contains(x.Place) : placesIn[x.Act].contains(x.Place);
            onDisk += there;
            if (!there && !told.contains(e))
                missing << QStringLiteral("%1 %2 in %3").arg(x.Mark ? QStringLiteral("mark of") : QStringLiteral("defect"),
                                                            x.Place, QFileInfo(x.Act).fileName());
        }
        qInfo("seed %u: %d steps, %lld entries (%d on disk, %lld told lost), %d saves, %d losses told, %d kills",
              seed, steps, qlonglong(entered.size()), onDisk, qlonglong(told.size()), saves, losses, kills);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u'\n')));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        for (const QString &act : acts)
            QVERIFY2(!QFileInfo::exists(LockPathOf(act)), qPrintable(act));
        // The users did work, and some of it reached the disk.
        QVERIFY(onDisk > 0);
    }
};

KV_TEST_MAIN(TestSharedActsLoop, QCoreApplication)
#include "tst_sharedacts_loop.moc"
