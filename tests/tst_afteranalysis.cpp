// The analysis commands' part on the form without widgets: the panel's counts,
// the header after a scan, and a merged list that no command saves.
#include "testenv.h"
#include "files.h"

#include "analysis/scan.h"
#include "dispatch/afteranalysis.h"
#include "model/actfile.h"
#include "model/storage.h"
#include "formrules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

using namespace kv;
using kvtest::ActsDir;
using kvtest::ReadAll;
using kvtest::RuleDrive;

// Each slot builds its own RuleDrive, so the form and session that one test changes never reach
// the next.
class TestAfterAnalysis : public QObject {
    Q_OBJECT
private slots:
    void panelShowsTheMergedCounts()
    {
        RuleDrive w;
        ActStatistics s;
        // A total above 65,535 is shown as it stands, with no wrap of the count.
        s.Total = 70000;
        s.InTime = 3;
        s.Late = 2;
        s.Open = 69995;
        s.Overdue = 7;
        ShowAnalysisStatistics(w.form, s);
        // "Выполненных: 5" is not a field of s: it is InTime plus Late, 3 + 2.
        const QStringList expected{QStringLiteral("Количество неисправностей: 70000"),
                                   QStringLiteral("Выполненных в срок: 3"), QStringLiteral("Выполненных не в срок: 2"),
                                   QStringLiteral("Выполненных: 5"), QStringLiteral("Не выполненных: 69995"),
                                   QStringLiteral("С истёкшим сроком: 7"), QStringLiteral("Анализ актов")};
        // Label156 is skipped, and the labels pair with the expected lines by position, so
        // Label157 gets the caption "Анализ актов".
        const char16_t *labels[] = {u"Label150", u"Label151", u"Label152", u"Label153",
                                    u"Label154", u"Label155", u"Label157"};
        for (int i = 0; i < 7; ++i)
            QCOMPARE(w.form.caption(labels[i]), expected[i]);
    }

    void headerIsResetAfterAScan()
    {
        RuleDrive w;
        Form &f = w.form;
        const char16_t *fields[] = {u"ComboBoxNO", u"ComboBox2", u"Edit6", u"Edit4", u"Edit5",
                                    u"ComboBox7",  u"Edit7",     u"ComboBox8", u"Edit8"};
        // Every header field gets the same text, so any field the reset leaves alone still shows
        // "Лида".
        for (const char16_t *name : fields)
            f.setText(name, QStringLiteral("Лида"));
        f.setText(u"DateEdit1", QStringLiteral("05.03.2012"));
        f.setEnabled(u"Edit155", true);
        f.setEnabled(u"Label156", true);
        // The stations the last act's section listed.
        f.addItem(u"ComboBox2", QStringLiteral("Лида"));
        f.addItem(u"ComboBox2", QStringLiteral("Лужки"));
        QCOMPARE(f.itemCount(u"ComboBox2"), 2);
        // Today's date is passed in, so the date field can be checked as "20.03.2012"; the station
        // list and the two enabled controls are reset too.
        ResetAfterAnalysis(f, QDate(2012, 3, 20));
        for (const char16_t *name : fields)
            QCOMPARE(f.text(name), QString());
        QCOMPARE(f.text(u"DateEdit1"), QStringLiteral("20.03.2012"));
        QVERIFY(!f.enabled(u"Edit155"));
        QVERIFY(!f.enabled(u"Label156"));
        QCOMPARE(f.itemCount(u"ComboBox2"), 0);
    }

    // The merged list on the form: saving, starting a new act and the
    // dispatcher's file list write nothing of it.
    void mergedListIsNeverSaved()
    {
        QVERIFY(QDir().mkpath(ActsDir()));
        const QString act = ActsDir() + QStringLiteral("/ПД-3 05.03.2012.cod");
        DefectRecord r;
        r.Place = QStringLiteral("Путь 1");
        r.Kind = 5;
        r.Station = QStringLiteral("Лида");
        r.Section = QStringLiteral("3");
        ActHeader h;
        h.Texts[HeaderField::Date] = QStringLiteral("05.03.2012");
        h.Texts[HeaderField::Section] = QStringLiteral("3");
        // The act holds two equal records, so the merged list below has a known size of 2.
        QVERIFY(WriteActFile(act, h, {r, r}).ok());
        // The act's bytes before the commands are compared with its bytes after them, to show
        // nothing was written over it.
        const QByteArray before = ReadAll(act);

        RuleDrive w;
        // As the last act read would have left the header.
        w.form.setText(u"DateEdit1", QStringLiteral("06.03.2012"));
        w.form.setText(u"ComboBoxNO", QStringLiteral("4"));
        TakeMergedList(w.session, ScanActsTree(ActsDir()));
        QCOMPARE(w.session.Defects.size(), std::size_t(2));
        // The session is marked modified so that the save and new commands find a change to act
        // on.
        w.session.State.Modified = true;
        w.Soh_menClick();
        w.New_MenClick();
        // Only the one act stays in the folder: no new file was written next to it.
        QCOMPARE(QDir(ActsDir()).entryList(QDir::Files), QStringList{QStringLiteral("ПД-3 05.03.2012.cod")});
        QCOMPARE(ReadAll(act), before);
        // No settings file appears either.
        QVERIFY(!QFile::exists(SettingsPath()));
    }
};

KV_TEST_MAIN(TestAfterAnalysis, QCoreApplication)
#include "tst_afteranalysis.moc"
