// The dispatcher mode: the mode switch and what it enables, the file list, the
// number entry, archiving, the due-today double click, the question before
// unsaved work is dropped, the looks and the user guide. The rules of the mode
// switch, the number entry and the question run on the form without widgets;
// the rest in the real window.
#include "windowparts.h"
#include "app/Osnovn_Unit.h"
#include "app/listpanel.h"
#include "app/defectmodel.h"
#include "app/looks.h"
#include "app/questions.h"
#include "app/widgets.h"
#include "dispatch/analysiscommands.h"
#include "model/actfile.h"
#include "model/settingsfile.h"
#include "model/storage.h"
#include "bytetree.h"
#include "noticecatcher.h"
#include "testenv.h"
#include "dates.h"
#include "files.h"
#include "formrules.h"

#include <QAction>
#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QListWidget>
#include <QTableView>
#include <QToolButton>
#include <QLineEdit>
#include <QtTest>

using namespace kv;
using kvtest::D;
using kvtest::ActsDir;
using kvtest::Native;
using kvtest::RuleDrive;

namespace {

// The archive folder lies inside the acts folder, so any move into it stays under ActsDir; the
// fault tests turn this exact path into a file or a symbolic link to block or redirect the move.
QString archiveDir() { return ActsDir() + QStringLiteral("/Отработанные"); }

// Runs before each test and once after the last one. Besides the shared home cleanup it deletes
// the two files archiveFaults writes straight into the home folder, so each test starts without
// them.
void cleanHome()
{
    kvtest::CleanHome();
    QFile::remove(QDir::homePath() + QStringLiteral("/private"));
    QFile::remove(QDir::homePath() + QStringLiteral("/elsewhere.cod"));
}

// The bytes of writeAct's act.
QByteArray actBytes(int count, const QList<int> &done = {});

// An act of `count` open defects of section 3 inspected on 05.03.2012, each due
// on the 10th; `done` lists defects (1-based) already done on the 8th.
QString writeAct(const QString &name, int count, const QList<int> &done = {})
{
    // Creates the acts folder first, because the folder can be absent at the start of a test and
    // WriteBytes would then fail.
    QDir().mkpath(ActsDir());
    const QString path = ActsDir() + u'/' + name;
    // qFatal stops the whole run, because every later check in the calling test depends on this
    // act being on disk.
    if (!kvtest::WriteBytes(Native(path), actBytes(count, done)))
        qFatal("cannot write the act");
    return path;
}

// Every act made here has the same header and the same fields per defect, so two acts differ only
// in their count and done marks. For example, actBytes(3, {1, 3}) gives Стр.1 to Стр.3, all due
// 10.03.2012, with the first and third done on 08.03.2012 and the second open.
QByteArray actBytes(int count, const QList<int> &done)
{
    ActHeader h;
    h.Texts[HeaderField::Date] = QStringLiteral("05.03.2012");
    h.Texts[HeaderField::Section] = QStringLiteral("3");
    h.Texts[HeaderField::Station] = QStringLiteral("Лида");
    h.Texts[HeaderField::Master] = QStringLiteral("Петров");
    DefectList list;
    for (int i = 1; i <= count; ++i) {
        DefectRecord r;
        r.Place = QStringLiteral("Стр.%1").arg(i);
        r.Kind = 7;
        r.DueDate = D("10.03.2012");
        // A DoneDate of 0 marks an open defect; the tests below count a defect as done exactly
        // when this value is not 0.
        r.DoneDate = done.contains(i) ? D("08.03.2012") : 0;
        r.ResponsibleIndex = 1;
        r.Station = QStringLiteral("Лида");
        r.Section = QStringLiteral("3");
        list.push_back(r);
    }
    return EncodeAct(h, list);
}

// The act's bytes declaring another count: LastIndex follows the header,
// which is the same in every act made here.
QByteArray declaring(QByteArray bytes, int declared)
{
    // An act with no defects ends where the defect records would begin, so its last four bytes are
    // LastIndex. Because the header is identical in every act built here, this offset fits an act
    // of any count. For example, declaring(bytes, 100) writes 99 as a little-endian qint32 there.
    const qsizetype at = actBytes(0).size() - 4;
    const qint32 last = qToLittleEndian(qint32(declared - 1));
    // Replacing four bytes with four keeps the size of the buffer, so the records that follow stay
    // at their offsets and only the declared count changes.
    bytes.replace(at, 4, reinterpret_cast<const char *>(&last), 4);
    return bytes;
}

// One overload serves the full window and one serves the widgetless RuleDrive, so the same label
// checks work in both kinds of test.
QString label(TAForm1 &w, QStringView name) { return w.form().caption(name); }
QString label(RuleDrive &w, QStringView name) { return w.form.caption(name); }

// Names that are menu or toolbar actions are checked on their QAction. Any other name is looked up
// as a widget on the window.
bool enabledByName(TAForm1 &w, const QString &name)
{
    if (QAction *a = w.action(name))
        return a->isEnabled();
    return w.control(name)->isEnabled();
}

QStringList shownFiles(TAForm1 &w)
{
    // Collects the item texts in the order the list widget shows them, so the tests also check how
    // the list is sorted.
    auto *list = qobject_cast<QListWidget *>(w.control(u"FileListBox1"));
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    return names;
}

} // namespace

// Registering SaveAnswer as a metatype lets questionBeforeTheModeSwitch_data use it as a QTest
// column type.
Q_DECLARE_METATYPE(kv::SaveAnswer)

// Receives what the program asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Holds one entry for each URL the program hands to QDesktopServices while this object is the
    // registered handler.
    QList<QUrl> urls;
    // QDesktopServices calls the handler method by name through the meta-object system, so the
    // method has to be invocable.
    Q_INVOKABLE void open(const QUrl &url) { urls << url; }
};

class TestDispatcher : public QObject {
    Q_OBJECT
private slots:
    void init() { cleanHome(); }
    void cleanupTestCase() { cleanHome(); }

