// The dispatcher's day: completions recorded on the day they were reported,
// undo of number entries (marks and the move into "Отработанные"), clearing
// one mark, «Сроки» over the acts folder, the title after "  Анализ актов",
// and karvelon-tool's counts against the window's. What goes through keys, the
// list or the file list runs in the real window; the rest on the form without
// widgets.
#include "windowparts.h"
#include "app/Osnovn_Unit.h"
#include "app/listpanel.h"
#include "app/deadlineswindow.h"
#include "app/defectmodel.h"
#include "analysis/deadlines.h"
#include "model/actfile.h"
#include "model/archive.h"
#include "model/storage.h"
#include "texts/rowtexts.h"
#include "bytetree.h"
#include "noticecatcher.h"
#include "testenv.h"
#include "dates.h"
#include "files.h"
#include "formrules.h"
#include "toolrunner.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QTableView>
#include <QTreeView>
#include <QtTest>

#include <unistd.h>

using namespace kv;
using kvtest::D;
using kvtest::ActsDir;
using kvtest::CleanHome;
using kvtest::Native;
using kvtest::RuleDrive;

namespace {

QString archiveDir() { return ActsDir() + QStringLiteral("/Отработанные"); }

struct Item {
    Item(Day due, Day done, unsigned responsible = 1, const QString &name = {})
        : Due(due), Done(done), Responsible(responsible), Name(name)
    {
    }
    Day Due;
    Day Done;
    unsigned Responsible; // 1: "ПД", followed by the section
    QString Name;         // for a responsible of its own (index 5)
};

// An act of section 3 at Лида inspected on `inspection`.
QByteArray actBytes(const QList<Item> &items, const QString &inspection = QStringLiteral("05.03.2012"))
{
    ActHeader h;
    h.Texts[HeaderField::Date] = inspection;
    h.Texts[HeaderField::Section] = QStringLiteral("3");
    h.Texts[HeaderField::Station] = QStringLiteral("Лида");
    DefectList list;
    int n = 0;
    for (const Item &i : items) {
        DefectRecord r;
        r.Place = QStringLiteral("Стр.%1").arg(++n);
        r.Kind = 7;
        r.DueDate = i.Due;
        r.DoneDate = i.Done;
        r.ResponsibleIndex = std::uint8_t(i.Responsible);
        r.ResponsibleName = i.Name;
        r.Station = QStringLiteral("Лида");
        r.Section = QStringLiteral("3");
        list.push_back(r);
    }
    return EncodeAct(h, list);
}

// `count` defects due on the 10th; those in `done` done on the 8th.
QByteArray simpleAct(int count, const QList<int> &done = {})
{
    QList<Item> items;
    for (int i = 1; i <= count; ++i)
        items << Item{D("10.03.2012"), done.contains(i) ? D("08.03.2012") : 0};
    return actBytes(items);
}

QString writeAct(const QString &name, const QByteArray &bytes)
{
    QDir().mkpath(ActsDir());
    const QString path = ActsDir() + u'/' + name;
    if (!kvtest::WriteBytes(Native(path), bytes))
        qFatal("cannot write the act");
    return path;
}

QString label(TAForm1 &w, QStringView name) { return w.form().caption(name); }
QString label(RuleDrive &w, QStringView name) { return w.form.caption(name); }

QStringList shownFiles(TAForm1 &w)
{
    auto *list = qobject_cast<QListWidget *>(w.control(u"FileListBox1"));
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    return names;
}

QList<int> doneRows(const Session &s)
{
    QList<int> rows;
    for (std::size_t i = 0; i < s.Defects.size(); ++i)
        if (s.Defects[i].DoneDate != 0)
            rows << int(i + 1);
    return rows;
}
QList<int> doneRows(TAForm1 &w) { return doneRows(w.session()); }
QList<int> doneRows(RuleDrive &w) { return doneRows(w.session); }

// Types into the focused number entry and presses Enter, as the dispatcher does.
void enterNumbers(TAForm1 &w, const QString &text)
{
    auto *edit = qobject_cast<QLineEdit *>(w.control(u"Edit155"));
    edit->setFocus();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

void pressUndo(TAForm1 &w)
{
    // A notice box just closed gives the window back its activation later.
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : &w;
    QTest::keyClick(focus, Qt::Key_Z, Qt::ControlModifier);
}

} // namespace

class TestDispatcherDay : public QObject {
    Q_OBJECT
private slots:
    void init() { CleanHome(); }
    void cleanupTestCase() { CleanHome(); }

