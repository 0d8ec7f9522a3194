// karvelon-test: gui
// What the inspector types and presses in the real window: Enter in an open
// drop-down list, typing into drop-downs whose texts are compared exactly,
// fields that refuse what their record cannot hold, the place as typed, a
// press that records nothing, and where the cursor starts and goes with Tab.
#include "windowparts.h"
#include "app/Osnovn_Unit.h"
#include "app/entrykeys.h"
#include "app/statusbar.h"
#include "app/defectmodel.h"
#include "app/widgets.h"
#include "model/clock.h"
#include "noticecatcher.h"
#include "testenv.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QtTest>

using namespace kv;

namespace {

const QDate kToday(2012, 3, 5);

void header(Form &f)
{
    f.setText(u"DateEdit1", QStringLiteral("05.03.2012"));
    f.setText(u"ComboBoxNO", QStringLiteral("3"));
    f.setText(u"ComboBox2", QStringLiteral("Лида"));
    f.setText(u"Edit6", QStringLiteral("Петров"));
}

// The line edit the user types into: the edit itself or the drop-down's.
QLineEdit *editOf(TAForm1 &w, QStringView name)
{
    QWidget *c = w.control(name);
    if (auto *e = qobject_cast<QLineEdit *>(c))
        return e;
    return c->findChild<QLineEdit *>();
}

// Key by key, as typed (Cyrillic too, which keyClicks cannot send), after
// the field's text is selected so that the typing replaces it.
void type(TAForm1 &w, QStringView name, const QString &text)
{
    QLineEdit *edit = editOf(w, name);
    edit->setFocus();
    edit->selectAll();
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

QString statusText(TAForm1 &w) { return qobject_cast<QLabel *>(w.control(u"StatusPanel1"))->text(); }

// The control that holds the focus (a drop-down's own line edit counts as the drop-down).
QString focusedControl(TAForm1 &w)
{
    QWidget *focus = QApplication::focusWidget();
    for (QWidget *c = focus; c; c = c->parentWidget())
        if (!c->objectName().isEmpty() && w.control(c->objectName()) == c)
            return c->objectName();
    return focus ? focus->objectName() : QString();
}

} // namespace

class TestTyping : public QObject {
    Q_OBJECT
private slots:
    // Enter with a drop-down list open picks the item and no more; with the
    // list closed it is "Далее" as before.
    void enterInAnOpenList_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("item");
        QTest::newRow("responsible") << QStringLiteral("ComboBox17") << QStringLiteral("ПЧУ");
        QTest::newRow("first picket") << QStringLiteral("ComboBox4") << QStringLiteral("7");
        QTest::newRow("deadline") << QStringLiteral("ComboBox_DD") << QStringLiteral("2 недели");
        QTest::newRow("rod") << QStringLiteral("ComboBox141") << QStringLiteral("2");
    }
    void enterInAnOpenList()
    {
        QFETCH(QString, box);
        QFETCH(QString, item);
        FixedClock clock(kToday);
        TAForm1 w(clock);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        kvtest::NoticeCatcher notices;
        Form &f = w.form();
        header(f);
        f.setText(u"Edit1", QStringLiteral("Стр.4"));
        f.setTicked(u"CheckBox131", true);

        auto *combo = qobject_cast<ComboBox *>(w.control(box));
        QVERIFY(combo);
        combo->setFocus();
        combo->showPopup();
        QTRY_VERIFY(combo->view()->isVisible());
        QAbstractItemView *list = combo->view();
        list->setCurrentIndex(combo->model()->index(combo->findText(item), 0));
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY(!combo->view()->isVisible());
        QCOMPARE(f.text(box), item);
        QVERIFY(w.session().Defects.empty()); // the place is not committed half-filled
        QVERIFY(f.ticked(u"CheckBox131"));

        // The list closed, Enter is "Далее".
        QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
        QVERIFY(!w.session().Defects.empty());
        QCOMPARE(notices.texts, QStringList());
    }