    void modeSwitchBothWays()
    {
        // The fixed date matters when switching back: the act date field is reset to this day,
        // whatever was typed into it.
        const FixedClock clock(QDate(2012, 3, 7));
        RuleDrive w(clock.today());
        Form &f = w.form;
        QCOMPARE(w.session.State.ProgramMode, ActMode);
        f.setText(u"Edit4", QStringLiteral("Иванов И.И."));
        f.setText(u"ComboBoxNO", QStringLiteral("3"));
        f.setText(u"Edit6", QStringLiteral("Петров"));

        // The first switch takes the form from act mode into dispatcher mode; the second switch
        // below brings it back.
        w.DisprClick();
        QCOMPARE(w.session.State.ProgramMode, DispatcherMode);
        QVERIFY(f.visible(u"GroupBox_Disp"));
        for (const char16_t *hidden : {u"GroupBox_Str", u"GroupBox_Put", u"Panel1"})
            QVERIFY(!f.visible(hidden));
        QCOMPARE(f.caption(u"Dispr"), QStringLiteral("Акт"));
        QCOMPARE(f.caption(u"Dalee"), QStringLiteral("Далее"));
        // These fields are for entering an act, and they stay disabled while the dispatcher panel
        // is shown.
        for (const char16_t *off : {u"DateEdit1", u"Edit4", u"Edit1", u"ComboBox_Dop", u"Edit155"})
            QVERIFY2(!f.enabled(off), qPrintable(QString::fromUtf16(off)));
        // No act has been opened yet, so the counts panel starts at zero.
        QCOMPARE(label(w, u"Label150"), QStringLiteral("Количество неисправностей: 0"));

        // A date is typed here only so the test can show that switching back replaces it with the
        // clock's day.
        f.setText(u"DateEdit1", QStringLiteral("01.01.2011"));
        w.DisprClick();
        QCOMPARE(w.session.State.ProgramMode, ActMode);
        QVERIFY(f.visible(u"GroupBox_Str"));
        QVERIFY(!f.visible(u"GroupBox_Disp"));
        QCOMPARE(f.caption(u"Dispr"), QStringLiteral("Диспетчер"));
        QCOMPARE(f.caption(u"Dalee"), QStringLiteral("Следующее место"));
        QCOMPARE(f.text(u"DateEdit1"), QStringLiteral("07.03.2012"));
        // Switching back clears the section number and the master, but it keeps the chairman in
        // Edit4.
        QCOMPARE(f.text(u"ComboBoxNO"), QString());
        QCOMPARE(f.text(u"Edit6"), QString());
        QCOMPARE(f.text(u"Edit4"), QStringLiteral("Иванов И.И.")); // the chairman stays
        QVERIFY(f.enabled(u"Edit1"));
    }

    void startsInTheStoredMode_data()
    {
        // A stored value of -1 means no settings file is written at all. The value 7 is neither 0
        // nor 1 and is expected to fall back to act mode.
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("mode");
        QTest::newRow("no settings") << -1 << int(ActMode);
        QTest::newRow("act mode") << 0 << int(ActMode);
        QTest::newRow("dispatcher") << 1 << int(DispatcherMode);
        QTest::newRow("unknown value") << 7 << int(ActMode);
    }

    void startsInTheStoredMode()
    {
        QFETCH(int, stored);
        QFETCH(int, mode);
        if (stored >= 0) {
            Settings s;
            // The settings store the mode as a single unsigned byte.
            s.Mode = std::uint8_t(stored);
            QVERIFY(WriteSettingsFile(SettingsPath(), s));
        }
        // RuleDrive is built without a date, so what it shows depends only on the settings file
        // written above.
        RuleDrive w;
        QCOMPARE(int(w.session.State.ProgramMode), mode);
        QCOMPARE(w.form.visible(u"GroupBox_Disp"), mode == DispatcherMode);
        QCOMPARE(w.form.visible(u"GroupBox_Str"), mode == ActMode);
    }