    // The date a completion is recorded on: today by default; a day before,
    // when it was reported late; never after today nor before the inspection,
    // and never none. The counts follow the date given.
    void completionDate_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("marks");
        QTest::addColumn<QStringList>("counts"); // in time, late, overdue
        QTest::addColumn<QString>("status");
        const QStringList untouched{QStringLiteral("Выполненных в срок: 0"), QStringLiteral("Выполненных не в срок: 0"),
                                    QStringLiteral("С истёкшим сроком: 3")};
        QTest::newRow("today (the default)") << QString() << true
                                             << QStringList{QStringLiteral("Выполненных в срок: 0"),
                                                            QStringLiteral("Выполненных не в срок: 1"),
                                                            QStringLiteral("С истёкшим сроком: 2")}
                                             << QString();
        QTest::newRow("yesterday, on the due date") << QStringLiteral("10.03.2012") << true
                                                    << QStringList{QStringLiteral("Выполненных в срок: 1"),
                                                                   QStringLiteral("Выполненных не в срок: 0"),
                                                                   QStringLiteral("С истёкшим сроком: 2")}
                                                    << QString();
        QTest::newRow("the inspection day") << QStringLiteral("05.03.2012") << true
                                            << QStringList{QStringLiteral("Выполненных в срок: 1"),
                                                           QStringLiteral("Выполненных не в срок: 0"),
                                                           QStringLiteral("С истёкшим сроком: 2")}
                                            << QString();
        QTest::newRow("before the inspection")
            << QStringLiteral("04.03.2012") << false << untouched
            << QStringLiteral("Дата выполнения 04.03.2012 раньше даты осмотра 05.03.2012: отметки не поставлены.");
        QTest::newRow("a future date") << QStringLiteral("12.03.2012") << false << untouched
                                       << QStringLiteral("Дата выполнения 12.03.2012 ещё не наступила: отметки не "
                                                         "поставлены.");
        QTest::newRow("no date") << QStringLiteral("  .  .    ") << false << untouched
                                 << QStringLiteral("Укажите дату выполнения (дд.мм.гггг): отметки не поставлены.");
    }

    void completionDate()
    {
        QFETCH(QString, date);
        QFETCH(bool, marks);
        QFETCH(QStringList, counts);
        QFETCH(QString, status);
        const QString act = writeAct(QStringLiteral("ПД-3 05.03.2012.cod"), simpleAct(3));
        const FixedClock clock(QDate(2012, 3, 11));
        TAForm1 w(clock);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.DisprClick();
        QCOMPARE(w.form().text(u"DateEdit155"), QStringLiteral("11.03.2012"));
        QVERIFY(!w.form().enabled(u"DateEdit155"));
        w.FileListBox1ListBoxDblClick(act);
        QVERIFY(w.form().enabled(u"DateEdit155"));
        if (!date.isNull())
            w.form().setText(u"DateEdit155", date);
        const QString day = date.isNull() ? QStringLiteral("11.03.2012") : date;
        enterNumbers(w, QStringLiteral("2"));

        QCOMPARE(doneRows(w), marks ? QList<int>{2} : QList<int>{});
        if (marks) {
            QCOMPARE(w.session().Defects[1].DoneDate, *ParseDate(day));
            QCOMPARE(w.form().text(u"Edit155"), QString());
            // The list's "Выполнен" column shows the date given.
            w.Pred_SmotrClick();
            QCOMPARE(kvtest::ListModel(w)->index(1, RowDone).data().toString(), day);
            w.EndPreview();
        } else {
            QCOMPARE(w.form().text(u"Edit155"), QStringLiteral("2"));
            QCOMPARE(label(w, u"StatusPanel1"), status);
            QVERIFY(!w.session().State.Modified);
        }
        QCOMPARE(label(w, u"Label151"), counts[0]);
        QCOMPARE(label(w, u"Label152"), counts[1]);
        QCOMPARE(label(w, u"Label155"), counts[2]);
    }

