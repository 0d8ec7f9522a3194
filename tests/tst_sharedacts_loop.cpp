// Two programs on one act for a minute: one adds defects in the act mode, the
// other marks them in the dispatcher, at the same time, over and over. Every
// defect and every mark is in the final file, or its user was told it was not
// saved.
#include "model/actlock.h"
#include "sharedprograms.h"
#include "testenv.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSet>
#include <QtTest>

using namespace kv;
using namespace kvtest;

namespace {

// Told that the save did not happen: the act was open elsewhere (read-only
// here), or the user's own answer to a question kept it back.
bool ToldNotSaved(const QStringList &boxes)
{
    return AnyContains(boxes, QStringLiteral("только для чтения")) || AnyContains(boxes, QStringLiteral("не сохранён"));
}

} // namespace

class TestSharedActsLoop : public QObject {
    Q_OBJECT
private slots:
    void twoProgramsForAMinuteLoseNothing()
    {
        const QString act = WriteSharedAct();
        QVERIFY(!act.isEmpty());
        Program entry(QStringLiteral("комиссия")), dispatcher(QStringLiteral("диспетчер"));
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
            entry.post({QStringLiteral("open"), act});
            dispatcher.post({QStringLiteral("list"), act});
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
};

KV_TEST_MAIN(TestSharedActsLoop, QCoreApplication)
#include "tst_sharedacts_loop.moc"