    // Which commands can be given in each mode and while the list is shown.
    void availability_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<QStringList>("off");
        // These commands are turned off whenever the list is shown, on top of the commands turned
        // off by the mode itself.
        const QStringList previewOff = {QStringLiteral("Na_Print"), QStringLiteral("V_Word"), QStringLiteral("Dalee"),
                                        QStringLiteral("Dispr"),    QStringLiteral("Dalle"),  QStringLiteral("V_Wd"),
                                        QStringLiteral("N_Prt")};
        const QStringList actOff = {QStringLiteral("Anal_KMO"), QStringLiteral("V_Prosr"), QStringLiteral("V_Pr"),
                                    QStringLiteral("Pois_Povtr"), QStringLiteral("Ak_MO")};
        const QStringList dispOff = {QStringLiteral("Otk_Fail"), QStringLiteral("Disp_Men")};
        QTest::newRow("act mode") << int(ActMode) << false << actOff;
        QTest::newRow("act mode, list shown") << int(ActMode) << true << actOff + previewOff;
        QTest::newRow("dispatcher") << int(DispatcherMode) << false << dispOff;
        QTest::newRow("dispatcher, list shown") << int(DispatcherMode) << true << dispOff + previewOff;
    }

    void availability()
    {
        QFETCH(int, mode);
        QFETCH(bool, preview);
        QFETCH(QStringList, off);
        // Each row puts the mode's own list first and then, when the list is shown, previewOff.
        // Taking the first 5 names in act mode (the size of actOff) or the first 2 in dispatcher
        // mode (the size of dispOff) therefore gives the names that must stay off once the list is
        // closed again.
        const QStringList modeOff = off.mid(0, mode == ActMode ? 5 : 2);
        // Dispatcher mode needs an act on disk to open; act mode does not read this file.
        writeAct(QStringLiteral("ПД-3 05.03.2012.cod"), 3);
        const FixedClock clock(QDate(2012, 3, 7));
        TAForm1 w(clock);
        kvtest::NoticeCatcher notices;
        // Each mode gets some data before the list is shown. Dispatcher mode opens the act through
        // the list handler, and act mode fills in one entry and presses Dalee.
        if (mode == DispatcherMode) {
            w.DisprClick();
            w.FileListBox1ListBoxDblClick(ActsDir() + QStringLiteral("/ПД-3 05.03.2012.cod"));
        } else {
            w.form().setText(u"ComboBoxNO", QStringLiteral("3"));
            w.form().setText(u"ComboBox2", QStringLiteral("Лида"));
            w.form().setText(u"Edit6", QStringLiteral("Петров"));
            w.form().setText(u"Edit1", QStringLiteral("Стр.1"));
            w.form().setTicked(u"CheckBox131", true);
            w.DaleeClick();
        }
        if (preview)
            w.Pred_SmotrClick();
        QCOMPARE(w.session().State.PreviewShown, preview);
        // Every command name is checked in both directions: a name listed in off must be disabled,
        // and every other name must be enabled.
        const QStringList all = {
            QStringLiteral("New_Men"),  QStringLiteral("Otk_Fail"),   QStringLiteral("Soh_men"),
            QStringLiteral("Vib_Skin"), QStringLiteral("Vihod"),      QStringLiteral("Ak_MO"),
            QStringLiteral("Disp_Men"), QStringLiteral("Dalle"),      QStringLiteral("V_Wd"),
            QStringLiteral("N_Prt"),    QStringLiteral("Pred_Smotr"), QStringLiteral("Anal_KMO"),
            QStringLiteral("V_AnalKMO"), QStringLiteral("V_Prosr"),   QStringLiteral("V_Pr"),
            QStringLiteral("Pois_Povtr"), QStringLiteral("O_mne"),    QStringLiteral("Na_Print"),
            QStringLiteral("V_Word"),   QStringLiteral("Dalee"),      QStringLiteral("Dispr"),
            QStringLiteral("Exitt")};
        for (const QString &name : all)
            QVERIFY2(enabledByName(w, name) == !off.contains(name), qPrintable(name));
        // While the list is shown, the exit button reads «Назад» and closes the list instead of
        // the window.
        QCOMPARE(w.form().caption(u"Exitt"), preview ? QStringLiteral("Назад") : QStringLiteral("Выход"));
        QCOMPARE(w.form().visible(u"GroupBox_Disp"), mode == DispatcherMode && !preview);
        if (preview) {
            w.ExittClick(); // "Назад": back to the panel, the window stays
            QVERIFY(!w.session().State.PreviewShown);
            QCOMPARE(w.form().visible(u"GroupBox_Disp"), mode == DispatcherMode);
            // After leaving the list, only the mode's own commands stay off, because the extra
            // previewOff commands are enabled again.
            for (const QString &name : all)
                QVERIFY2(enabledByName(w, name) == !modeOff.contains(name), qPrintable(name));
        }
    }

    // The list shows the folder's act files by name and follows the folder.
    void fileListFollowsTheFolder()
    {
        // Besides two acts, the folder gets a subfolder named like an act and a .txt file; neither
        // of them may appear in the list.
        writeAct(QStringLiteral("ПД-3 06.03.2012.cod"), 1);
        writeAct(QStringLiteral("ПД-12 05.03.2012.cod"), 1);
        QDir().mkpath(ActsDir() + QStringLiteral("/ПД-1 01.01.2012.cod")); // a folder named like an act
        QFile other(ActsDir() + QStringLiteral("/заметки.txt"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        TAForm1 w;
        // Only the two real .cod files are shown, sorted as text: «ПД-12» comes before «ПД-3»
        // because the character 1 sorts before 3.
        QCOMPARE(shownFiles(w), (QStringList{QStringLiteral("ПД-12 05.03.2012.cod"), QStringLiteral("ПД-3 06.03.2012.cod")}));
        // Another program saves an act into the folder, and removes one.
        writeAct(QStringLiteral("ПД-2 07.03.2012.cod"), 1);
        // The list is expected to catch up with the folder while the event loop runs, so the check
        // retries instead of reading once.
        QTRY_COMPARE(shownFiles(w).size(), 3);
        // «ПД-2» sorts between «ПД-12» and «ПД-3», since 1 < 2 < 3 at the first character that
        // differs.
        QCOMPARE(shownFiles(w).at(1), QStringLiteral("ПД-2 07.03.2012.cod"));
        QVERIFY(QFile::remove(ActsDir() + QStringLiteral("/ПД-12 05.03.2012.cod")));
        QTRY_COMPARE(shownFiles(w), (QStringList{QStringLiteral("ПД-2 07.03.2012.cod"), QStringLiteral("ПД-3 06.03.2012.cod")}));
    }

    void openingFromTheListCountsTheAct()
    {
        // Five defects, all due on 10.03.2012, of which 1 and 2 were done on 08.03.2012. The clock
        // reads 12.03.2012, so the three open ones are past their due date.
        const QString path = writeAct(QStringLiteral("ПД-3 05.03.2012.cod"), 5, {1, 2});
        const FixedClock clock(QDate(2012, 3, 12));
        TAForm1 w(clock);
        w.DisprClick();
        // The number entry stays disabled until an act is opened.
        QVERIFY(!w.form().enabled(u"Edit155"));
        // A double click on the file in the list.
        auto *list = qobject_cast<QListWidget *>(w.control(u"FileListBox1"));
        QCOMPARE(list->count(), 1);
        // Emitting itemActivated goes through the same path as a real double click on the first
        // item.
        Q_EMIT list->itemActivated(list->item(0));
        QCOMPARE(w.session().Defects.size(), std::size_t(5));
        QCOMPARE(w.session().State.CurrentActPath, path);
        QVERIFY(w.form().enabled(u"Edit155"));
        QCOMPARE(label(w, u"Label157"), QStringLiteral("ПД-3 05.03.2012.cod"));
        // The expected counts follow from the act: 5 defects, 2 done by 08.03 (before the due date
        // 10.03) and so on time, 0 late, 2 done, 3 open, and 3 overdue because 12.03 is later than
        // 10.03.
        const QStringList expected = {QStringLiteral("Количество неисправностей: 5"), QStringLiteral("Выполненных в срок: 2"),
                                      QStringLiteral("Выполненных не в срок: 0"), QStringLiteral("Выполненных: 2"),
                                      QStringLiteral("Не выполненных: 3"), QStringLiteral("С истёкшим сроком: 3")};
        const char16_t *labels[] = {u"Label150", u"Label151", u"Label152", u"Label153", u"Label154", u"Label155"};
        for (int i = 0; i < 6; ++i)
            QCOMPARE(label(w, labels[i]), expected[i]);
    }

    void numberEntry_data()
    {
        // textStays tells whether Edit155 keeps the typed text, and recounted tells whether the
        // counts panel is refreshed after the entry.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("done");
        QTest::addColumn<bool>("textStays");
        QTest::addColumn<bool>("recounted");
        QTest::addColumn<QString>("notice");   // a box: only for a number beyond the list
        QTest::addColumn<QString>("status");   // the status bar after a typo
        QTest::addColumn<QString>("selected"); // the unread rest, selected for correction
        // Worked rows for an act of 10 defects. «1,3-5 7» marks 1, 3, 4, 5 and 7, clears the field
        // and recounts. «12» is past the end of the list and only raises a box. In «2,12» the 2 is
        // marked before the stop, yet the panel is not recounted.
        QTest::newRow("items and a range") << "1,3-5 7" << QList<int>{1, 3, 4, 5, 7} << false << true << QString()
                                           << QString() << QString();
        QTest::newRow("beyond the list") << "12" << QList<int>{} << true << false
                                         << QStringLiteral("Число привышает количество пунктов.") << QString()
                                         << QString();
        QTest::newRow("one, then beyond") << "2,12" << QList<int>{2} << true << false
                                          << QStringLiteral("Число привышает количество пунктов.") << QString()
                                          << QString();
        // Marking stops at the blank after the comma: 3 is already marked, the status bar names «
        // 5», and that rest of the text is selected so it can be corrected.
        QTest::newRow("comma and blank")
            << "3, 5" << QList<int>{3} << true << false << QString()
            << QStringLiteral("Ввод номеров остановлен на « 5»: это не номер пункта; отмечены №3. "
                              "Исправьте выделенное и нажмите «Далее».")
            << QStringLiteral(" 5");
        // A range written backwards marks nothing, yet the field is cleared and the panel is
        // recounted as if the entry were complete.
        QTest::newRow("backwards range") << "5-3" << QList<int>{} << false << true << QString() << QString()
                                         << QString();
        QTest::newRow("open range") << "1-3,5-" << QList<int>{1, 2, 3, 5} << true << false << QString()
                                    << QStringLiteral("Ввод номеров остановлен на «5-»: это не номер пункта; "
                                                      "отмечены №1–3, 5. Исправьте выделенное и нажмите «Далее».")
                                    << QStringLiteral("5-");
        QTest::newRow("zero") << "0" << QList<int>{} << true << false << QString()
                              << QStringLiteral("Ввод номеров остановлен на «0»: это не номер пункта; ничего не "
                                                "отмечено. Исправьте выделенное и нажмите «Далее».")
                              << QStringLiteral("0");
        QTest::newRow("letters") << "abc" << QList<int>{} << true << false << QString()
                                 << QStringLiteral("Ввод номеров остановлен на «abc»: это не номер пункта; ничего "
                                                   "не отмечено. Исправьте выделенное и нажмите «Далее».")
                                 << QStringLiteral("abc");
    }

    void numberEntry()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, done);
        QFETCH(bool, textStays);
        QFETCH(bool, recounted);
        QFETCH(QString, notice);
        QFETCH(QString, status);
        QFETCH(QString, selected);
        // Ten open defects, so any number from 1 to 10 is valid and 11 or more is beyond the list.
        writeAct(QStringLiteral("ПД-3 05.03.2012.cod"), 10);
        const FixedClock clock(QDate(2012, 3, 7));
        RuleDrive w(clock.today());
        // Collects the notices the form shows, so the rows can require either no box at all or a
        // box with a given start.
        kvtest::Told notices{w.form};
        w.DisprClick();
        w.FileListBox1ListBoxDblClick(ActsDir() + QStringLiteral("/ПД-3 05.03.2012.cod"));
        QCOMPARE(label(w, u"Label153"), QStringLiteral("Выполненных: 0"));
        w.form.setText(u"Edit155", text);
        w.DaleeClick();
        QList<int> got;
        // Builds the 1-based numbers of the defects that are now marked, and checks that every
        // mark carries the clock's day, 07.03.2012.
        for (std::size_t i = 0; i < w.session.Defects.size(); ++i) {
            const Day doneDate = w.session.Defects[i].DoneDate;
            if (doneDate != 0) {
                QCOMPARE(doneDate, D("07.03.2012"));
                got << int(i + 1);
            }
        }
        QCOMPARE(got, done);
        QCOMPARE(w.form.text(u"Edit155"), textStays ? text : QString());
        // The count of done defects is refreshed only when the whole entry was read. A partial
        // entry such as «2,12» leaves the label at 0 even though defect 2 is marked.
        QCOMPARE(label(w, u"Label153"), QStringLiteral("Выполненных: %1").arg(recounted ? done.size() : 0));
        if (notice.isEmpty())
            QVERIFY2(notices.texts().isEmpty(), qPrintable(notices.texts().join(u'|')));
        else
            QVERIFY2(notices.last().startsWith(notice), qPrintable(notices.last()));
        // Only the last status message counts, because an earlier status may still be sitting in
        // the list.
        if (!status.isEmpty())
            QCOMPARE(w.form.statuses.value(w.form.statuses.size() - 1), status);
        if (!selected.isEmpty()) {
            // The selected span must be exactly the part of the text that was not read, and the
            // focus is put back on the field so the user can type over it.
            QCOMPARE(w.form.text(u"Edit155").mid(w.form.selectionStart(), w.form.selectionLength()), selected);
            QCOMPARE(w.form.focus(), QStringLiteral("Edit155"));
        }
        // Every row ends with the session marked as modified, including rows that marked nothing,
        // such as «5-3» and «abc».
        QVERIFY(w.session.State.Modified);
    }

    void archive_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("act and document") << QStringLiteral("document");
        QTest::newRow("no document") << QStringLiteral("none");
        QTest::newRow("keeps an archived act of the name") << QStringLiteral("older");
        QTest::newRow("copy fails") << QStringLiteral("fails");
    }

    // Marking the last open defect moves the act and its document into
    // "Отработанные" and says so; an act archived before under the name is
    // kept beside; a move that fails loses nothing and says nothing of
    // a worked-out act that did not move.
    void archive()
    {
        QFETCH(QString, situation);
        // Defects 1 and 3 are already done, so marking defect 2 is the last step and leaves the
        // act worked out.
        const QString act = writeAct(QStringLiteral("ПД-3 05.03.2012.cod"), 3, {1, 3});
        const QString doc = ActsDir() + QStringLiteral("/ПД-3 05.03.2012.doc");
        if (situation != u"none") {
            QFile d(doc);
            QVERIFY(d.open(QIODevice::WriteOnly));
            d.write("document");
        }
        if (situation == u"older") {
            QVERIFY(QDir().mkpath(archiveDir()));
            QFile old(archiveDir() + QStringLiteral("/ПД-3 05.03.2012.cod"));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an older act");
        }
        if (situation == u"fails") {
            // The empty file is closed when blocker goes out of scope at the closing brace, and it
            // stays where the archive folder would be created.
            QFile blocker(archiveDir()); // a file where the folder should be
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        // The clock's day, 09.03.2012, is the completion date written into defect 2.
        const FixedClock clock(QDate(2012, 3, 9));
        TAForm1 w(clock);
        kvtest::NoticeCatcher notices;
        w.DisprClick();
        w.FileListBox1ListBoxDblClick(act);
        w.form().setText(u"Edit155", QStringLiteral("2"));
        w.DaleeClick();

        // Whether or not the move succeeds, the act is closed: the session has no defects and no
        // current path.
        QVERIFY(w.session().Defects.empty());
        QVERIFY(w.session().State.CurrentActPath.isEmpty());
        QCOMPARE(label(w, u"Label153"), QStringLiteral("Выполненных: 3"));
        const QString archived = archiveDir() + QStringLiteral("/ПД-3 05.03.2012.cod");
        if (situation == u"fails") {
            // The act stays where it was, with the completion written into it.
            const ActReadResult kept = ReadActFile(act);
            QCOMPARE(kept.Defects.size(), std::size_t(3));
            QCOMPARE(kept.Defects[1].DoneDate, D("09.03.2012"));
            QVERIFY(QFile::exists(doc));
            QCOMPARE(notices.texts.size(), 1); // the pair could not be moved, and no "отработан."
            QVERIFY2(notices.texts[0].startsWith(QStringLiteral("Акт «%1» не перенесён в папку «Отработанные»").arg(act)),
                     qPrintable(notices.texts[0]));
            QCOMPARE(shownFiles(w), QStringList{QStringLiteral("ПД-3 05.03.2012.cod")});
            return;
        }
        // The notice names the act without its .cod ending and has two spaces before «отработан.».
        QCOMPARE(notices.texts.value(0), QStringLiteral("АКТ ПД-3 05.03.2012  отработан."));
        if (situation == u"older") {
            QCOMPARE(notices.texts.size(), 2);
            // The older archived act is not overwritten. It is renamed with the «.заменён» ending,
            // and the user is told where it was kept.
            QCOMPARE(notices.texts[1], DescribeKeptInArchive({archived + QStringLiteral(".заменён")}));
            QCOMPARE(kvtest::ReadBytes(Native(archived + QStringLiteral(".заменён"))), QByteArray("an older act"));
        } else {
            QCOMPARE(notices.texts.size(), 1);
        }
        // After a successful move the act is gone from the acts folder, and the copy in the
        // archive still decodes with the completion date of 09.03.2012.
        QVERIFY(!QFile::exists(act));
        const ActReadResult moved = ReadActFile(archived);
        QVERIFY2(!moved.Fault, qPrintable(moved.message()));
        QCOMPARE(moved.Defects.size(), std::size_t(3));
        QCOMPARE(moved.Defects[1].DoneDate, D("09.03.2012"));
        QCOMPARE(QFile::exists(archiveDir() + QStringLiteral("/ПД-3 05.03.2012.doc")), situation != u"none");
        QVERIFY(!QFile::exists(doc));
        // The list empties once the folder watch notices that the act has left.
        QTRY_VERIFY(shownFiles(w).isEmpty());
    }

    // What went wrong with archiving in trials, on both ways an act is found
    // worked out: the number entry marks its last open defect, or "  Анализ
    // актов" finds every defect done. An act that moves is told after it
    // moved; one that cannot stays with its document, and the user reads why.
    void archiveFaults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("byNumber");
        QTest::addColumn<bool>("moves");
        QTest::addColumn<QString>("told"); // in the notice that says why the act stayed
        // Each row names a fault, says whether the act is still expected to move, and gives a
        // phrase the refusal notice must contain; an empty phrase means no refusal is checked.
        struct Row {
            const char *tag;
            const char *fault;
            bool moves;
            const char16_t *told;
        };
        const Row rows[] = {
            {"archive is a link to the acts folder", "archive links to acts", false, u"один и тот же файл"},
            {"archived name links to the act", "name links to act", false, u"один и тот же файл"},
            {"document links to a private file", "document links out", false, u"символическая ссылка"},
            {"private document", "private document", true, u""},
            {"count declares less than the file holds", "extra data", false, u"больше данных, чем указано в нём"},
            {"damaged act", "damaged", false, u"файл повреждён"},
            {"name of a copy", "copy name", true, u""},
            {"name without ПД-", "plain name", true, u""},
            {"name not UTF-8", "not utf-8", true, u""},
            {"act cannot move", "name links out", false, u"символическая ссылка"},
            {"earlier act of the name", "earlier act", true, u""},
        };
        // Each of the 11 faults runs once through the number entry and once through «Анализ
        // актов», which makes 22 data rows.
        for (const bool byNumber : {true, false})
            for (const Row &r : rows)
                QTest::newRow((QByteArray(r.tag) + (byNumber ? " × number entry" : " × Анализ актов")).constData())
                    << QString::fromLatin1(r.fault) << byNumber << r.moves << QString::fromUtf16(r.told);
    }

    void archiveFaults()
    {
        QFETCH(QString, fault);
        QFETCH(bool, byNumber);
        QFETCH(bool, moves);
        QFETCH(QString, told);
        QVERIFY(QDir().mkpath(ActsDir()));
        // The paths are kept as native bytes so that names which are not UTF-8 and the symlink and
        // mkdir calls go straight to the file system.
        const QByteArray acts = Native(ActsDir());
        const QByteArray archive = Native(archiveDir());
        const QByteArray home = Native(QDir::homePath());
        QByteArray name = QStringLiteral("ПД-3 05.03.2012.cod").toUtf8();
        QByteArray bystander; // another act, which stays as it is
        if (fault == u"copy name") {
            name = QStringLiteral("Копия ПД-3 05.03.2012.cod").toUtf8();
            bystander = QStringLiteral("ПД-3 05.03.2012.cod").toUtf8();
        } else if (fault == u"plain name") {
            name = "a.cod";
        } else if (fault == u"not utf-8") {
            // The byte 0xff is not valid UTF-8, so this name cannot be decoded as text. The twin
            // holds U+FFFD in its place and is a different file with the same displayed text.
            const QByteArray bad = QStringLiteral("ПД-").toUtf8() + "\xff 05.03.2012.cod";
            const QByteArray twin = QStringLiteral("ПД-\uFFFD 05.03.2012.cod").toUtf8(); // how Qt names the other
            // The file list names files by their text, which both share: the
            // number entry can reach only the twin, the scan reads both.
            name = byNumber ? twin : bad;
            bystander = byNumber ? bad : twin;
        }
        // Three defects: the number entry marks the third, the scan finds all done.
        QByteArray bytes = actBytes(3, byNumber ? QList<int>{1, 2} : QList<int>{1, 2, 3});
        QString entry = QStringLiteral("3");
        if (fault == u"damaged") {
            // A hundred declared, two read: the second is the one to mark.
            bytes = declaring(actBytes(2, byNumber ? QList<int>{1} : QList<int>{1, 2}), 100);
            entry = QStringLiteral("2");
        } else if (fault == u"extra data") {
            // One declared, done by the scan or marked; two more follow, open.
            bytes = declaring(actBytes(3, byNumber ? QList<int>{} : QList<int>{1}), 1);
            entry = QStringLiteral("1");
        }
        const QByteArray actAt = acts + '/' + name;
        QVERIFY(kvtest::WriteBytes(actAt, bytes));
        const QByteArray other = actBytes(3);
        if (!bystander.isEmpty())
            QVERIFY(kvtest::WriteBytes(acts + '/' + bystander, other));
        // The document shares the act's name with the 4-byte «.cod» ending swapped for «.doc».
        const QByteArray docName = name.chopped(4) + ".doc";
        const QByteArray docAt = acts + '/' + docName;
        const QByteArray secret = home + "/private";
        const QByteArray elsewhere = home + "/elsewhere.cod";
        // The private file gets mode 0600. At the end of the test its content and its mode must
        // both be unchanged, whatever the archiving did.
        QVERIFY(kvtest::WriteBytes(secret, "secret", 0600));
        QVERIFY(kvtest::WriteBytes(elsewhere, "elsewhere"));
        if (fault == u"document links out")
            QCOMPARE(::symlink(secret.constData(), docAt.constData()), 0);
        else
            QVERIFY(kvtest::WriteBytes(docAt, "document", fault == u"private document" ? 0600 : 0644));
        // Either the archive path is a symbolic link back to the acts folder, or it is made as a
        // real folder with mode 0755.
        if (fault == u"archive links to acts")
            QCOMPARE(::symlink(acts.constData(), archive.constData()), 0);
        else
            QCOMPARE(::mkdir(archive.constData(), 0755), 0);
        const QByteArray archivedAt = archive + '/' + name;
        const QByteArray archivedDoc = archive + '/' + docName;
        // The archived name is made a symbolic link, either to the act itself or to a file outside
        // the acts folder, before the program tries to move the act there.
        if (fault == u"name links to act")
            QCOMPARE(::symlink(actAt.constData(), archivedAt.constData()), 0);
        else if (fault == u"name links out")
            QCOMPARE(::symlink(elsewhere.constData(), archivedAt.constData()), 0);
        if (fault == u"earlier act") {
            QVERIFY(kvtest::WriteBytes(archivedAt, "an earlier act"));
            QVERIFY(kvtest::WriteBytes(archivedDoc, "an earlier document"));
        }

        const FixedClock clock(QDate(2012, 3, 9));
        TAForm1 w(clock);
        kvtest::NoticeCatcher notices;
        w.DisprClick();
        // The number path opens the act by its decoded name and marks the entry. The scan path
        // reads every act in the folder at once.
        if (byNumber) {
            w.FileListBox1ListBoxDblClick(QFile::decodeName(actAt));
            w.form().setText(u"Edit155", entry);
            w.DaleeClick();
        } else {
            w.Anal_KMOClick();
        }

        // "отработан." only for an act that moved, under the act's own name.
        const QString actPath = QFile::decodeName(actAt);
        // Exactly one «отработан.» notice is expected when the act moves, and none otherwise.
        const QStringList done = notices.texts.filter(QStringLiteral("  отработан."));
        QCOMPARE(done, moves ? QStringList{QStringLiteral("АКТ ") + QFile::decodeName(name).chopped(4) +
                                           QStringLiteral("  отработан.")}
                             : QStringList{});
        if (!told.isEmpty()) {
            const QString refusal = notices.texts.filter(QStringLiteral("«%1» не перенесён").arg(actPath)).value(0);
            QVERIFY2(refusal.startsWith(QStringLiteral("Акт «%1» не перенесён в папку «Отработанные»").arg(actPath)) &&
                         refusal.contains(told),
                     qPrintable(notices.texts.join(u'\n')));
        }
        // A moved act leaves neither the act nor its document behind. The archived copy has three
        // defects, all done, and the document keeps its content and its file mode.
        if (moves) {
            QVERIFY(!kvtest::Present(actAt));
            QVERIFY(!kvtest::Present(docAt));
            const ActReadResult moved = DecodeAct(kvtest::ReadBytes(archivedAt));
            QVERIFY2(!moved.Fault, qPrintable(moved.message()));
            QCOMPARE(moved.Defects.size(), std::size_t(3));
            for (const DefectRecord &r : moved.Defects)
                QVERIFY(r.DoneDate != 0);
            QCOMPARE(kvtest::ReadBytes(archivedDoc), QByteArray("document"));
            QCOMPARE(kvtest::ModeOf(archivedDoc), fault == u"private document" ? 0600 : 0644);
            if (fault == u"earlier act") {
                const QByteArray kept = QStringLiteral(".заменён").toUtf8();
                QCOMPARE(kvtest::ReadBytes(archivedAt + kept), QByteArray("an earlier act"));
                QCOMPARE(kvtest::ReadBytes(archivedDoc + kept), QByteArray("an earlier document"));
                QVERIFY(notices.texts.contains(DescribeKeptInArchive(
                    {QFile::decodeName(archivedAt + kept), QFile::decodeName(archivedDoc + kept)})));
            }
        } else {
            // The act stays: marked and saved when marked, else as it was ...
            QVERIFY(kvtest::Present(actAt));
            // The number entry has already saved the marked defect with the clock's day, while the
            // scan has written nothing, so the file's bytes are the ones the test wrote.
            if (byNumber) {
                const ActReadResult kept = DecodeAct(kvtest::ReadBytes(actAt));
                QCOMPARE(kept.Defects.at(std::size_t(entry.toInt() - 1)).DoneDate, D("09.03.2012"));
            } else {
                QCOMPARE(kvtest::ReadBytes(actAt), bytes);
            }
            // ... with its document, and "Отработанные" holds neither.
            QVERIFY(kvtest::Present(docAt));
            // When the archive is a link to the acts folder, the archive paths name the acts
            // folder's own files, so their absence cannot be checked.
            if (fault != u"archive links to acts") {
                QVERIFY(!kvtest::Present(archivedDoc));
                // The two name-link faults create archivedAt in advance, so for them it is allowed
                // to exist.
                QVERIFY(fault == u"name links to act" || fault == u"name links out" || !kvtest::Present(archivedAt));
            }
            // The list still shows the act, plus the bystander act when there is one.
            QCOMPARE(shownFiles(w).size(), 1 + (bystander.isEmpty() ? 0 : 1));
        }
        if (byNumber && (fault == u"damaged" || fault == u"extra data")) {
            // Saved since, the act reads whole; what could not be read is
            // only in the copy kept beside it, so it is still not done:
            // neither opening it again nor a scan moves it.
            const QString copy = actPath + QStringLiteral(".повреждён");
            // The copy made beside the damaged act is named with «.повреждён» appended to the
            // act's path.
            QVERIFY(QFile::exists(copy));
            notices.texts.clear();
            // Opening the act again and then running a scan give two refusals, and each refusal
            // names the kept copy as the reason.
            w.FileListBox1ListBoxDblClick(actPath);
            w.Anal_KMOClick();
            QVERIFY(kvtest::Present(actAt));
            QVERIFY2(notices.texts.filter(QStringLiteral("  отработан.")).isEmpty(), qPrintable(notices.texts.join(u'\n')));
            const QStringList refusals = notices.texts.filter(QStringLiteral("«%1» не перенесён").arg(actPath));
            QCOMPARE(refusals.size(), 2);
            for (const QString &refusal : refusals)
                QVERIFY2(refusal.contains(copy), qPrintable(refusal));
        }
        // Neither the private file nor the outside file may be touched, and the bystander act must
        // keep its bytes in every row.
        QCOMPARE(kvtest::ReadBytes(secret), QByteArray("secret"));
        QCOMPARE(kvtest::ModeOf(secret), 0600);
        QCOMPARE(kvtest::ReadBytes(elsewhere), QByteArray("elsewhere"));
        if (!bystander.isEmpty())
            QCOMPARE(kvtest::ReadBytes(acts + '/' + bystander), other);
    }

    void dueTodayByDoubleClick_data()
    {
        // The act was inspected on 05.03.2012. The double click is expected to set a due date of
        // today on the inspection day and four days later, but not five days later.
        QTest::addColumn<QDate>("today");
        QTest::addColumn<bool>("changes");
        QTest::newRow("inspection day") << QDate(2012, 3, 5) << true;
        QTest::newRow("four days later") << QDate(2012, 3, 9) << true;
        QTest::newRow("five days later") << QDate(2012, 3, 10) << false;
    }

    void dueTodayByDoubleClick()
    {
        QFETCH(QDate, today);
        QFETCH(bool, changes);
        writeAct(QStringLiteral("ПД-3 05.03.2012.cod"), 3);
        const FixedClock clock(today);
        TAForm1 w(clock);
        w.DisprClick();
        w.FileListBox1ListBoxDblClick(ActsDir() + QStringLiteral("/ПД-3 05.03.2012.cod"));
        w.Pred_SmotrClick();
        // Row 1 is the second defect; its due date starts at 10.03.2012.
        w.list().selectRow(1);
        w.list().ListView1DblClick();
        // When the click applies, the due date becomes the clock's day; when it does not, the date
        // stays at 10.03.2012 and the session is not marked as modified.
        QCOMPARE(w.session().Defects[1].DueDate, changes ? DayFromDate(today) : D("10.03.2012"));
        QCOMPARE(w.session().State.Modified, changes);
        const QString shown = kvtest::ListModel(w)->index(1, 3).data().toString();
        // A defect due on its own inspection day is shown as «немедленно» in column 3.
        if (today == QDate(2012, 3, 5))
            QCOMPARE(shown, QStringLiteral("немедленно"));
    }

    // Switching modes drops the list: unsaved work is asked about first.
    void questionBeforeTheModeSwitch_data()
    {
        QTest::addColumn<SaveAnswer>("answer");
        QTest::addColumn<bool>("switched");
        QTest::addColumn<bool>("saved");
        QTest::newRow("Отмена") << SaveAnswer::Cancel << false << false;
        QTest::newRow("Нет") << SaveAnswer::Drop << true << false;
        QTest::newRow("Да") << SaveAnswer::Save << true << true;
    }

    void questionBeforeTheModeSwitch()
    {
        QFETCH(SaveAnswer, answer);
        QFETCH(bool, switched);
        QFETCH(bool, saved);
        // A dispatcher's completion dates, not yet on disk.
        const QString act = writeAct(QStringLiteral("ПД-3 05.03.2012.cod"), 3);
        const FixedClock clock(QDate(2012, 3, 7));
        RuleDrive w(clock.today());
        w.DisprClick();
        w.FileListBox1ListBoxDblClick(act);
        // Marking defect 1 leaves an unsaved change, which makes the next mode switch ask its
        // question.
        w.form.setText(u"Edit155", QStringLiteral("1"));
        w.DaleeClick();
        // The queued answer is given to the first askSaveFirst question, which the form records in
        // questions.
        w.form.saveFirstAnswers = {answer};
        w.DisprClick();
        // The question must be asked exactly once.
        QCOMPARE(w.form.questions, QStringList{QStringLiteral("askSaveFirst")});
        QCOMPARE(w.session.State.ProgramMode, switched ? ActMode : DispatcherMode);
        QCOMPARE(w.session.Defects.size(), std::size_t(switched ? 0 : 3));
        // The act on disk has the completion date only after «Да»; «Нет» drops the change and
        // «Отмена» keeps it only in memory.
        QCOMPARE(ReadActFile(act).Defects[0].DoneDate, saved ? D("07.03.2012") : 0.0);
    }

    // "Анализ актов" and a report from it: worked-out acts are archived each on
    // its own, the merged list can never be saved, the report opens untitled.
    void analysisCommands()
    {
        // Only ПД-2 has every defect done, so it alone is archived. The merged list then holds the
        // 2 defects of ПД-1 and the 1 of ПД-3, which makes 3.
        writeAct(QStringLiteral("ПД-1 01.03.2012.cod"), 2, {1});    // one open defect
        writeAct(QStringLiteral("ПД-2 02.03.2012.cod"), 2, {1, 2}); // worked out, after an open act
        writeAct(QStringLiteral("ПД-3 03.03.2012.cod"), 1);
        const FixedClock clock(QDate(2012, 3, 12));
        TAForm1 w(clock);
        kvtest::NoticeCatcher notices;
        w.DisprClick();
        w.Anal_KMOClick();
        QCOMPARE(notices.texts, QStringList{QStringLiteral("АКТ ПД-2 02.03.2012  отработан.")});
        QVERIFY(QFile::exists(archiveDir() + QStringLiteral("/ПД-2 02.03.2012.cod")));
        // The current path is set to MergedListMarker instead of a file path, and this is what
        // keeps the merged list from being saved.
        QCOMPARE(w.session().State.CurrentActPath, MergedListMarker);
        QCOMPARE(w.session().Defects.size(), std::size_t(3));
        QCOMPARE(label(w, u"Label157"), QStringLiteral("Анализ актов"));
        QCOMPARE(label(w, u"Label150"), QStringLiteral("Количество неисправностей: 3"));
        // Two defects are overdue on 12.03.2012: the open second defect of ПД-1 and the single
        // defect of ПД-3. The done first defect of ПД-1 is not counted.
        QCOMPARE(label(w, u"Label155"), QStringLiteral("С истёкшим сроком: 2"));
        // The number entry is disabled for the merged list, because the list belongs to no single
        // act.
        QVERIFY(!w.form().enabled(u"Edit155"));
        QCOMPARE(w.form().text(u"DateEdit1"), QStringLiteral("12.03.2012"));

        // Nothing saves the merged list.
        const QStringList before = QDir(ActsDir()).entryList(QDir::Files);
        w.Soh_menClick();
        w.New_MenClick();
        QCOMPARE(QDir(ActsDir()).entryList(QDir::Files), before);

        // The overdue report through a stand-in word processor.
        QTemporaryDir programs;
        QFile soffice(programs.filePath(QStringLiteral("soffice")));
        QVERIFY(soffice.open(QIODevice::WriteOnly));
        // The script named soffice writes each argument it gets, one per line, into the file args.
        soffice.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + programs.filePath(QStringLiteral("args")).toUtf8() + "'\n");
        soffice.close();
        // Only the owner can run the script, which is enough for the program to start it.
        QVERIFY(soffice.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The office is looked up in the temporary folder, so the script above is what the report
        // is handed to.
        DeadlineReportClick(w.form(), w.session(), w.progress(), clock.today(), DeadlineReportMode::Overdue,
                            word::Office({programs.path()}));
        // The script runs as a separate process, so the check waits until its file appears.
        QTRY_VERIFY(QFile::exists(programs.filePath(QStringLiteral("args"))));
        QFile args(programs.filePath(QStringLiteral("args")));
        QVERIFY(args.open(QIODevice::ReadOnly));
        QVERIFY2(args.readAll().contains("-n"), "the report opens as a new, untitled document");
        // Making the report does not replace the merged list's marker path.
        QCOMPARE(w.session().State.CurrentActPath, MergedListMarker);
    }

    // A defect entered again at a place where it was found before is marked
    // in the act's preview, with the act and its date; others are not.
    void repeatsMarkedInThePreview()
    {
        // The act is moved into the archive, so it serves as an earlier act to look up repeats in.
        const QString stored = writeAct(QStringLiteral("ПД-3 05.03.2012.cod"), 2);
        QVERIFY(QDir().mkpath(archiveDir()));
        QVERIFY(QFile::rename(stored, archiveDir() + QStringLiteral("/ПД-3 05.03.2012.cod")));
        const FixedClock clock(QDate(2012, 4, 2));
        TAForm1 w(clock);
        DefectList entered = ReadActFile(archiveDir() + QStringLiteral("/ПД-3 05.03.2012.cod")).Defects;
        // The second defect is given a place that no stored act holds, so only the first defect
        // matches the archived act.
        entered[1].Place = QStringLiteral("Стр.99"); // found nowhere before
        for (DefectRecord &r : entered)
            r.DoneDate = 0;
        // The defects are put straight into the session without opening a file, so the preview
        // checks them against the archive only.
        w.session().Defects = entered;
        w.Pred_SmotrClick();
        // A repeated defect gets a tooltip in column 2 naming the act and its date, and a
        // background in column 0; a defect that is not repeated gets neither.
        const QString tip = kvtest::ListModel(w)->index(0, 2).data(Qt::ToolTipRole).toString();
        QVERIFY2(tip.contains(QStringLiteral("«ПД-3 05.03.2012» от 05.03.2012")), qPrintable(tip));
        QVERIFY(kvtest::ListModel(w)->index(0, 0).data(Qt::BackgroundRole).isValid());
        QVERIFY(kvtest::ListModel(w)->index(1, 2).data(Qt::ToolTipRole).toString().isEmpty());
        QVERIFY(!kvtest::ListModel(w)->index(1, 0).data(Qt::BackgroundRole).isValid());
    }

    void looks()
    {
        // Look 26 is the default one, and no two looks may share a name.
        QCOMPARE(LookName(26), QStringLiteral("Стандартный (Fusion)"));
        QSet<QString> names;
        for (int i = 0; i < LookCount; ++i)
            names.insert(LookName(i));
        QCOMPARE(names.size(), LookCount);
        QVERIFY(!ApplyLook(27)); // unknown: the default look

        TAForm1 w;
        // A fresh window with no stored look starts at index 26.
        QCOMPARE(w.session().State.SkinIndex, 26);
        // The dialog lists the looks with the current one selected; choose the dark one.
        QString title;
        int selected = -1;
        // Vib_SkinClick blocks while its modal dialog runs, so the timer acts on the dialog from
        // inside that dialog's event loop. The captured locals outlive the call.
        QTimer::singleShot(50, this, [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            title = dialog->windowTitle();
            auto *list = dialog->findChild<QListWidget *>(QStringLiteral("SkinList"));
            QCOMPARE(list->count(), LookCount);
            selected = list->currentRow();
            // Row 1 is expected to be the dark look, which the palette check below confirms by a
            // window lightness under 80.
            list->setCurrentRow(1);
            dialog->accept();
        });
        w.Vib_SkinClick();
        QCOMPARE(title, QStringLiteral("Выбор Скина"));
        QCOMPARE(selected, 26);
        QCOMPARE(w.session().State.SkinIndex, 1);
        QVERIFY(QApplication::palette().color(QPalette::Window).lightness() < 80);
        // The chosen look is written to the settings file.
        QCOMPARE(ReadSettingsFile(SettingsPath()).Values.Skin, std::optional<std::int32_t>(1));
        // Going back to the default palette keeps the dark look from affecting later tests.
        ApplyLook(DefaultLook);
    }

    void guideOpensInTheBrowser()
    {
        QVERIFY(!GuidePage().isEmpty());
        UrlCatcher catcher;
        // While this handler is registered, file URLs go to the catcher and no browser is started;
        // it is removed again right after the click.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        TAForm1 w;
        qobject_cast<QToolButton *>(w.control(u"ButtonLabel2"))->click();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(catcher.urls.size(), 1);
        // The opened URL must be a local guide/index.html whose text contains the section on the
        // dispatcher mode.
        QVERIFY(catcher.urls[0].toLocalFile().endsWith(QStringLiteral("guide/index.html")));
        QFile page(catcher.urls[0].toLocalFile());
        QVERIFY(page.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(page.readAll()).contains(QStringLiteral("Режим «Диспетчер»")));
    }
};

KV_TEST_MAIN(TestDispatcher, QApplication)
#include "tst_dispatcher.moc"