    // The date given stays for the next acts, and is today again once the
    // mode is left and entered again.
    void completionDateKeptUntilTheModeIsLeft()
    {
        const QString first = writeAct(QStringLiteral("ПД-3 05.03.2012.cod"), simpleAct(3));
        const QString second = writeAct(QStringLiteral("ПД-3 06.03.2012.cod"), simpleAct(3));
        const FixedClock clock(QDate(2012, 3, 11));
        RuleDrive w(clock.today());
        w.DisprClick();
        w.FileListBox1ListBoxDblClick(first);
        w.form.setText(u"DateEdit155", QStringLiteral("09.03.2012"));
        w.form.setText(u"Edit155", QStringLiteral("1"));
        w.DaleeClick();
        w.FileListBox1ListBoxDblClick(second);
        QCOMPARE(w.form.text(u"DateEdit155"), QStringLiteral("09.03.2012"));
        w.form.setText(u"Edit155", QStringLiteral("3"));
        w.DaleeClick();
        QCOMPARE(w.session.Defects[2].DoneDate, D("09.03.2012"));
        // The first act was saved with its date when the second was opened.
        QCOMPARE(ReadActFile(first).Defects[0].DoneDate, D("09.03.2012"));
        w.form.saveFirstAnswers = {SaveAnswer::Save};
        w.DisprClick();
        w.DisprClick();
        QCOMPARE(w.form.text(u"DateEdit155"), QStringLiteral("11.03.2012"));
    }

    // Ctrl+Z takes the entries back one by one, newest first, even across
    // acts: the act of an older entry is opened again (the one shown is
    // saved first).
    void undoMarks()
    {
        const QString a = writeAct(QStringLiteral("ПД-3 05.03.2012.cod"), simpleAct(5));
        const QString b = writeAct(QStringLiteral("ПД-3 06.03.2012.cod"), simpleAct(5, {5}));
        const FixedClock clock(QDate(2012, 3, 9));
        TAForm1 w(clock);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        kvtest::NoticeCatcher notices;
        w.DisprClick();
        w.FileListBox1ListBoxDblClick(a);
        enterNumbers(w, QStringLiteral("1-2"));
        enterNumbers(w, QStringLiteral("4"));
        QCOMPARE(doneRows(w), (QList<int>{1, 2, 4}));
        w.FileListBox1ListBoxDblClick(b);
        enterNumbers(w, QStringLiteral("1,5")); // 5 was done before: not this entry's
        QCOMPARE(doneRows(w), (QList<int>{1, 5}));

        pressUndo(w);
        QCOMPARE(w.session().State.CurrentActPath, b);
        QCOMPARE(doneRows(w), QList<int>{5});
        QCOMPARE(w.session().Defects[4].DoneDate, D("08.03.2012"));
        QCOMPARE(label(w, u"StatusPanel1"), QStringLiteral("Ввод отменён: сняты отметки №1."));
        QCOMPARE(label(w, u"Label153"), QStringLiteral("Выполненных: 1"));

        // The menu item does the same; the act of that entry comes back.
        w.action(u"Otm_Vvod")->trigger();
        QCOMPARE(w.session().State.CurrentActPath, a);
        QCOMPARE(doneRows(w), (QList<int>{1, 2}));
        QCOMPARE(ReadActFile(b).Defects[0].DoneDate, Day(0)); // saved when left
        pressUndo(w);
        QCOMPARE(doneRows(w), QList<int>{});
        QCOMPARE(label(w, u"StatusPanel1"), QStringLiteral("Ввод отменён: сняты отметки №1–2."));
        QVERIFY(w.session().State.Modified);
        pressUndo(w);
        QCOMPARE(label(w, u"StatusPanel1"), QStringLiteral("Отменять нечего: в этом сеансе номера не вводились."));
        QVERIFY(notices.texts.isEmpty());
        // Not in the act mode.
        notices.setButton(QMessageBox::No);
        w.DisprClick();
        QVERIFY(!w.action(u"Otm_Vvod")->isEnabled());
    }