    // What is typed is what is kept: no item that merely starts with it replaces it.
    void typedTextIsKept_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::newRow("ПД, not ПДБ") << QStringLiteral("ComboBox17") << QStringLiteral("ПД");
        QTest::newRow("ПЧ, not ПЧУ") << QStringLiteral("ComboBox17") << QStringLiteral("ПЧ");
        QTest::newRow("free responsible") << QStringLiteral("ComboBox17") << QStringLiteral("ПЧУ-2");
        QTest::newRow("picket 1, not 10") << QStringLiteral("ComboBox4") << QStringLiteral("1");
        QTest::newRow("deadline prefix") << QStringLiteral("ComboBox_DD") << QStringLiteral("1 ");
        QTest::newRow("known member prefix") << QStringLiteral("ComboBox7") << QStringLiteral("Иван");
        QTest::newRow("known station prefix") << QStringLiteral("ComboBox2") << QStringLiteral("Лид");
    }
    void typedTextIsKept()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        TAForm1 w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        Form &f = w.form();
        f.addItem(u"ComboBox7", QStringLiteral("Иванов"));
        f.addItem(u"ComboBox2", QStringLiteral("Лида"));
        type(w, box, typed);
        QCOMPARE(f.text(box), typed);
    }

    // The responsible typed is the responsible stored.
    void typedResponsibleIsStored_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ПД") << QStringLiteral("ПД") << 1 << QStringLiteral("ПД-3");
        QTest::newRow("ПЧ") << QStringLiteral("ПЧ") << 4 << QStringLiteral("ПЧ");
        QTest::newRow("free name") << QStringLiteral("мастер Кравец") << 5 << QStringLiteral("мастер Кравец");
    }
    void typedResponsibleIsStored()
    {
        QFETCH(QString, typed);
        QFETCH(int, index);
        QFETCH(QString, shown);
        TAForm1 w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        Form &f = w.form();
        header(f);
        type(w, u"Edit1", QStringLiteral("2"));
        f.setTicked(u"CheckBox172", true);
        type(w, u"ComboBox17", typed);
        QTest::keyClick(editOf(w, u"ComboBox17"), Qt::Key_Return);
        QCOMPARE(w.session().Defects.size(), std::size_t(1));
        QCOMPARE(int(w.session().Defects[0].ResponsibleIndex), index);
        QCOMPARE(w.session().Defects[0].Place, QStringLiteral("2 путь"));
        w.Pred_SmotrClick();
        QCOMPARE(kvtest::ListModel(w)->data(kvtest::ListModel(w)->index(0, 4), Qt::DisplayRole).toString(), shown);
    }

    // Fields take, as they are typed, only what their record can hold; a
    // refused keystroke is said in the status bar, never in a box.
    void typingIsBounded_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("message");
        const QString digits = QStringLiteral("Поле «%1» принимает только цифры.");
        QTest::newRow("tie plates in words") << QStringLiteral("Edit311") << QStringLiteral("три")
                                             << QStringLiteral("1") << digits.arg(QStringLiteral("Число сломанных подкладок"));
        QTest::newRow("tie plates") << QStringLiteral("Edit311") << QStringLiteral("12") << QStringLiteral("12")
                                    << QString();
        QTest::newRow("sleepers") << QStringLiteral("ComboBox341") << QStringLiteral("6a") << QStringLiteral("6")
                                  << digits.arg(QStringLiteral("Число шпал в кусте"));
        QTest::newRow("picket") << QStringLiteral("ComboBox4") << QStringLiteral("4-5") << QStringLiteral("45")
                                << digits.arg(QStringLiteral("Пикет"));
        QTest::newRow("last picket") << QStringLiteral("ComboBox41") << QStringLiteral("пять") << QString()
                                     << digits.arg(QStringLiteral("Последний пикет"));
        QTest::newRow("section slash") << QStringLiteral("ComboBoxNO") << QStringLiteral("3/") << QStringLiteral("3")
                                       << QStringLiteral("Поле «Номер околотка» содержит знак «/», поэтому акт нельзя "
                                                         "сохранить в файл.");
        QTest::newRow("section dots") << QStringLiteral("ComboBoxNO") << QStringLiteral("..") << QStringLiteral(".")
                                      << QStringLiteral("Поле «Номер околотка» содержит «..», поэтому акт нельзя "
                                                        "сохранить в файл.");
        QTest::newRow("section too long") << QStringLiteral("ComboBoxNO") << QStringLiteral("310220123")
                                          << QStringLiteral("31")
                                          << QStringLiteral("Поле «Номер околотка» вмещает не более 2 знаков.");
        QTest::newRow("member title") << QStringLiteral("Edit7") << QStringLiteral("ПЧ-12 дист.") << QStringLiteral("ПЧ-12 дист")
                                      << QStringLiteral("Поле «Должность члена комиссии» вмещает не более 10 знаков.");
        QTest::newRow("track master") << QStringLiteral("Edit6") << QString(101, u'ж') << QString(100, u'ж')
                                      << QStringLiteral("Поле «ФИО ПД» вмещает не более 100 знаков.");
        QTest::newRow("free text") << QStringLiteral("ComboBox_Dop") << QStringLiteral("подбить 3 шпалы")
                                   << QStringLiteral("подбить 3 шпалы") << QString();
    }
    void typingIsBounded()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(QString, message);
        FixedClock clock(kToday);
        TAForm1 w(clock);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        kvtest::NoticeCatcher notices;
        Form &f = w.form();
        f.setTicked(u"CheckBox311", true); // the tie-plate count opens with its box
        type(w, field, typed);
        QCOMPARE(f.text(field), kept);
        if (message.isEmpty())
            QVERIFY(statusText(w).startsWith(QStringLiteral("Неисправностей")));
        else
            QCOMPARE(statusText(w), message);
        // The message is shown whole.
        auto *panel = qobject_cast<QLabel *>(w.control(u"StatusPanel1"));
        QVERIFY2(panel->width() >= panel->sizeHint().width(), qPrintable(panel->text()));
        QCOMPARE(notices.texts, QStringList());
        // Texts the program sets (from files and settings) are not refused.
        f.setText(field, QStringLiteral("x/.."));
        QCOMPARE(f.text(field), QStringLiteral("x/.."));
    }

    // The kilometre is a number box: letters never get in.
    void kilometreTakesDigits()
    {
        TAForm1 w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        type(w, u"SpinEdit1", QStringLiteral("1к2м5"));
        QCOMPARE(w.form().spinValue(u"SpinEdit1"), 125);
    }

    // The place is trimmed; a place of blanks is no place.
    void placeAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("place");
        QTest::newRow("trailing blank") << QStringLiteral("2 ") << QStringLiteral("2 путь");
        QTest::newRow("blanks around") << QStringLiteral("  3  ") << QStringLiteral("3 путь");
        QTest::newRow("free place") << QStringLiteral("мост ") << QStringLiteral("Мост");
        QTest::newRow("only blanks") << QStringLiteral("   ") << QString();
    }
    void placeAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QString, place);
        TAForm1 w;
        w.show();
        kvtest::NoticeCatcher notices;
        Form &f = w.form();
        header(f);
        type(w, u"Edit1", typed);
        w.Timer1Timer();
        f.setTicked(u"CheckBox172", true);
        w.DaleeClick();
        if (place.isEmpty()) {
            QCOMPARE(notices.texts, QStringList{QStringLiteral("Отсутствует место недостатков.")});
            QVERIFY(w.session().Defects.empty());
            return;
        }
        QCOMPARE(w.session().Defects.size(), std::size_t(1));
        QCOMPARE(w.session().Defects[0].Place, place);
    }

    // A press with a place but nothing ticked says that nothing was recorded,
    // and the message outlives the clock's next ticks for a few seconds.
    void nothingRecordedIsSaid()
    {
        FixedClock clock(QDateTime(kToday, QTime(10, 0, 0)));
        TAForm1 w(clock);
        w.show();
        kvtest::NoticeCatcher notices;
        Form &f = w.form();
        header(f);
        f.setText(u"Edit1", QStringLiteral("Стр.9"));
        w.DaleeClick();
        QVERIFY(w.session().Defects.empty());
        QCOMPARE(notices.texts, QStringList()); // no box
        const QString said = QStringLiteral("Недостатки не записаны: для места «Стр.9» ничего не отмечено.");
        QCOMPARE(statusText(w), said);
        clock.set(QDateTime(kToday, QTime(10, 0, 4)));
        w.Timer1Timer();
        QCOMPARE(statusText(w), said);
        clock.set(QDateTime(kToday, QTime(10, 0, StatusBar::HoldSeconds)));
        w.Timer1Timer();
        QCOMPARE(statusText(w), QStringLiteral("Неисправностей: 0"));

        // A place that records something shows the new count at once.
        f.setText(u"Edit1", QStringLiteral("Стр.9"));
        w.DaleeClick();
        f.setText(u"Edit1", QStringLiteral("Стр.9"));
        f.setTicked(u"CheckBox131", true);
        w.DaleeClick();
        QCOMPARE(statusText(w), QStringLiteral("Неисправностей: 1"));
    }

    // The cursor starts in the place, and Tab goes along the place row to the checklist.
    void focusStartsInThePlace()
    {
        TAForm1 w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QCOMPARE(focusedControl(w), QStringLiteral("Edit1"));
        QStringList visited;
        for (int i = 0; i < 110; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << focusedControl(w);
        }
        // The place row as it reads, then the switch checklist (the one shown)
        // in the order the arrows walk it, group by group ...
        QCOMPARE(visited.mid(0, 4), (QStringList{QStringLiteral("SpinEdit1"), QStringLiteral("ComboBox4"),
                                                 QStringLiteral("ComboBox41"), QStringLiteral("ComboBox17")}));
        QStringList arrows;
        EntryKeys *keys = w.findChild<EntryKeys *>();
        for (QWidget *group : keys->groups())
            for (QWidget *stop : keys->stops(group))
                arrows << stop->objectName();
        QVERIFY(arrows.size() > 60);
        QCOMPARE(visited.mid(4, arrows.size()), arrows);
        // ... the extra defect, the buttons, the header once per act, and round to the place.
        const QStringList tail{QStringLiteral("ComboBox_Dop"), QStringLiteral("ComboBox_DD"), QStringLiteral("Na_Print"),
                               QStringLiteral("V_Word"),       QStringLiteral("Dalee"),       QStringLiteral("Dispr"),
                               QStringLiteral("Exitt"),        QStringLiteral("DateEdit1"),   QStringLiteral("ComboBoxNO"),
                               QStringLiteral("ComboBox2"),    QStringLiteral("Edit6"),       QStringLiteral("Edit4"),
                               QStringLiteral("Edit5"),        QStringLiteral("ComboBox7"),   QStringLiteral("Edit7"),
                               QStringLiteral("ComboBox8"),    QStringLiteral("Edit8"),       QStringLiteral("Edit1")};
        const qsizetype at = visited.indexOf(tail.first());
        QVERIFY(at > 6);
        QCOMPARE(visited.mid(at, tail.size()), tail);
        // Hidden, the plain-track checklist is not on the way.
        QVERIFY(!visited.contains(QStringLiteral("CheckBox310")));
    }
};

KV_TEST_MAIN(TestTyping, QApplication)
#include "tst_typing.moc"
