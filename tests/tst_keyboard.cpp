// karvelon-test: gui
// A whole act from the keyboard: arrows through the checklist groups, group
// jumps, the defect finder, the calendar, the place field, the checklist that
// follows the place at once, the suggestion lists, and the preview's keys and
// repeat marks; and the keystroke budget of a real act, typed key by key into
// the real window and compared with what the mouse makes of the same act.
#include "windowparts.h"
#include "app/Osnovn_Unit.h"
#include "app/listpanel.h"
#include "app/defectfinder.h"
#include "app/defectmodel.h"
#include "app/entrykeys.h"
#include "app/russian.h"
#include "app/widgets.h"
#include "form/defectkinds.h"
#include "model/actfile.h"
#include "model/clock.h"
#include "model/storage.h"
#include "analysis/usage.h"
#include "texts/catalogue.h"
#include "noticecatcher.h"
#include "testenv.h"
#include "files.h"
#include "keyboard.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QCompleter>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

using namespace kv;

namespace {

using kvtest::Keyboard;

QString focusedControl(TAForm1 &w) { return kvtest::FocusedControl(w); }

QString statusText(TAForm1 &w) { return qobject_cast<QLabel *>(w.control(u"StatusPanel1"))->text(); }

void header(Form &f)
{
    f.setText(u"ComboBoxNO", QStringLiteral("5"));
    f.setText(u"ComboBox2", QStringLiteral("Кривичи"));
    f.setText(u"Edit6", QStringLiteral("Петров"));
}

// The window shown and active, as the inspector has it.
struct Window {
    FixedClock clock{QDate(2026, 3, 20)};
    TAForm1 w{clock};
    Window()
    {
        w.show();
        if (!QTest::qWaitForWindowActive(&w))
            qFatal("the window does not become active");
    }
};

} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        QDir(kvtest::ActsDir()).removeRecursively();
    }

    // Arrows, group jumps and the keys back to the place and to the extra defect.
    void navigation_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("focused");
        // What the status bar says where the focus stays at the sheet's ends (with a beep).
        QTest::addColumn<QString>("said");
        const QString sw = QStringLiteral("Стр.4");
        QTest::newRow("place to the first group") << sw << QStringLiteral("Edit1") << QStringLiteral("C-Down") << QStringLiteral("CheckBox131") << QString();
        QTest::newRow("second group") << sw << QStringLiteral("Edit1") << QStringLiteral("C-Down C-Down") << QStringLiteral("CheckBox144") << QString();
        QTest::newRow("groups in reading order") << sw << QStringLiteral("CheckBox144") << QStringLiteral("C-Down C-Down") << QStringLiteral("Edit231") << QString();
        QTest::newRow("last group stays") << sw << QStringLiteral("CheckBox270") << QStringLiteral("C-Down") << QStringLiteral("CheckBox270") << QString();
        QTest::newRow("back a group") << sw << QStringLiteral("CheckBox2011") << QStringLiteral("C-Up") << QStringLiteral("CheckBox126") << QString();
        QTest::newRow("first group back to the place") << sw << QStringLiteral("CheckBox134") << QStringLiteral("C-Up") << QStringLiteral("Edit1") << QString();
        QTest::newRow("down a row") << sw << QStringLiteral("CheckBox131") << QStringLiteral("Down") << QStringLiteral("CheckBox134") << QString();
        QTest::newRow("down skips a disabled box, keeps the column") << sw << QStringLiteral("CheckBox135") << QStringLiteral("Down") << QStringLiteral("CheckBox138") << QString();
        QTest::newRow("up keeps the column") << sw << QStringLiteral("CheckBox137") << QStringLiteral("Up") << QStringLiteral("CheckBox134") << QString();
        QTest::newRow("right column") << sw << QStringLiteral("CheckBox134") << QStringLiteral("Right") << QStringLiteral("CheckBox135") << QString();
        QTest::newRow("left column") << sw << QStringLiteral("CheckBox137") << QStringLiteral("Left") << QStringLiteral("CheckBox136") << QString();
        QTest::newRow("past the group's end") << sw << QStringLiteral("CheckBox1210") << QStringLiteral("Down") << QStringLiteral("CheckBox144") << QString();
        QTest::newRow("before the group's start") << sw << QStringLiteral("CheckBox144") << QStringLiteral("Up") << QStringLiteral("CheckBox1210") << QString();
        QTest::newRow("gauge column down") << sw << QStringLiteral("Edit231") << QStringLiteral("Down Down") << QStringLiteral("Edit235") << QString();
        QTest::newRow("level column down") << sw << QStringLiteral("Edit231") << QStringLiteral("Right Down") << QStringLiteral("Edit234") << QString();
        QTest::newRow("level column up") << sw << QStringLiteral("Edit2310") << QStringLiteral("Up") << QStringLiteral("Edit238") << QString();
        QTest::newRow("into a drop-down") << sw << QStringLiteral("CheckBox1415") << QStringLiteral("Down") << QStringLiteral("ComboBox141") << QString();
        QTest::newRow("place from deep inside") << sw << QStringLiteral("CheckBox2012") << QStringLiteral("C-Home") << QStringLiteral("Edit1") << QString();
        QTest::newRow("extra defect") << sw << QStringLiteral("CheckBox131") << QStringLiteral("A-D") << QStringLiteral("ComboBox_Dop") << QString();
        QTest::newRow("extra defect from the place") << sw << QStringLiteral("Edit1") << QStringLiteral("A-D") << QStringLiteral("ComboBox_Dop") << QString();
        QTest::newRow("extra defect, Russian layout") << sw << QStringLiteral("CheckBox131") << QStringLiteral("A-в") << QStringLiteral("ComboBox_Dop") << QString();
        QTest::newRow("responsible") << sw << QStringLiteral("CheckBox2012") << QStringLiteral("A-J") << QStringLiteral("ComboBox17") << QString();
        QTest::newRow("responsible, Russian layout") << sw << QStringLiteral("Edit231") << QStringLiteral("A-о") << QStringLiteral("ComboBox17") << QString();
        QTest::newRow("header's first field") << sw << QStringLiteral("CheckBox131") << QStringLiteral("C-S-Home") << QStringLiteral("DateEdit1") << QString();
        QTest::newRow("header typed forwards") << sw << QStringLiteral("Edit1") << QStringLiteral("C-S-Home Tab Tab") << QStringLiteral("ComboBox2") << QString();
        const QString track = QStringLiteral("2");
        QTest::newRow("track: first group") << track << QStringLiteral("Edit1") << QStringLiteral("C-Down") << QStringLiteral("CheckBox71") << QString();
        QTest::newRow("track: down to a count") << track << QStringLiteral("CheckBox342") << QStringLiteral("Down") << QStringLiteral("ComboBox341") << QString();
        QTest::newRow("track: loose fields last") << track << QStringLiteral("Edit1") << QStringLiteral("C-Up") << QStringLiteral("Edit12") << QString();
        QTest::newRow("track: gauge to level") << track << QStringLiteral("Edit12") << QStringLiteral("Right Right") << QStringLiteral("CheckBox399") << QString();
        // At the sheet's ends the focus stays, with a beep and a word in the status bar.
        QTest::newRow("up on the first box") << sw << QStringLiteral("CheckBox131") << QStringLiteral("Up") << QStringLiteral("CheckBox131")
            << QStringLiteral("Это первая отметка листа; «Место» — Ctrl+Home.");
        QTest::newRow("down on the last box") << sw << QStringLiteral("CheckBox270") << QStringLiteral("Down") << QStringLiteral("CheckBox270")
            << QStringLiteral("Это последняя отметка листа.");
        QTest::newRow("right at the row's end") << sw << QStringLiteral("CheckBox135") << QStringLiteral("Right") << QStringLiteral("CheckBox135")
            << QStringLiteral("Правее в этой строке отметок нет.");
        QTest::newRow("last group") << sw << QStringLiteral("CheckBox270") << QStringLiteral("C-Down") << QStringLiteral("CheckBox270")
            << QStringLiteral("Это последняя группа листа.");
        QTest::newRow("track: left at the row's start") << QStringLiteral("2") << QStringLiteral("CheckBox71") << QStringLiteral("Left") << QStringLiteral("CheckBox71")
            << QStringLiteral("Левее в этой строке отметок нет.");
    }
    void navigation()
    {
        QFETCH(QString, place);
        QFETCH(QString, start);
        QFETCH(QString, keys);
        QFETCH(QString, focused);
        QFETCH(QString, said);
        Window win;
        TAForm1 &w = win.w;
        w.form().setText(u"Edit1", place);
        w.Timer1Timer();
        w.control(start)->setFocus();
        Keyboard kb;
        kb.keys(keys);
        QCOMPARE(focusedControl(w), focused);
        if (!said.isEmpty())
            QCOMPARE(statusText(w), said);
        // Nothing was ticked or typed on the way.
        QVERIFY(w.form().text(u"Edit231").isEmpty());
        QCOMPARE(w.form().text(u"Edit1"), place);
    }

    // Faults that recorded wrong data, each as it was met: the keys, then
    // what a field holds and what the act recorded (kind, and :detail).
    void recordedFaults_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("recorded");
        // K1: «корнях ур» named the gauge of the heel as well as its level.
        QTest::newRow("K1 reading in line") << QString() << QStringLiteral("Right '4 C-F 'корнях_ур_6 Enter Enter")
                                            << QStringLiteral("Edit237") << QString() << QStringLiteral("90:6 мм.");
        // K2: at the second preview the focus stayed in the checklist under the list.
        QTest::newRow("K2 keys under the list") << QString()
                                                << QStringLiteral("Right '4 C-Down Space Enter C-L C-L Right '5 C-Down C-Down C-Down "
                                                                  "C-Down C-L Space '7 C-L Enter")
                                                << QStringLiteral("Edit231") << QString() << QStringLiteral("1");
        QTest::newRow("K2 box under the list") << QString()
                                               << QStringLiteral("Right '4 C-Down Space Enter C-L C-L Right '5 C-Down C-L Space C-L Enter")
                                               << QStringLiteral("Edit1") << QStringLiteral("Стр.") << QStringLiteral("1");
        // K3: an open list of suggestions kept the guide's keys.
        QTest::newRow("K3 Ctrl+Home from a list") << QStringLiteral("ComboBoxNO") << QStringLiteral("'4 ~ C-Home '1")
                                                  << QStringLiteral("ComboBoxNO") << QStringLiteral("4") << QString();
        QTest::newRow("K3 Alt+D from a member's list") << QStringLiteral("ComboBox7") << QStringLiteral("'Ёл ~ A-D 'x")
                                                       << QStringLiteral("ComboBox7") << QStringLiteral("Ёл") << QString();
        // K4: Tab from the finder went to the date, and a digit replaced it.
        QTest::newRow("K4 Tab from the finder") << QString() << QStringLiteral("C-F 'отб Tab '5")
                                                << QStringLiteral("DateEdit1") << QStringLiteral("20.03.2026") << QString();
    }
    void recordedFaults()
    {
        QFETCH(QString, start);
        QFETCH(QString, plan);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, recorded);
        kvtest::NoticeCatcher notices;
        Window win;
        TAForm1 &w = win.w;
        Form &f = w.form();
        header(f);
        f.addItem(u"ComboBoxNO", QStringLiteral("4"));
        f.addItem(u"ComboBoxNO", QStringLiteral("41"));
        w.session().Members.push_back({QStringLiteral("Ёлкина Т.Н."), QStringLiteral("ПЧЗ")});
        f.addItem(u"ComboBox7", QStringLiteral("Ёлкина Т.Н."));
        if (!start.isEmpty()) {
            w.control(start)->setFocus();
            if (auto *box = qobject_cast<QComboBox *>(w.control(start)))
                box->lineEdit()->selectAll();
        }
        Keyboard kb;
        kb.keys(plan);
        QCOMPARE(f.text(field), text);
        QStringList kinds;
        for (const DefectRecord &r : w.session().Defects)
            kinds << (r.Detail.isEmpty() ? QString::number(r.Kind) : QStringLiteral("%1:%2").arg(r.Kind).arg(r.Detail));
        QCOMPARE(kinds.join(u' '), recorded);
        if (plan.contains(QStringLiteral("C-Home")))
            QCOMPARE(f.text(u"Edit1"), QStringLiteral("1"));
        if (plan.contains(QStringLiteral("A-D")))
            QCOMPARE(f.text(u"ComboBox_Dop"), QStringLiteral("x"));
    }

    // The preview by keyboard: Esc and Ctrl+L leave it, even emptied; shown,
    // the list has the focus and a selected row, kept over F4 (the save).
    void previewByKeyboard_data()
    {
        QTest::addColumn<int>("defects");
        QTest::addColumn<QString>("plan");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("focused");
        QTest::addColumn<int>("row");
        QTest::newRow("Esc closes") << 2 << QStringLiteral("C-L Esc") << false << QStringLiteral("Edit1") << -1;
        QTest::newRow("Ctrl+L closes") << 2 << QStringLiteral("C-L C-L") << false << QStringLiteral("Edit1") << -1;
        QTest::newRow("emptied, Ctrl+L closes") << 1 << QStringLiteral("C-L Delete C-L") << false << QStringLiteral("Edit1") << -1;
        QTest::newRow("emptied, Esc closes") << 1 << QStringLiteral("C-L Delete Esc") << false << QStringLiteral("Edit1") << -1;
        QTest::newRow("emptied, list keeps the focus") << 1 << QStringLiteral("C-L Delete") << true << QStringLiteral("ListView1") << -1;
        QTest::newRow("second preview selects") << 3 << QStringLiteral("C-L Down Down C-L C-L") << true << QStringLiteral("ListView1") << 2;
        QTest::newRow("second preview after more rows") << 2 << QStringLiteral("C-L Esc Right '9 C-Down Space Enter C-L") << true
                                                        << QStringLiteral("ListView1") << 0;
        QTest::newRow("F4 keeps the selection") << 3 << QStringLiteral("C-L Down F4") << true << QStringLiteral("ListView1") << 1;
        QTest::newRow("Tab reaches «Назад»") << 2 << QStringLiteral("C-L Tab") << true << QStringLiteral("Exitt") << 0;
    }
    void previewByKeyboard()
    {
        QFETCH(int, defects);
        QFETCH(QString, plan);
        QFETCH(bool, shown);
        QFETCH(QString, focused);
        QFETCH(int, row);
        kvtest::NoticeCatcher notices;
        Window win;
        TAForm1 &w = win.w;
        Form &f = w.form();
        header(f);
        for (int i = 0; i < defects; ++i) {
            f.setText(u"Edit1", QStringLiteral("Стр.%1").arg(i + 1));
            f.setTicked(u"CheckBox131", true);
            w.DaleeClick();
        }
        Keyboard kb;
        kb.keys(plan);
        QCOMPARE(w.session().State.PreviewShown, shown);
        QCOMPARE(focusedControl(w), focused);
        if (shown) {
            QCOMPARE(w.list().selectedRow(), row);
            if (row >= 0)
                QVERIFY(!kvtest::ListDetail(w)->text().isEmpty());
        }
        QCOMPARE(notices.texts, QStringList());
        kvtest::CleanHome();
    }

    // Space ticks the box the arrows reached, and its rule runs as on a click.
    void spaceTicks()
    {
        Window win;
        Form &f = win.w.form();
        Keyboard kb;
        kb.keys(QStringLiteral("C-Down Down Space"));
        QVERIFY(f.ticked(u"CheckBox134"));
        QVERIFY(f.enabled(u"CheckBox133")); // "и прилегающие рельсы" opens with it
        kb.keys(QStringLiteral("Down Space"));
        QVERIFY(f.ticked(u"CheckBox133"));
    }

    // The finder: words in any order and case, Ё as Е, each line the sentence
    // the defect will produce; Enter ticks it and the finder waits for the
    // place's next defect. A number at the line's end is the value of an entry
    // that takes one; without it Enter puts the cursor into the value's field.
    void finder_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("said"); // the hint before Enter, when it is not the usual one
        const QString sw = QStringLiteral("Стр.4");
        const QString none;
        QTest::newRow("two words") << sw << QStringLiteral("отб 3") << QStringLiteral("Устранить отбои в крестовинном блоке.")
                                   << QStringLiteral("CheckBox243") << none << none;
        QTest::newRow("any order") << sw << QStringLiteral("крест отб") << QStringLiteral("Устранить отбои в крестовинном блоке.")
                                   << QStringLiteral("CheckBox243") << none << none;
        QTest::newRow("any case") << sw << QStringLiteral("ЗАМЕНИТЬ КРЕСТОВИНУ") << QStringLiteral("Заменить крестовину по износу.")
                                  << QStringLiteral("CheckBox131") << none << none;
        QTest::newRow("ё as е") << sw << QStringLiteral("хвост бок верт")
                                << QStringLiteral("В хвосте крестовины по боковому направлению вертикальная ступенька.")
                                << QStringLiteral("CheckBox205") << none << none;
        QTest::newRow("row label and box") << sw << QStringLiteral("полку левого") << QStringLiteral("Обточить полку левого остряка.")
                                           << QStringLiteral("CheckBox113") << none << none;
        QTest::newRow("whole words of the sentence") << sw << QStringLiteral("бок изол")
                                                     << QStringLiteral("Заменить боковую изоляцию полярного изостыка.")
                                                     << QStringLiteral("CheckBox129") << none << none;
        QTest::newRow("bolts named") << sw << QStringLiteral("закладные бол")
                                     << QStringLiteral("Закрепить закладные болты в рамном блоке.") << QStringLiteral("CheckBox281") << none << none;
        QTest::newRow("gauge, caption shown") << sw << QStringLiteral("среднем ш") << QStringLiteral("В среднем блоке Ш-‹Ш›.")
                                              << QStringLiteral("Edit235") << none << none;
        QTest::newRow("level by its own words") << sw << QStringLiteral("корнях ур") << QStringLiteral("Уровень в корнях остряков - ‹Ур› мм.")
                                                << QStringLiteral("Edit238") << none << none;
        QTest::newRow("level, value in line") << sw << QStringLiteral("корнях ур 6") << QStringLiteral("Уровень в корнях остряков - 6 мм.")
                                              << QStringLiteral("Edit238") << QStringLiteral("6") << none;
        QTest::newRow("gauge, value in line") << sw << QStringLiteral("рамном ш 1530") << QStringLiteral("В рамном блоке Ш-1530.")
                                              << QStringLiteral("Edit239") << QStringLiteral("1530") << none;
        // Where the words name a place's gauge and level alike, the value chooses:
        // a track width is the gauge, a few millimetres the level.
        QTest::newRow("gauge by value") << sw << QStringLiteral("рам 1528") << QStringLiteral("В рамном блоке Ш-1528.")
                                        << QStringLiteral("Edit239") << QStringLiteral("1528") << none;
        QTest::newRow("level by value") << sw << QStringLiteral("рам 6") << QStringLiteral("Уровень в рамном блоке - 6 мм.")
                                        << QStringLiteral("Edit2310") << QStringLiteral("6") << none;
        QTest::newRow("level by value, as the guide shows") << sw << QStringLiteral("пря 4")
                                                           << QStringLiteral("Уровень в крестовине по прямому - 4 мм.")
                                                           << QStringLiteral("Edit234") << QStringLiteral("4") << none;
        QTest::newRow("level by value, a decimal") << sw << QStringLiteral("ко 2,5") << QStringLiteral("Уровень в корнях остряков - 2,5 мм.")
                                                   << QStringLiteral("Edit238") << QStringLiteral("2,5") << none;
        QTest::newRow("value out of both, the words choose")
            << sw << QStringLiteral("рам 200") << QStringLiteral("В рамном блоке Ш-200.") << QStringLiteral("Edit239")
            << QStringLiteral("200")
            << QStringLiteral("Неверное значение «200»: шаблон — от 1500 до 1560, уровень — от 0 до 50. Enter — записать "
                              "как набрано, Esc — закрыть.");
        QTest::newRow("value not of the field the words name")
            << sw << QStringLiteral("корнях ур 1528") << QStringLiteral("Уровень в корнях остряков - 1528 мм.")
            << QStringLiteral("Edit238") << QStringLiteral("1528")
            << QStringLiteral("Неверное значение «1528»: уровень — от 0 до 50. Enter — записать как набрано, Esc — закрыть.");
        // The track sheet prints «Шаблон: 15»: 28 is a gauge (1528) or a level alike.
        QTest::newRow("ambiguous value, the words choose")
            << QStringLiteral("2") << QStringLiteral("путь 28") << QStringLiteral("Ш-28.") << QStringLiteral("Edit12")
            << QStringLiteral("28") << none;
        QTest::newRow("number as a word") << sw << QStringLiteral("тяге 2") << QStringLiteral("Закрепить болт во второй соединительной тяге.")
                                          << QStringLiteral("ComboBox141") << QStringLiteral("2") << none;
        QTest::newRow("track box") << QStringLiteral("2") << QStringLiteral("шпалы негодн") << QStringLiteral("Заменить негодные шпалы.")
                                   << QStringLiteral("CheckBox310") << none << none;
        QTest::newRow("track count, caption shown") << QStringLiteral("2") << QStringLiteral("куст") << QStringLiteral("Устранить куст из ‹3–8› шпал.")
                                                    << QStringLiteral("ComboBox341") << none << none;
        QTest::newRow("track count in line") << QStringLiteral("2") << QStringLiteral("куст 5") << QStringLiteral("Устранить куст из 5 шпал.")
                                             << QStringLiteral("ComboBox341") << QStringLiteral("5") << none;
        QTest::newRow("track gauge") << QStringLiteral("2") << QStringLiteral("шабл 28") << QStringLiteral("Ш-28.")
                                     << QStringLiteral("Edit12") << QStringLiteral("28") << none;
        QTest::newRow("track level") << QStringLiteral("2") << QStringLiteral("уров 12") << QStringLiteral("Уровень 12 мм.")
                                     << QStringLiteral("Edit13") << QStringLiteral("12") << none;
        QTest::newRow("crossing, as said") << QStringLiteral("2") << QStringLiteral("замен внутр")
                                           << QStringLiteral("Заменить плиту(ы) внутреннего настила.") << QStringLiteral("CheckBox76") << none << none;
    }
    void finder()
    {
        QFETCH(QString, place);
        QFETCH(QString, typed);
        QFETCH(QString, first);
        QFETCH(QString, control);
        QFETCH(QString, value);
        QFETCH(QString, said);
        Window win;
        TAForm1 &w = win.w;
        Form &f = w.form();
        f.setText(u"Edit1", place);
        Keyboard kb;
        kb.keys(QStringLiteral("C-F"));
        DefectFinder *finder = kvtest::Keys(w)->finder();
        QVERIFY(finder->isVisible());
        QCOMPARE(focusedControl(w), QStringLiteral("FinderText"));
        kb.type(typed);
        QVERIFY(!kvtest::FinderTexts(finder).isEmpty());
        QCOMPARE(kvtest::FinderTexts(finder).first(), first);
        QCOMPARE(kvtest::FinderControl(w, finder), w.control(control));
        if (!said.isEmpty())
            QCOMPARE(finder->hint()->text(), said);
        else
            QVERIFY2(!finder->hint()->text().startsWith(QStringLiteral("Неверное")), qPrintable(finder->hint()->text()));
        kb.keys(QStringLiteral("Enter"));
        const bool box = qobject_cast<QAbstractButton *>(w.control(control));
        if (box || !value.isEmpty()) {
            // Taken: the finder waits for the next defect, and says what it took.
            QVERIFY(finder->isVisible());
            QCOMPARE(focusedControl(w), QStringLiteral("FinderText"));
            QVERIFY(finder->filterField()->text().isEmpty());
            QVERIFY2(finder->hint()->text().contains(first), qPrintable(finder->hint()->text()));
            if (box)
                QVERIFY(f.ticked(control));
            else
                QCOMPARE(f.text(control), value);
        } else {
            // The value is typed next, in its field.
            QVERIFY(!finder->isVisible());
            QCOMPARE(focusedControl(w), control);
            kb.type(QStringLiteral("7"));
            QCOMPARE(f.text(control), QStringLiteral("7"));
        }
        QVERIFY(w.session().Defects.empty());
    }

    // What comes first: what is not ticked yet, what the entry's own words
    // name before what only its group's title holds, then what the division
    // writes most (counted over its acts folder, kept beside the settings and
    // read again whole when that file is damaged), then the sheet's order.
    void finderRanking_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QList<int>>("written");
        QTest::addColumn<QString>("ticked");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("first");
        const QString sw = QStringLiteral("Стр.4");
        QTest::newRow("sheet's order") << sw << QList<int>{} << QString() << QStringLiteral("отб")
                                       << QStringLiteral("Устранить отбои в рамном блоке.");
        QTest::newRow("most written first") << sw << QList<int>{61, 61, 61, 58} << QString() << QStringLiteral("отб")
                                            << QStringLiteral("Устранить отбои в закрестовинном блоке.");
        QTest::newRow("ticked goes last") << sw << QList<int>{61, 61, 61} << QStringLiteral("CheckBox244") << QStringLiteral("отб")
                                          << QStringLiteral("Устранить отбои в рамном блоке.");
        QTest::newRow("gauge and level told apart") << sw << QList<int>{90, 90, 90} << QString() << QStringLiteral("корнях ш")
                                                    << QStringLiteral("В корнях остряков Ш-‹Ш›.");
        QTest::newRow("track: a verb that says nothing counts last") << QStringLiteral("2") << QList<int>{} << QString() << QStringLiteral("про")
                                                                << QStringLiteral("Заменить аммартизационные прокладки.");
        QTest::newRow("a preposition counts last") << sw << QList<int>{} << QString() << QStringLiteral("п")
                                                   << QStringLiteral("Заменить правый рамный рельс с остряком по износу.");
        QTest::newRow("track: most written") << QStringLiteral("2") << QList<int>{109, 109} << QString() << QStringLiteral("устр")
                                             << QStringLiteral("Устранить провесы.");
    }
    void finderRanking()
    {
        QFETCH(QString, place);
        QFETCH(QList<int>, written);
        QFETCH(QString, ticked);
        QFETCH(QString, typed);
        QFETCH(QString, first);
        // Acts of the division: each kind written once per act.
        QDir().mkpath(kvtest::ActsDir());
        for (qsizetype i = 0; i < written.size(); ++i) {
            ActHeader h;
            h.Texts[HeaderField::Date] = QStringLiteral("1%1.02.2026").arg(i);
            h.Texts[HeaderField::Section] = QStringLiteral("5");
            DefectRecord r;
            r.Place = QStringLiteral("Стр.1");
            r.Kind = std::uint8_t(written[i]);
            r.Detail = KindHasDetail(r.Kind) ? QStringLiteral("3") : QString();
            QVERIFY(WriteActFile(kvtest::ActsDir() + QStringLiteral("/ПД-5 1%1.02.2026.cod").arg(i), h, {r}));
        }
        for (const bool damaged : {false, true}) {
            if (damaged) {
                // The kept counts damaged: the acts are read again.
                QDir().mkpath(QFileInfo(KindUsagePath()).path());
                QFile kept(KindUsagePath());
                QVERIFY(kept.open(QIODevice::WriteOnly));
                kept.write("[Частота]\nПД-5\t12\tx\t61:99999999\n\xff\xfe\n");
            }
            Window win;
            TAForm1 &w = win.w;
            w.form().setText(u"Edit1", place);
            if (!ticked.isEmpty())
                w.form().setTicked(ticked, true);
            Keyboard kb;
            kb.keys(QStringLiteral("C-F"));
            kb.type(typed);
            DefectFinder *finder = kvtest::Keys(w)->finder();
            QVERIFY(!kvtest::FinderTexts(finder).isEmpty());
            QCOMPARE(kvtest::FinderTexts(finder).first(), first);
            kb.keys(QStringLiteral("Esc"));
        }
        QVERIFY(QFileInfo::exists(KindUsagePath()));
        QCOMPARE(QFileInfo(KindUsagePath()).dir(), QFileInfo(SettingsPath()).dir());
        QFile::remove(KindUsagePath());
    }

    // A line that finds nothing says so and offers itself as the extra
    // defect; a remembered extra defect is found by its words with its deadline.
    void finderExtraDefect()
    {
        Window win;
        TAForm1 &w = win.w;
        Form &f = w.form();
        header(f);
        w.session().ExtraDefects.push_back({QStringLiteral("Очистить кюветы от растительности и мусора"), 14});
        f.setText(u"Edit1", QStringLiteral("2"));
        Keyboard kb;
        kb.keys(QStringLiteral("C-F"));
        DefectFinder *finder = kvtest::Keys(w)->finder();
        kb.type(QStringLiteral("подбить шпалы у стыка"));
        QCOMPARE(kvtest::FinderTexts(finder), QStringList{QStringLiteral("Записать дополнительным недостатком: «подбить шпалы у стыка»")});
        QVERIFY(finder->hint()->text().contains(QStringLiteral("такого недостатка нет")));
        kb.keys(QStringLiteral("Enter"));
        // A new text: its deadline is chosen next.
        QCOMPARE(f.text(u"ComboBox_Dop"), QStringLiteral("подбить шпалы у стыка"));
        QCOMPARE(focusedControl(w), QStringLiteral("ComboBox_DD"));
        f.setText(u"ComboBox_Dop", QString());
        f.setText(u"ComboBox_DD", QString());
        kb.keys(QStringLiteral("C-F"));
        kb.type(QStringLiteral("кюв"));
        QVERIFY(kvtest::FinderTexts(finder).first().startsWith(QStringLiteral("Очистить кюветы от растительности и мусора — срок")));
        kb.keys(QStringLiteral("Enter"));
        QCOMPARE(f.text(u"ComboBox_Dop"), QStringLiteral("Очистить кюветы от растительности и мусора"));
        QVERIFY(!f.text(u"ComboBox_DD").isEmpty());
        QVERIFY(finder->isVisible());
    }

    // Every box and field of the sheet shown is listed, once; ticked ones show
    // ticked; Escape closes with nothing changed and gives the focus back.
    void finderListsTheSheet()
    {
        Window win;
        TAForm1 &w = win.w;
        Form &f = w.form();
        f.setTicked(u"CheckBox131", true);
        w.control(u"CheckBox2012")->setFocus();
        Keyboard kb;
        kb.keys(QStringLiteral("C-F"));
        DefectFinder *finder = kvtest::Keys(w)->finder();
        QListWidget *list = finder->list();
        QStringList names;
        int ticked = 0;
        for (int i = 0; i < list->count(); ++i) {
            ticked += list->item(i)->checkState() == Qt::Checked;
        }
        const auto sheetEntries = [&w](QStringView sheet) {
            int expected = 0;
            for (QWidget *c : w.control(sheet)->findChildren<QWidget *>())
                if (!c->objectName().isEmpty() && w.control(c->objectName()) == c && c->isEnabled()
                    && (qobject_cast<QAbstractButton *>(c) || qobject_cast<QLineEdit *>(c) || qobject_cast<QComboBox *>(c)))
                    ++expected;
            return expected;
        };
        // Every box and field has its line (a free sentence one for each way it reads), none twice.
        const auto distinctLines = [list] {
            QSet<QString> lines;
            for (int i = 0; i < list->count(); ++i)
                lines.insert(list->item(i)->text());
            return int(lines.size());
        };
        QVERIFY(list->count() >= sheetEntries(u"GroupBox_Str"));
        QCOMPARE(distinctLines(), list->count());
        QCOMPARE(ticked, 1);
        QVERIFY(!kvtest::FinderTexts(finder).filter(QStringLiteral("Путь —")).size());
        kb.type(QStringLiteral("отб"));
        kb.keys(QStringLiteral("Down Down Esc"));
        QVERIFY(!finder->isVisible());
        QCOMPARE(focusedControl(w), QStringLiteral("CheckBox2012"));
        for (const char *box : {"CheckBox241", "CheckBox242", "CheckBox243", "CheckBox244"})
            QVERIFY(!f.ticked(QString::fromLatin1(box)));
        // Down, then Enter: the row chosen, not the first.
        kb.keys(QStringLiteral("C-F"));
        kb.type(QStringLiteral("отб"));
        kb.keys(QStringLiteral("Down Enter"));
        QVERIFY(f.ticked(u"CheckBox242"));
        QVERIFY(!f.ticked(u"CheckBox241"));
        // The plain-track sheet as well, with its radio boxes and the fields a tick enables.
        f.setText(u"Edit1", QStringLiteral("2"));
        f.setTicked(u"CheckBox311", true);
        kb.keys(QStringLiteral("C-F"));
        QVERIFY(f.visible(u"GroupBox_Put"));
        QVERIFY(list->count() >= sheetEntries(u"GroupBox_Put") - 2); // the two radio boxes word the slabs' lines
        QCOMPARE(distinctLines(), list->count());
        kb.keys(QStringLiteral("Esc"));
    }

    // Typed into the place and tabbed away before the clock ticks: the
    // checklist has already followed the place, no key lands in the hidden one.
    void checklistFollowsThePlaceAtOnce()
    {
        Window win;
        TAForm1 &w = win.w;
        Form &f = w.form();
        header(f);
        Keyboard kb;
        kb.type(QStringLiteral("2")); // replaces the selected "Стр."
        kb.keys(QStringLiteral("Tab Tab Tab Tab Tab"));
        QVERIFY(f.visible(u"GroupBox_Put"));
        QVERIFY(!f.visible(u"GroupBox_Str"));
        QCOMPARE(focusedControl(w), QStringLiteral("CheckBox71"));
        kb.keys(QStringLiteral("Space"));
        QCOMPARE(f.text(u"Edit231"), QString());
        QVERIFY(f.ticked(u"CheckBox71"));
        // The place turned back into a switch: nothing stray is recorded.
        f.setTicked(u"CheckBox71", false);
        kb.keys(QStringLiteral("C-Home"));
        kb.type(QStringLiteral("Стр.5"));
        kb.keys(QStringLiteral("C-Down Space Enter"));
        QCOMPARE(w.session().Defects.size(), std::size_t(1));
        QCOMPARE(w.session().Defects[0].Kind, std::uint8_t(1));
    }

    // "Далее" and Tab leave the place alike: "Стр." selected, so a track is
    // typed at once and a switch needs one key (→) before its number; after
    // a switch, digits typed over the selected "Стр." keep it (Delete first
    // for a track).
    void placeFieldEnteredAlike()
    {
        Window win;
        TAForm1 &w = win.w;
        Form &f = w.form();
        header(f);
        auto *place = qobject_cast<QLineEdit *>(w.control(u"Edit1"));
        QCOMPARE(place->selectedText(), QStringLiteral("Стр."));
        Keyboard kb;
        kb.keys(QStringLiteral("Right"));
        kb.type(QStringLiteral("9"));
        kb.keys(QStringLiteral("C-Down Space Enter"));
        QCOMPARE(w.session().Defects.back().Place, QStringLiteral("Стр.9"));
        QCOMPARE(focusedControl(w), QStringLiteral("Edit1"));
        QCOMPARE(place->selectedText(), QStringLiteral("Стр."));
        kb.type(QStringLiteral("3"));
        kb.keys(QStringLiteral("C-Down Space Enter"));
        QCOMPARE(w.session().Defects.back().Place, QStringLiteral("Стр.3"));
        kb.keys(QStringLiteral("Delete"));
        kb.type(QStringLiteral("3"));
        kb.keys(QStringLiteral("C-Down Space Enter"));
        QCOMPARE(w.session().Defects.back().Place, QStringLiteral("3 путь"));
        // After a track the digits replace "Стр." again.
        kb.type(QStringLiteral("4"));
        kb.keys(QStringLiteral("C-Down Space Enter"));
        QCOMPARE(w.session().Defects.back().Place, QStringLiteral("4 путь"));
        // Enter pressed in the place itself leaves it selected too.
        kb.keys(QStringLiteral("S-Tab Tab"));
        QCOMPARE(place->selectedText(), QStringLiteral("Стр."));
    }

    // Alt+Down opens the calendar; arrows and Enter pick a day; Escape keeps the date.
    void calendarFromTheKeyboard()
    {
        Window win;
        TAForm1 &w = win.w;
        Form &f = w.form();
        f.setText(u"DateEdit1", QStringLiteral("10.03.2026"));
        w.control(u"DateEdit1")->setFocus();
        Keyboard kb;
        kb.keys(QStringLiteral("A-Down"));
        QTRY_VERIFY(qobject_cast<QCalendarWidget *>(QApplication::activePopupWidget()));
        kb.keys(QStringLiteral("Right Down Enter"));
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QCOMPARE(f.text(u"DateEdit1"), QStringLiteral("18.03.2026"));
        QVERIFY(w.session().Defects.empty()); // Enter was the calendar's, not "Далее"
        kb.keys(QStringLiteral("A-Down"));
        QTRY_VERIFY(qobject_cast<QCalendarWidget *>(QApplication::activePopupWidget()));
        kb.keys(QStringLiteral("Right Right Esc"));
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QCOMPARE(f.text(u"DateEdit1"), QStringLiteral("18.03.2026"));
    }

    // Under another system language the calendar still reads in Russian.
    void calendarInRussian()
    {
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        InstallRussianTranslations(*qApp);
        Window win;
        win.w.control(u"DateEdit1")->setFocus();
        Keyboard kb;
        kb.keys(QStringLiteral("A-Down"));
        QTRY_VERIFY(qobject_cast<QCalendarWidget *>(QApplication::activePopupWidget()));
        auto *calendar = qobject_cast<QCalendarWidget *>(QApplication::activePopupWidget());
        QCOMPARE(calendar->locale().language(), QLocale::Russian);
        QCOMPARE(calendar->firstDayOfWeek(), Qt::Monday);
        QStringList shown;
        for (QToolButton *b : calendar->findChildren<QToolButton *>())
            shown << b->text();
        QVERIFY2(shown.contains(QStringLiteral("март"), Qt::CaseInsensitive), qPrintable(shown.join(u',')));
        kb.keys(QStringLiteral("Esc"));
        QLocale::setDefault(before);
    }

    // A click into another field while suggestions are shown moves the typing there.
    void clickAwayFromSuggestions()
    {
        Window win;
        TAForm1 &w = win.w;
        Form &f = w.form();
        f.addItem(u"ComboBox2", QStringLiteral("Кривичи"));
        auto *station = qobject_cast<ComboBox *>(w.control(u"ComboBox2"));
        station->setFocus();
        Keyboard kb;
        kb.type(QStringLiteral("кр"));
        QTRY_VERIFY(station->completer()->popup()->isVisible());
        QWidget *popup = station->completer()->popup();
        // The click lands on "Место", outside the list, as the system sends it: to the pop-up.
        QWidget *place = w.control(u"Edit1");
        const QPoint global = place->mapToGlobal(place->rect().center());
        QTest::mouseClick(popup->window()->windowHandle(), Qt::LeftButton, {},
                          popup->window()->mapFromGlobal(global));
        QTRY_VERIFY(!popup->isVisible());
        QTRY_COMPARE(focusedControl(w), QStringLiteral("Edit1"));
        kb.type(QStringLiteral("9"));
        QCOMPARE(f.text(u"ComboBox2"), QStringLiteral("кр"));
        QVERIFY(f.text(u"Edit1").endsWith(u'9'));
    }

    // A member taken from the suggestions with Down and Tab brings the title along.
    void memberTakenWithDownAndTab()
    {
        Window win;
        TAForm1 &w = win.w;
        Form &f = w.form();
        w.session().Members.push_back({QStringLiteral("Сидоров"), QStringLiteral("ПЧЗ")});
        f.addItem(u"ComboBox7", QStringLiteral("Сидоров"));
        auto *member = qobject_cast<ComboBox *>(w.control(u"ComboBox7"));
        member->setFocus();
        Keyboard kb;
        kb.type(QStringLiteral("Си"));
        QTRY_VERIFY(member->completer()->popup()->isVisible());
        kb.keys(QStringLiteral("Down Tab"));
        QTRY_VERIFY(!member->completer()->popup()->isVisible());
        QCOMPARE(f.text(u"ComboBox7"), QStringLiteral("Сидоров"));
        QCOMPARE(f.text(u"Edit7"), QStringLiteral("ПЧЗ"));
        QCOMPARE(focusedControl(w), QStringLiteral("Edit7"));
    }

    // A member typed whole, its list opened and closed with Esc: the close
    // looks the name up as a choice does, and its title comes along.
    void memberListClosedWithEsc()
    {
        Window win;
        TAForm1 &w = win.w;
        Form &f = w.form();
        w.session().Members.push_back({QStringLiteral("Сидоров С.С."), QStringLiteral("ПЧУ")});
        f.addItem(u"ComboBox7", QStringLiteral("Сидоров С.С."));
        f.addItem(u"ComboBox7", QStringLiteral("Петров П.П."));
        auto *member = qobject_cast<ComboBox *>(w.control(u"ComboBox7"));
        member->setFocus();
        f.setText(u"ComboBox7", QStringLiteral("Сидоров С.С."));
        member->showPopup();
        QTRY_VERIFY(member->view()->isVisible());
        QTest::keyClick(member->view(), Qt::Key_Escape);
        QTRY_VERIFY(!member->view()->isVisible());
        QTRY_COMPARE(f.text(u"Edit7"), QStringLiteral("ПЧУ"));
    }

    // The responsible list, opened on a fresh form, points at what the box shows.
    void responsibleListMatchesTheBox()
    {
        Window win;
        auto *box = qobject_cast<QComboBox *>(win.w.control(u"ComboBox17"));
        QCOMPARE(box->currentText(), QStringLiteral("ПД"));
        QCOMPARE(box->itemText(box->currentIndex()), QStringLiteral("ПД"));
    }

    // The preview: Delete deletes as the menu does; a click below the rows
    // selects the last; the repeat mark is read under the list and stays
    // visible on the selected row.
    void previewKeys()
    {
        Window win;
        TAForm1 &w = win.w;
        Form &f = w.form();
        header(f);
        Keyboard kb;
        kb.keys(QStringLiteral("Right"));
        kb.type(QStringLiteral("1"));
        kb.keys(QStringLiteral("C-Down Space Down Space Down Down Space Enter"));
        QCOMPARE(w.session().Defects.size(), std::size_t(3));
        const DefectRecord second = w.session().Defects[1];
        kb.keys(QStringLiteral("C-L"));
        QVERIFY(w.session().State.PreviewShown);
        QTableView *view = w.list().view();
        QCOMPARE(focusedControl(w), QStringLiteral("ListView1"));
        QCOMPARE(view->currentIndex().row(), 0);
        kb.keys(QStringLiteral("Down Delete"));
        QCOMPARE(w.session().Defects.size(), std::size_t(2));
        QVERIFY(w.session().Defects[1] != second);
        QCOMPARE(view->currentIndex().row(), 1);
        // A click below the rows, with none selected, selects the last.
        view->clearSelection();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(40, view->viewport()->height() - 10));
        QTRY_VERIFY(view->selectionModel()->isRowSelected(1, {}));
    }

    // A repeat is a defect found again after an earlier act: the earlier act
    // itself is not marked because a later one holds the same defect.
    void repeatDirection_data()
    {
        QTest::addColumn<QString>("entered");
        QTest::addColumn<bool>("marked");
        QTest::newRow("later act repeats") << QStringLiteral("25.03.2026") << true;
        QTest::newRow("earlier act does not") << QStringLiteral("10.03.2026") << false;
        QTest::newRow("same day does not") << QStringLiteral("20.03.2026") << false;
    }
    void repeatDirection()
    {
        QFETCH(QString, entered);
        QFETCH(bool, marked);
        ActHeader h;
        h.Texts[HeaderField::Date] = QStringLiteral("20.03.2026");
        h.Texts[HeaderField::Section] = QStringLiteral("5");
        h.Texts[HeaderField::Station] = QStringLiteral("Кривичи");
        DefectRecord stored;
        stored.Place = QStringLiteral("Стр.1");
        stored.Kind = 1;
        stored.Station = QStringLiteral("Кривичи");
        stored.Section = QStringLiteral("5");
        stored.ResponsibleIndex = 1;
        QDir().mkpath(kvtest::ActsDir());
        QVERIFY(WriteActFile(kvtest::ActsDir() + QStringLiteral("/ПД-5 20.03.2026.cod"), h, {stored}));

        Window win;
        TAForm1 &w = win.w;
        Form &f = w.form();
        header(f);
        f.setText(u"DateEdit1", entered);
        Keyboard kb;
        kb.keys(QStringLiteral("Right"));
        kb.type(QStringLiteral("1"));
        kb.keys(QStringLiteral("C-Down Space Enter"));
        kb.keys(QStringLiteral("Right"));
        kb.type(QStringLiteral("2"));
        kb.keys(QStringLiteral("C-Down Space Enter C-L"));
        QTableView *view = w.list().view();
        const QString detail = kvtest::ListDetail(w)->text();
        QCOMPARE(detail.contains(QStringLiteral("ПД-5 20.03.2026")), marked);
        QCOMPARE(kvtest::ListModel(w)->data(kvtest::ListModel(w)->index(0, 0), Qt::ToolTipRole).toString().isEmpty(), !marked);
        // The other place repeats nothing.
        kb.keys(QStringLiteral("Down"));
        QVERIFY(!kvtest::ListDetail(w)->text().contains(QStringLiteral("Повтор")));
        if (!marked)
            return;
        // Selected, the repeated row still shows its mark.
        kb.keys(QStringLiteral("Up"));
        const QRect row = view->visualRect(kvtest::ListModel(w)->index(0, 0));
        const QImage shot = view->viewport()->grab().toImage();
        QCOMPARE(QColor(shot.pixel(row.left() + 2, row.center().y())), QColor(230, 140, 0));
        const QRect other = view->visualRect(kvtest::ListModel(w)->index(1, 0));
        QVERIFY(QColor(shot.pixel(other.left() + 2, other.center().y())) != QColor(230, 140, 0));
    }

    // One long responsible name leaves the sentence at least half the list.
    void sentenceKeepsHalfTheList()
    {
        Window win;
        TAForm1 &w = win.w;
        Form &f = w.form();
        header(f);
        f.setText(u"Edit1", QStringLiteral("2"));
        f.setText(u"ComboBox17", QStringLiteral("Дорожный мастер Константинопольский А.В."));
        f.setTicked(u"CheckBox172", true);
        w.DaleeClick();
        w.Pred_SmotrClick();
        QTableView *view = w.list().view();
        QVERIFY2(view->columnWidth(2) * 2 >= view->viewport()->width() - 2,
                 qPrintable(QStringLiteral("%1 of %2").arg(view->columnWidth(2)).arg(view->viewport()->width())));
        QVERIFY(!w.list().cellFits(0, 4)); // cut, so its tool tip shows it whole
    }

    // A commission's note typed from paper, keyboard only: 11 places, 34
    // checklist defects (8 of them readings, 2 with a count or a rod) and two
    // extra defects the division has remembered; the header typed forwards,
    // the act saved.
    // Its .cod is byte for byte the one the same act gives by the mouse.
    void budgetOfAWholeAct()
    {
        const std::vector<ExtraDefectEntry> remembered{
            {QStringLiteral("Очистить кюветы от растительности и мусора"), 14},
            {QStringLiteral("Восстановить знак путевой у переезда км 125"), 7}};
        struct Defect {
            QString words;   // the note's words, of which the inspector types the first letters
            QString control; // the box or field it gives
            QString value;   // a reading or count typed in the same line
        };
        struct Place {
            QString place;
            QString kilometre, picket, lastPicket;
            std::vector<Defect> defects;
            int extra = -1; // a remembered extra defect
        };
        const auto d = [](const char *words, const char *control, const char *value = "") {
            return Defect{QString::fromUtf8(words), QString::fromLatin1(control), QString::fromUtf8(value)};
        };
        const std::vector<Place> note{
            {QStringLiteral("Стр.1"), {}, {}, {},
             {d("заменить крестовину", "CheckBox131"), d("отбои крестовинном", "CheckBox243"),
              d("корнях уровень", "Edit238", "6"), d("рамном шаблон", "Edit239", "1528")}},
            {QStringLiteral("Стр.3"), {}, {}, {},
             {d("вертикальная ступенька правом корне", "CheckBox207"), d("зазор правом стыку", "CheckBox222"),
              d("боковому шаблон", "Edit231", "1530")}},
            {QStringLiteral("Стр.5"), {}, {}, {},
             {d("болт правого контррельса", "CheckBox146"), d("тяга", "ComboBox141", "2"),
              d("провесы левого остряка", "CheckBox124")}, 0},
            {QStringLiteral("Стр.7"), {}, {}, {},
             {d("накат сердечника", "CheckBox111"), d("неприлегание рамному", "CheckBox123"),
              d("стыковые соединители", "CheckBox128"), d("прямому уровень", "Edit234", "4")}},
            {QStringLiteral("Стр.9"), {}, {}, {},
             {d("клемные рамном", "CheckBox271"), d("выплески среднем", "CheckBox262"),
              d("среднем шаблон", "Edit235", "1526")}},
            {QStringLiteral("2"), {}, {}, {},
             {d("плане выправить", "CheckBox172"), d("смазку скреплений", "CheckBox300"),
              d("негодные шпалы", "CheckBox310")}},
            {QStringLiteral("1"), QStringLiteral("125"), QStringLiteral("4"), {},
             {d("отбои", "CheckBox340"), d("куст", "ComboBox341", "5"), d("шаблон", "Edit12", "28")}},
            {QStringLiteral("1"), QStringLiteral("125"), QStringLiteral("6"), {},
             {d("очистить желоба", "CheckBox71"), d("штепсельные соединители", "CheckBox330"),
              d("уровень", "Edit13", "12")}},
            {QStringLiteral("2"), QStringLiteral("126"), QStringLiteral("3"), QStringLiteral("5"),
             {d("подрезка балласта", "CheckBox302"), d("провесы", "CheckBox341"), d("закрепить закладные", "CheckBox320")}, 1},
            {QStringLiteral("Стр.11"), {}, {}, {},
             {d("накат правого остряка обточить", "CheckBox115"), d("типовой болт крестовине", "CheckBox145"),
              d("рамном уровень", "Edit2310", "3")}},
            {QStringLiteral("Стр.13"), {}, {}, {},
             {d("заменить крестовину", "CheckBox131"), d("отбои рамном", "CheckBox241")}},
        };
        const auto startWindow = [&remembered](Window &win) {
            win.w.session().ExtraDefects = remembered;
            for (const ExtraDefectEntry &e : remembered)
                win.w.form().addItem(u"ComboBox_Dop", e.Text);
        };
        const auto savedAct = [] {
            const QStringList acts = QDir(kvtest::ActsDir()).entryList({QStringLiteral("*.cod")}, QDir::Files);
            if (acts.size() != 1)
                return QByteArray();
            QFile file(kvtest::ActsDir() + u'/' + acts.first());
            const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            file.close();
            file.remove();
            return bytes;
        };
        kvtest::NoticeCatcher notices;
        QByteArray typedAct;
        int checklistDefects = 0, measured = 0, extras = 0, checklistKeys = 0, allKeys = 0;
        {
            Window keysWin;
            TAForm1 &w = keysWin.w;
            startWindow(keysWin);
            Keyboard kb;
            // The header forwards from its first field; the date is today's.
            kb.keys(QStringLiteral("C-S-Home Tab '5 Tab 'Кривичи Tab 'Петров Tab 'Иванов Tab 'ПЧ Tab 'Сидоров Tab 'ПЧЗ C-Home"));
            DefectFinder *finder = kvtest::Keys(w)->finder();
            // The gauge and level fields of the sheets.
            QSet<QWidget *> readings;
            for (const DefectKind &k : DefectKinds())
                if (HasRange(k))
                    readings.insert(w.control(QString::fromLatin1(k.control)));
            bool afterSwitch = false;
            for (const Place &p : note) {
                const bool sw = p.place.startsWith(QStringLiteral("Стр."));
                // "Стр." is selected: a switch's number after a switch keeps it,
                // the first switch goes past it, a track after a switch clears it.
                if (sw && !afterSwitch)
                    kb.keys(QStringLiteral("Right"));
                if (!sw && afterSwitch)
                    kb.keys(QStringLiteral("Delete"));
                kb.type(sw ? p.place.mid(4) : p.place);
                afterSwitch = sw;
                for (const QString &field : {p.kilometre, p.picket, p.lastPicket})
                    if (!field.isEmpty()) {
                        kb.keys(QStringLiteral("Tab"));
                        kb.type(field);
                    }
                const int before = kb.count;
                kb.keys(QStringLiteral("C-F"));
                QVERIFY(finder->isVisible());
                for (const Defect &defect : p.defects) {
                    QWidget *target = w.control(defect.control);
                    // Each word's first letters (at most three but in the last word, as notes abbreviate),
                    // until the finder shows the defect among its first three lines, as one reads them;
                    // on an empty line Enter is "Далее", so a letter at least.
                    const auto line = [&] {
                        for (int i = 0; i < 3; ++i)
                            if (kvtest::FinderControl(w, finder, i) == target)
                                return i;
                        return -1;
                    };
                    const auto shown = [&] { return line() >= 0 && !finder->filterField()->text().isEmpty(); };
                    // A reading's value is typed as soon as the words name its place: the
                    // readings listed are all of the wanted one's place (its gauge and level).
                    const auto placeNamed = [&] {
                        bool found = false;
                        for (int i = 0; i < finder->list()->count(); ++i) {
                            QWidget *c = kvtest::FinderControl(w, finder, i);
                            if (!readings.contains(c))
                                continue;
                            if (c->parentWidget() != target->parentWidget() || c->y() != target->y())
                                return false;
                            found = found || c == target;
                        }
                        return found && !finder->filterField()->text().isEmpty();
                    };
                    const bool reading = readings.contains(target);
                    const auto enough = [&] { return reading ? placeNamed() : shown(); };
                    const QStringList words = defect.words.split(u' ');
                    for (qsizetype i = 0; i < words.size() && !enough(); ++i) {
                        if (i > 0)
                            kb.type(QStringLiteral(" "));
                        for (qsizetype c = 0; c < words[i].size() && (c < 3 || i + 1 == words.size()); ++c) {
                            kb.type(words[i].mid(c, 1));
                            if (enough())
                                break;
                        }
                    }
                    // The reading's place named, its value follows in the line (and may choose the line).
                    if (!defect.value.isEmpty())
                        kb.type(u' ' + defect.value);
                    measured += reading ? 1 : 0;
                    // The wanted line second or third: Down to it.
                    for (int i = line(); i > 0; --i)
                        kb.keys(QStringLiteral("Down"));
                    QVERIFY2(kvtest::FinderControl(w, finder) == target,
                             qPrintable(defect.words + QStringLiteral(" [") + finder->filterField()->text() + QStringLiteral("] ")
                                       + focusedControl(w) + QStringLiteral(": ") + kvtest::FinderTexts(finder).value(0)));
                    kb.keys(QStringLiteral("Enter"));
                    ++checklistDefects;
                }
                checklistKeys += kb.count - before;
                if (p.extra >= 0) {
                    // A remembered extra defect: a few of its letters in the finder bring it with its deadline.
                    const QString text = remembered[std::size_t(p.extra)].Text;
                    for (QChar ch : text) {
                        if (!finder->filterField()->text().isEmpty() && kvtest::FinderTexts(finder).value(0).startsWith(text))
                            break;
                        kb.type(QString(ch));
                    }
                    kb.keys(QStringLiteral("Enter"));
                    QCOMPARE(w.form().text(u"ComboBox_Dop"), text);
                    ++extras;
                }
                // Enter on the empty line: "Далее".
                kb.keys(QStringLiteral("Enter"));
                QCOMPARE(focusedControl(w), QStringLiteral("Edit1"));
            }
            kb.keys(QStringLiteral("F4"));
            allKeys = kb.count;
            QCOMPARE(w.session().Defects.size(), std::size_t(checklistDefects + extras));
            typedAct = savedAct();
        }
        const int defects = checklistDefects + extras;
        qInfo("keys: %d in all for %d defects (%.1f each); %d for the %d checklist defects (%.1f each, %d readings)",
              allKeys, defects, double(allKeys) / defects, checklistKeys, checklistDefects,
              double(checklistKeys) / checklistDefects, measured);
        QVERIFY(checklistDefects >= 30 && measured >= 8 && note.size() >= 10 && extras == 2);
        QVERIFY2(checklistKeys <= 5 * checklistDefects, qPrintable(QString::number(checklistKeys)));
        QVERIFY2(allKeys <= 10 * defects, qPrintable(QString::number(allKeys)));
        QVERIFY(!typedAct.isEmpty());

        // The same act by the mouse: clicks on the boxes, the fields typed,
        // the remembered extra defect chosen from its list, "Следующее место", "Сохранить".
        Window mouseWin;
        TAForm1 &m = mouseWin.w;
        startWindow(mouseWin);
        auto click = [&](const QString &name) {
            QWidget *c = m.control(name);
            QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(6, c->height() / 2));
        };
        auto typeInto = [&](const QString &name, const QString &text) {
            QWidget *c = m.control(name);
            QTest::mouseClick(c, Qt::LeftButton);
            QLineEdit *e = qobject_cast<QLineEdit *>(c) ? qobject_cast<QLineEdit *>(c) : c->findChild<QLineEdit *>();
            // What the field held is cleared first: typing a number over a
            // selected «Стр.» would keep it, as the next switch's.
            e->selectAll();
            if (e->hasSelectedText())
                QTest::keyClick(e, Qt::Key_Backspace);
            for (QChar ch : text)
                QTest::sendKeyEvent(QTest::Click, e, ch == u' ' ? Qt::Key_Space : Qt::Key_unknown, QString(ch), {});
        };
        typeInto(QStringLiteral("ComboBoxNO"), QStringLiteral("5"));
        typeInto(QStringLiteral("ComboBox2"), QStringLiteral("Кривичи"));
        typeInto(QStringLiteral("Edit6"), QStringLiteral("Петров"));
        typeInto(QStringLiteral("Edit4"), QStringLiteral("Иванов"));
        typeInto(QStringLiteral("Edit5"), QStringLiteral("ПЧ"));
        typeInto(QStringLiteral("ComboBox7"), QStringLiteral("Сидоров"));
        typeInto(QStringLiteral("Edit7"), QStringLiteral("ПЧЗ"));
        for (const Place &p : note) {
            typeInto(QStringLiteral("Edit1"), p.place);
            m.Timer1Timer();
            const QString fields[] = {QStringLiteral("SpinEdit1"), QStringLiteral("ComboBox4"), QStringLiteral("ComboBox41")};
            const QString values[] = {p.kilometre, p.picket, p.lastPicket};
            for (int i = 0; i < 3; ++i)
                if (!values[i].isEmpty())
                    typeInto(fields[i], values[i]);
            for (const Defect &defect : p.defects) {
                if (qobject_cast<QAbstractButton *>(m.control(defect.control)))
                    click(defect.control);
                else
                    typeInto(defect.control, defect.value);
            }
            if (p.extra >= 0) {
                // Its list opened, its line clicked: the list closes up with it.
                auto *dop = qobject_cast<ComboBox *>(m.control(u"ComboBox_Dop"));
                dop->showPopup();
                QTRY_VERIFY(dop->view()->isVisible());
                const QModelIndex line = dop->view()->model()->index(dop->findText(remembered[std::size_t(p.extra)].Text), 0);
                QTest::mouseClick(dop->view()->viewport(), Qt::LeftButton, {}, dop->view()->visualRect(line).center());
                QTRY_VERIFY(!dop->view()->isVisible());
            }
            m.Timer1Timer();
            click(QStringLiteral("Dalee"));
        }
        m.Soh_menClick();
        QCOMPARE(m.session().Defects.size(), std::size_t(defects));
        QCOMPARE(notices.texts, QStringList());
        const QByteArray mouseAct = savedAct();
        QCOMPARE(typedAct.size(), mouseAct.size());
        QVERIFY(typedAct == mouseAct);
    }
};

KV_TEST_MAIN(TestKeyboard, QApplication)
#include "tst_keyboard.moc"