    // The entry that worked the act out moved it with its document; undo
    // brings both back as they were moved, the act of the same name kept
    // aside takes its name again, and the act is open with the mark cleared.
    void undoArchiveMove()
    {
        const QString act = writeAct(QStringLiteral("ПД-3 05.03.2012.cod"), simpleAct(3, {1, 3}));
        const QString doc = ActsDir() + QStringLiteral("/ПД-3 05.03.2012.doc");
        QVERIFY(kvtest::WriteBytes(Native(doc), "document", 0600));
        QVERIFY(QDir().mkpath(archiveDir()));
        const QString older = archiveDir() + QStringLiteral("/ПД-3 05.03.2012.cod");
        QVERIFY(kvtest::WriteBytes(Native(older), "an older act"));
        const FixedClock clock(QDate(2012, 3, 9));
        TAForm1 w(clock);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        kvtest::NoticeCatcher notices;
        w.DisprClick();
        w.FileListBox1ListBoxDblClick(act);
        enterNumbers(w, QStringLiteral("2"));
        QCOMPARE(notices.texts.value(0), QStringLiteral("АКТ ПД-3 05.03.2012  отработан."));
        QVERIFY(!QFile::exists(act));
        const QByteArray archivedAct = kvtest::ReadBytes(Native(older));
        QCOMPARE(kvtest::ReadBytes(Native(older + QStringLiteral(".заменён"))), QByteArray("an older act"));
        QCOMPARE(kvtest::ReadBytes(Native(archiveDir() + QStringLiteral("/ПД-3 05.03.2012.doc"))),
                 QByteArray("document"));

        pressUndo(w);
        QCOMPARE(kvtest::ReadBytes(Native(act)), archivedAct);
        QCOMPARE(kvtest::ReadBytes(Native(doc)), QByteArray("document"));
        QCOMPARE(kvtest::ModeOf(Native(doc)), 0600);
        QCOMPARE(kvtest::ReadBytes(Native(older)), QByteArray("an older act"));
        QVERIFY(!QFile::exists(older + QStringLiteral(".заменён")));
        QVERIFY(!QFile::exists(archiveDir() + QStringLiteral("/ПД-3 05.03.2012.doc")));
        QCOMPARE(w.session().State.CurrentActPath, act);
        QCOMPARE(doneRows(w), (QList<int>{1, 3}));
        QCOMPARE(label(w, u"Label153"), QStringLiteral("Выполненных: 2"));
        QTRY_COMPARE(shownFiles(w), QStringList{QStringLiteral("ПД-3 05.03.2012.cod")});
        QCOMPARE(notices.texts.size(), 2); // "отработан." and the older act kept: nothing since

        // Saved now, the act holds the two old marks only.
        w.Soh_menClick();
        const ActReadResult saved = ReadActFile(act);
        QCOMPARE(saved.Defects[1].DoneDate, Day(0));
        QCOMPARE(saved.Defects[0].DoneDate, D("08.03.2012"));
    }

    // An act saved under the name since it was archived is never replaced:
    // undo says why and can be tried again once the way is clear.
    void undoArchiveMoveRefused()
    {
        const QString act = writeAct(QStringLiteral("ПД-3 05.03.2012.cod"), simpleAct(2, {1}));
        const FixedClock clock(QDate(2012, 3, 9));
        RuleDrive w(clock.today());
        kvtest::Told notices{w.form};
        w.DisprClick();
        w.FileListBox1ListBoxDblClick(act);
        w.form.setText(u"Edit155", QStringLiteral("2"));
        w.DaleeClick();
        QVERIFY(!QFile::exists(act));
        const QString archived = archiveDir() + QStringLiteral("/ПД-3 05.03.2012.cod");
        const QByteArray moved = kvtest::ReadBytes(Native(archived));
        QVERIFY(kvtest::WriteBytes(Native(act), "a new act"));
        w.Otm_VvodClick();
        QVERIFY2(notices.last().startsWith(QStringLiteral("Акт «%1» не возвращён из папки «Отработанные»").arg(archived)),
                 qPrintable(notices.last()));
        QCOMPARE(kvtest::ReadBytes(Native(act)), QByteArray("a new act"));
        QCOMPARE(kvtest::ReadBytes(Native(archived)), moved);
        QVERIFY(QFile::remove(act));
        w.Otm_VvodClick();
        QCOMPARE(kvtest::ReadBytes(Native(act)), moved);
        QCOMPARE(doneRows(w), QList<int>{1});
    }

