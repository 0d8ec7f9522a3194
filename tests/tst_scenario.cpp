// karvelon-test: gui
// An inspector's day in the real window: a station with several switches, a
// stretch with kilometres and pickets, the preview, a wrong line deleted, the
// act saved and opened again, everything as typed and clicked.
#include "app/Osnovn_Unit.h"
#include "app/listpanel.h"
#include "model/actfile.h"
#include "entry/filecommands.h"
#include "noticecatcher.h"
#include "testenv.h"
#include "files.h"

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableView>
#include <QtTest>

using namespace kv;

class TestScenario : public QObject {
    Q_OBJECT
private slots:
    void stationAndStretch()
    {
        TAForm1 w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        kvtest::NoticeCatcher notices;
        Form &f = w.form();
        Session &s = w.session();
        auto type = [&](QStringView name, const QString &text) {
            QWidget *c = w.control(name);
            QLineEdit *edit = qobject_cast<QLineEdit *>(c);
            if (!edit)
                edit = c->findChild<QLineEdit *>();
            edit->setFocus();
            edit->selectAll();
            // Key by key, as typed (Cyrillic included, which keyClicks cannot send).
            for (QChar ch : text)
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        };
        auto tick = [&](QStringView name) { QTest::mouseClick(w.control(name), Qt::LeftButton, {}, QPoint(6, 8)); };
        auto press = [&] { QTest::keyClick(w.control(u"Edit1"), Qt::Key_Return); };

        // Header, as typed; the names get their capital letter on the first press.
        f.setText(u"DateEdit1", QStringLiteral("16.03.2012")); // a Friday
        type(u"ComboBoxNO", QStringLiteral("3"));
        type(u"ComboBox2", QStringLiteral("лида"));
        type(u"Edit6", QStringLiteral("петров"));
        type(u"Edit4", QStringLiteral("сидоров"));
        type(u"Edit5", QStringLiteral("ПЧ"));

        // Switch 1: frog worn, bolt missing.
        type(u"Edit1", QStringLiteral("Стр.1"));
        tick(u"CheckBox131");
        tick(u"CheckBox145");
        press();
        QCOMPARE(s.Defects.size(), std::size_t(2));
        QCOMPARE(f.text(u"ComboBox2"), QStringLiteral("Лида"));
        QCOMPARE(f.text(u"Edit6"), QStringLiteral("Петров"));
        QVERIFY(!f.ticked(u"CheckBox131"));

        // Switch 3: gauge reading and a remembered extra defect.
        type(u"Edit1", QStringLiteral("Стр.3"));
        type(u"Edit231", QStringLiteral("1528"));
        type(u"ComboBox_Dop", QStringLiteral("очистить стрелку от мусора"));
        f.setText(u"ComboBox_DD", QStringLiteral("1 день"));
        press();
        QCOMPARE(s.Defects.size(), std::size_t(4));
        QCOMPARE(s.ExtraDefects.back().Text, QStringLiteral("Очистить стрелку от мусора."));
        // Due on Monday (Friday + 1 day is a Saturday), remembered as the "1 день" chosen.
        QCOMPARE(FormatDate(s.Defects.back().DueDate), QStringLiteral("19.03.2012"));
        QCOMPARE(s.ExtraDefects.back().Days, std::int16_t(1));

        // Switch 5, with a wrong tick that will be deleted.
        type(u"Edit1", QStringLiteral("Стр.5"));
        tick(u"CheckBox128");
        press();

        // The stretch: track 2, km 125 pickets 4-5; the place leaves the switch checklist.
        type(u"ComboBox2", QStringLiteral("лида - гродно"));
        // Digits over a selected «Стр.» keep it: the switch's place is cleared first.
        if (auto *place = qobject_cast<QLineEdit *>(w.control(u"Edit1"))) {
            place->setFocus();
            place->selectAll();
            QTest::keyClick(place, Qt::Key_Delete);
        }
        type(u"Edit1", QStringLiteral("2"));
        f.setSpinValue(u"SpinEdit1", 125);
        type(u"ComboBox4", QStringLiteral("4"));
        type(u"ComboBox41", QStringLiteral("5"));
        QTRY_VERIFY_WITH_TIMEOUT(f.visible(u"GroupBox_Put"), 700);
        tick(u"CheckBox172");
        type(u"Edit12", QStringLiteral("20"));
        press();
        QCOMPARE(s.Defects.size(), std::size_t(7));
        const DefectRecord &track = s.Defects.back();
        QCOMPARE(track.Place, QStringLiteral("2 путь (125 км 4-5 пк)"));
        QCOMPARE(track.Station, QStringLiteral("Лида - Гродно"));
        QCOMPARE(track.Kind, std::uint8_t(107));
        QVERIFY(notices.texts.isEmpty());

        // Preview, delete the wrong line (switch 5), back.
        QTest::keyClick(w.control(u"Edit1"), Qt::Key_L, Qt::ControlModifier);
        QVERIFY(f.visible(u"Panel1"));
        int wrong = -1;
        for (int i = 0; i < int(s.Defects.size()); ++i)
            if (s.Defects[std::size_t(i)].Place == u"Стр.5")
                wrong = i;
        QVERIFY(wrong >= 0);
        w.list().selectRow(wrong);
        w.list().UDal_L1Click();
        QCOMPARE(s.Defects.size(), std::size_t(6));
        const QString shot = qEnvironmentVariable("KV_GRAB_TO");
        if (!shot.isEmpty())
            w.grab().save(shot);
        w.ExittClick();
        QVERIFY(!f.visible(u"Panel1"));

        // Save, then open it again: the same records come back.
        w.Soh_menClick();
        const QString path = kvtest::ActsDir() + QStringLiteral("/ПД-3 16.03.2012.cod");
        const ActReadResult r = ReadActFile(path);
        QVERIFY(!r.Fault);
        QCOMPARE(r.Defects, s.Defects);
        QCOMPARE(r.Header.Texts[HeaderField::ChairName], QStringLiteral("Сидоров"));
        QVERIFY(notices.texts.isEmpty());
        kvtest::CleanHome();
    }
};

KV_TEST_MAIN(TestScenario, QApplication)
#include "tst_scenario.moc"