    // Bringing a pair back: both or neither, never over a file of the acts
    // folder, never through a link.
    void restoreFromTheArchive_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("back");
        QTest::addColumn<QString>("told");
        QTest::newRow("act and document") << QStringLiteral("both") << true << QString();
        QTest::newRow("no document") << QStringLiteral("no document") << true << QString();
        QTest::newRow("a document saved since") << QStringLiteral("document taken") << false
                                                << QStringLiteral("файл с таким именем уже есть");
        QTest::newRow("archived act became a link") << QStringLiteral("link") << false
                                                    << QStringLiteral("символическая ссылка");
        QTest::newRow("archived act gone") << QStringLiteral("gone") << false << QStringLiteral("файл не найден");
    }
    void restoreFromTheArchive()
    {
        QFETCH(QString, situation);
        QFETCH(bool, back);
        QFETCH(QString, told);
        const QByteArray name = QStringLiteral("ПД-3 05.03.2012.cod").toUtf8();
        const QByteArray docName = QStringLiteral("ПД-3 05.03.2012.doc").toUtf8();
        const QByteArray acts = Native(ActsDir()), archive = Native(archiveDir());
        const QByteArray bytes = simpleAct(2, {1, 2});
        writeAct(QString::fromUtf8(name), bytes);
        if (situation != u"no document")
            QVERIFY(kvtest::WriteBytes(acts + '/' + docName, "document"));
        const ArchiveResult moved = MoveActIntoArchive(ActsDir(), name);
        QVERIFY2(moved.ok(), qPrintable(moved.ok() ? QString() : Describe(moved.Fault)));
        if (situation == u"document taken")
            QVERIFY(kvtest::WriteBytes(acts + '/' + docName, "a new document"));
        if (situation == u"link") {
            QVERIFY(::unlink((archive + '/' + name).constData()) == 0);
            QVERIFY(kvtest::WriteBytes(Native(QDir::homePath()) + "/elsewhere.cod", bytes));
            QCOMPARE(::symlink((Native(QDir::homePath()) + "/elsewhere.cod").constData(),
                               (archive + '/' + name).constData()),
                     0);
        }
        if (situation == u"gone")
            QVERIFY(::unlink((archive + '/' + name).constData()) == 0);
        const QByteArray before = kvtest::ReadBytes(archive + '/' + docName);

        const ArchiveResult r = MoveActOutOfArchive(ActsDir(), name, moved.Kept);
        QCOMPARE(r.ok(), back);
        if (back) {
            QCOMPARE(kvtest::ReadBytes(acts + '/' + name), bytes);
            QVERIFY(!kvtest::Present(archive + '/' + name));
            QCOMPARE(kvtest::Present(acts + '/' + docName), situation != u"no document");
            QVERIFY(!kvtest::Present(archive + '/' + docName));
        } else {
            const QString said = Describe(r.Fault);
            QVERIFY2(said.startsWith(QStringLiteral("Акт «%1/ПД-3 05.03.2012.cod» не возвращён из папки «Отработанные»")
                                         .arg(archiveDir())) && said.contains(told),
                     qPrintable(said));
            QVERIFY(!kvtest::Present(acts + '/' + name));
            if (situation != u"no document")
                QCOMPARE(kvtest::ReadBytes(archive + '/' + docName), before);
            if (situation == u"document taken")
                QCOMPARE(kvtest::ReadBytes(acts + '/' + docName), QByteArray("a new document"));
        }
        QFile::remove(QDir::homePath() + QStringLiteral("/elsewhere.cod"));
    }

    // The move failed: the act stayed in the acts folder, saved with the
    // mark; undo opens it and clears the mark, and nothing moves.
    void undoAfterAFailedMove()
    {
        const QString act = writeAct(QStringLiteral("ПД-3 05.03.2012.cod"), simpleAct(3, {1, 3}));
        QFile blocker(archiveDir()); // a file where the folder should be
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const FixedClock clock(QDate(2012, 3, 9));
        TAForm1 w(clock);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        kvtest::NoticeCatcher notices;
        w.DisprClick();
        w.FileListBox1ListBoxDblClick(act);
        enterNumbers(w, QStringLiteral("2"));
        QCOMPARE(notices.texts.size(), 1);
        QVERIFY(notices.texts[0].contains(QStringLiteral("не перенесён")));
        QVERIFY(w.session().Defects.empty());
        QCOMPARE(ReadActFile(act).Defects[1].DoneDate, D("09.03.2012"));

        pressUndo(w);
        QCOMPARE(notices.texts.size(), 1);
        QCOMPARE(w.session().State.CurrentActPath, act);
        QCOMPARE(doneRows(w), (QList<int>{1, 3}));
        QVERIFY(w.session().State.Modified);
        QCOMPARE(label(w, u"Label153"), QStringLiteral("Выполненных: 2"));
        QVERIFY(QFileInfo(archiveDir()).isFile());
        w.Soh_menClick();
        QCOMPARE(ReadActFile(act).Defects[1].DoneDate, Day(0));
    }

    // «Снять отметку о выполнении» on a row of the list: offered on a done
    // row only, and never on the merged list of an analysis.
    void clearOneMark()
    {
        const QString act = writeAct(QStringLiteral("ПД-3 05.03.2012.cod"), simpleAct(3, {1, 3}));
        const FixedClock clock(QDate(2012, 3, 9));
        TAForm1 w(clock);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.DisprClick();
        w.FileListBox1ListBoxDblClick(act);
        w.Pred_SmotrClick();
        QAction *clear = w.action(u"Snyat_Otm");
        auto *menu = qobject_cast<QMenu *>(clear->parent());
        QVERIFY(menu);
        w.list().selectRow(1);
        Q_EMIT menu->aboutToShow();
        QVERIFY(!clear->isEnabled());
        w.list().selectRow(2);
        Q_EMIT menu->aboutToShow();
        QVERIFY(clear->isEnabled());
        clear->trigger();
        QCOMPARE(doneRows(w), QList<int>{1});
        QCOMPARE(kvtest::ListModel(w)->index(2, RowDone).data().toString(), QString());
        QCOMPARE(label(w, u"Label153"), QStringLiteral("Выполненных: 1"));
        QVERIFY(w.session().State.Modified);
        w.EndPreview();
        w.Soh_menClick();
        QCOMPARE(ReadActFile(act).Defects[2].DoneDate, Day(0));
    }

    // «Сроки» over a fixed folder on a fixed day: per responsible, overdue,
    // due today and due within three working days, each row naming its act;
    // Enter on a row opens that act; the window follows the folder.
    void deadlines()
    {
        // Wednesday 14.03.2012: three working days ahead end on Monday the 19th.
        const Day t = D("14.03.2012");
        writeAct(QStringLiteral("ПД-3 05.03.2012.cod"),
                 actBytes({{t - 1, 0}, {t, 0}, {t + 2, 0}, {t + 5, 0}, {t + 6, 0}, {t - 1, t - 2}}));
        writeAct(QStringLiteral("ПД-3 06.03.2012.cod"),
                 actBytes({{0, 0, 4}, {t, 0, 5, QStringLiteral("Иванов")}, {t + 1, 0, 4}},
                          QStringLiteral("06.03.2012")));
        writeAct(QStringLiteral("ПД-3 07.03.2012.cod"), actBytes({{t - 3, t - 4}}, QStringLiteral("07.03.2012")));
        const FixedClock clock(QDate(2012, 3, 14));
        TAForm1 w(clock);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.DisprClick();
        QVERIFY(w.action(u"Sroki")->isEnabled());
        w.action(u"Sroki")->trigger();
        DeadlinesWindow *d = kvtest::Deadlines(w);
        QVERIFY(d && d->isVisible());
        DueModel *m = kvtest::DueRows(d);
        auto rows = [m] {
            QStringList out;
            for (int g = 0; g < m->rowCount(); ++g) {
                const QModelIndex group = m->index(g, 0);
                out << group.data().toString();
                for (int r = 0; r < m->rowCount(group); ++r)
                    out << QStringLiteral("  %1 | %2 | %3")
                               .arg(m->index(r, 0, group).data().toString(), m->index(r, 1, group).data().toString(),
                                    m->index(r, 2, group).data().toString());
            }
            return out;
        };
        const QStringList expected{
            QStringLiteral("Иванов — просрочено: 0, сегодня: 1, в ближайшие 3 раб. дн.: 0"),
            QStringLiteral("  сегодня | ПД-3 06.03.2012.cod | Лида, Стр.2"),
            QStringLiteral("ПД-3 — просрочено: 1, сегодня: 1, в ближайшие 3 раб. дн.: 2"),
            QStringLiteral("  просрочено (срок 13.03.2012) | ПД-3 05.03.2012.cod | Лида, Стр.1"),
            QStringLiteral("  сегодня | ПД-3 05.03.2012.cod | Лида, Стр.2"),
            QStringLiteral("  срок 16.03.2012 | ПД-3 05.03.2012.cod | Лида, Стр.3"),
            QStringLiteral("  срок 19.03.2012 | ПД-3 05.03.2012.cod | Лида, Стр.4"),
            QStringLiteral("ПЧ — просрочено: 1, сегодня: 0, в ближайшие 3 раб. дн.: 1"),
            QStringLiteral("  просрочено (без срока) | ПД-3 06.03.2012.cod | Лида, Стр.1"),
            QStringLiteral("  срок 15.03.2012 | ПД-3 06.03.2012.cod | Лида, Стр.3"),
        };
        QCOMPARE(rows(), expected);
        QCOMPARE(d->findChild<QLabel *>(QStringLiteral("SrokiSummary"))->text(),
                 QStringLiteral("Актов: 3. Просрочено: 2, сегодня: 2, до 19.03.2012: 3."));

        // Enter on the row of the act of the 6th opens it in the dispatcher.
        const QModelIndex pch = m->index(2, 0);
        kvtest::DueTree(d)->setCurrentIndex(m->index(1, 0, pch));
        kvtest::DueTree(d)->setFocus();
        // The window the user works in takes the keys (the main window's
        // Enter is "Далее").
        QApplication::setActiveWindow(d);
        QTest::keyClick(kvtest::DueTree(d), Qt::Key_Return);
        QCOMPARE(w.session().State.CurrentActPath, ActsDir() + QStringLiteral("/ПД-3 06.03.2012.cod"));
        QCOMPARE(label(w, u"Label150"), QStringLiteral("Количество неисправностей: 3"));
        // A double click does the same.
        const QModelIndex row = m->index(0, 0, m->index(1, 0));
        kvtest::DueTree(d)->scrollTo(row);
        const QPoint at = kvtest::DueTree(d)->visualRect(row).center();
        // As a mouse gives it: a click, then the double click of its second press.
        QWidget *viewport = kvtest::DueTree(d)->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        QMouseEvent twice(QEvent::MouseButtonDblClick, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(viewport, &twice);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
        QCOMPARE(w.session().State.CurrentActPath, ActsDir() + QStringLiteral("/ПД-3 05.03.2012.cod"));

        // Another act appears in the folder: the window shows it.
        writeAct(QStringLiteral("ПД-3 08.03.2012.cod"), actBytes({{t - 2, 0, 4}}, QStringLiteral("08.03.2012")));
        QTRY_COMPARE(m->index(2, 0).data().toString(),
                     QStringLiteral("ПЧ — просрочено: 2, сегодня: 0, в ближайшие 3 раб. дн.: 1"));

        // Five working days: a setting of its own, Nastr.ini untouched.
        const QByteArray settings = kvtest::ReadBytes(Native(SettingsPath()));
        d->findChild<QSpinBox *>(QStringLiteral("SrokiDays"))->setValue(5);
        QCOMPARE(m->index(1, 0).data().toString(),
                 QStringLiteral("ПД-3 — просрочено: 1, сегодня: 1, в ближайшие 5 раб. дн.: 3"));
        QCOMPARE(DueWorkingDays(), 5);
        QCOMPARE(kvtest::ReadBytes(Native(SettingsPath())), settings);

        // The act mode has no «Сроки».
        kvtest::NoticeCatcher notices(QMessageBox::No);
        w.DisprClick();
        QVERIFY(!d->isVisible());
        QVERIFY(!w.action(u"Sroki")->isEnabled());
    }

    void deadlineRules_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<int>("days");
        QTest::addColumn<QDate>("until");
        QTest::newRow("none") << QDate(2012, 3, 14) << 0 << QDate(2012, 3, 14);
        QTest::newRow("over a weekend") << QDate(2012, 3, 14) << 3 << QDate(2012, 3, 19);
        QTest::newRow("from a Saturday") << QDate(2012, 3, 10) << 1 << QDate(2012, 3, 12);
    }
    void deadlineRules()
    {
        QFETCH(QDate, from);
        QFETCH(int, days);
        QFETCH(QDate, until);
        QCOMPARE(DateFromDay(AddWorkingDays(DayFromDate(from), days)), until);
    }

    // After "  Анализ актов" the title names the merged list.
    void titleAfterTheAnalysis()
    {
        writeAct(QStringLiteral("ПД-3 05.03.2012.cod"), simpleAct(3));
        const FixedClock clock(QDate(2012, 3, 9));
        TAForm1 w(clock);
        kvtest::NoticeCatcher notices;
        w.DisprClick();
        w.Anal_KMOClick();
        QCOMPARE(w.session().Defects.size(), std::size_t(3));
        QVERIFY2(w.windowTitle().startsWith(QStringLiteral("Все акты папки — ")), qPrintable(w.windowTitle()));
    }

    // karvelon-tool's "stats --acts" prints what the window shows after
    // "  Анализ актов", over random folders where some acts are fully done
    // (the window moves those away first), and names the acts counted.
    void toolCountsAsTheWindow()
    {
        QRandomGenerator random(19);
        const QDate today(2012, 3, 20);
        for (int round = 0; round < 25; ++round) {
            CleanHome();
            const int acts = 1 + int(random.bounded(6));
            for (int a = 0; a < acts; ++a) {
                QList<Item> items;
                const int count = 1 + int(random.bounded(5));
                const bool allDone = random.bounded(3) == 0;
                for (int i = 0; i < count; ++i) {
                    const Day due = D("05.03.2012") + Day(random.bounded(30));
                    const bool done = allDone || random.bounded(2) == 0;
                    items << Item{due, done ? D("05.03.2012") + Day(random.bounded(15)) : 0};
                }
                writeAct(QStringLiteral("ПД-%1 %2.03.2012.cod").arg(a + 1).arg(a + 1, 2, 10, QLatin1Char('0')),
                         actBytes(items, QStringLiteral("%1.03.2012").arg(a + 1, 2, 10, QLatin1Char('0'))));
            }
            const kvtest::Run r = kvtest::Tool({QStringLiteral("stats"), QStringLiteral("--acts"), ActsDir(),
                                                QStringLiteral("--today"), QStringLiteral("20.03.2012")});
            QCOMPARE(r.exitCode, 0);
            QCOMPARE(r.lines.size(), 7);

            const FixedClock clock(today);
            RuleDrive w(clock.today());
            w.DisprClick();
            w.Anal_KMOClick();
            QStringList shown;
            for (const char16_t *name : {u"Label150", u"Label151", u"Label152", u"Label153", u"Label154", u"Label155"})
                shown << label(w, name);
            QCOMPARE(r.lines.mid(0, 6), shown);
            const qsizetype left = QDir(ActsDir()).entryList({QStringLiteral("*.cod")}, QDir::Files).size();
            QCOMPARE(r.lines[6], QStringLiteral("Актов в счёте: %1 из %2 (отработанные не считаются).").arg(left).arg(acts));
        }
    }
};

KV_TEST_MAIN(TestDispatcherDay, QApplication)
#include "tst_dispatcherday.moc"
