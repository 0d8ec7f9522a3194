// The control and command tables are typed in by hand; these checks catch the
// slips that would otherwise show only as a widget in the wrong place, a
// missing phrase or a rule reaching for a control that is not there. The form
// without widgets built over them is checked here too.
#include "testenv.h"

#include "form/formtable.h"
#include "tableform.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QHash>
#include <QRect>
#include <QRegularExpression>
#include <QSet>

#include <functional>
#include <stdexcept>

using namespace kv;

namespace {

bool IsFocusable(ControlKind k)
{
    switch (k) {
    case ControlKind::Edit:
    case ControlKind::ComboBox:
    case ControlKind::SortedComboBox:
    case ControlKind::SpinEdit:
    case ControlKind::DateEdit:
    case ControlKind::CheckBox:
    case ControlKind::RadioBox:
        return true;
    default:
        return false;
    }
}

QString NameOf(const ControlSpec &c)
{
    return QLatin1String(c.name);
}

using Call = std::function<void(TableForm &)>;

} // namespace

Q_DECLARE_METATYPE(Call)

class TestFormTable : public QObject {
    Q_OBJECT

private slots:
    void namesUniqueAndParentsFirst()
    {
        QHash<QString, const ControlSpec *> seen;
        for (const ControlSpec &c : FormControls()) {
            const QString name = NameOf(c);
            QVERIFY2(!seen.contains(name), qPrintable(name));
            if (c.parent) {
                const ControlSpec *p = seen.value(QLatin1String(c.parent));
                QVERIFY2(p, qPrintable(name + QStringLiteral(": parent missing or later")));
                QCOMPARE(p->kind, ControlKind::GroupBox);
            }
            seen.insert(name, &c);
        }
    }

    // Children are checked by their top left corner (and by their far edge
    // where the width or height is fixed); groups by their whole frame.
    void everyControlInsideItsParent()
    {
        const QRect window(0, 0, ClientWidth, ClientHeight);
        for (const ControlSpec &c : FormControls()) {
            QRect area = window;
            if (c.parent) {
                const ControlSpec *p = FindControl(QString::fromLatin1(c.parent));
                QVERIFY(p);
                area = QRect(0, 0, p->w, p->h);
            }
            const QString where = NameOf(c) + QStringLiteral(" in ")
                + (c.parent ? QString::fromLatin1(c.parent) : QStringLiteral("window"));
            QVERIFY2(area.contains(c.x, c.y), qPrintable(where));
            if (c.w > 0)
                QVERIFY2(c.x + c.w <= area.width(), qPrintable(where));
            if (c.h > 0)
                QVERIFY2(c.y + c.h <= area.height(), qPrintable(where));
        }
    }

    void initialStates_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<unsigned>("flags");
        const unsigned off = Disabled;
        QTest::newRow("CheckBox133") << QStringLiteral("CheckBox133") << off;
        QTest::newRow("CheckBox78") << QStringLiteral("CheckBox78") << off;
        QTest::newRow("CheckBox79") << QStringLiteral("CheckBox79") << off;
        QTest::newRow("Label72") << QStringLiteral("Label72") << off;
        QTest::newRow("ComboBox71") << QStringLiteral("ComboBox71") << off;
        QTest::newRow("Edit311") << QStringLiteral("Edit311") << off;
        QTest::newRow("RadioBox71") << QStringLiteral("RadioBox71") << unsigned(Ticked);
        QTest::newRow("RadioBox72") << QStringLiteral("RadioBox72") << unsigned(NoFlags);
        // "Далее" reads this label's flag to tell laying from replacing.
        QTest::newRow("Label73") << QStringLiteral("Label73") << unsigned(NoFlags);
        QTest::newRow("GroupBox_Str") << QStringLiteral("GroupBox_Str") << unsigned(NoFlags);
        QTest::newRow("GroupBox_Put") << QStringLiteral("GroupBox_Put") << unsigned(Hidden);
    }

    void initialStates()
    {
        QFETCH(QString, name);
        QFETCH(unsigned, flags);
        const ControlSpec *c = FindControl(name);
        QVERIFY(c);
        QCOMPARE(c->flags, flags);
    }

    void captionsAndItems()
    {
        // The two blanks are part of the phrase.
        QCOMPARE(Caption(u"Label12"), QStringLiteral("Шаблон:  15"));
        QCOMPARE(Caption(u"Label11"), QStringLiteral("Дополнительный "));
        QCOMPARE(Caption(u"ComboBox17"), QStringLiteral("ПД"));
        QCOMPARE(Caption(u"NoSuchControl"), QString());
        QVERIFY(!FindControl(u"Panel1"));

        const ControlSpec *responsible = FindControl(u"ComboBox17");
        QVERIFY(responsible);
        QCOMPARE(Items(*responsible), QStringList({QStringLiteral("ПДБ"), QStringLiteral("ПД"),
                                                   QStringLiteral("ПЧУ"), QStringLiteral("ПЧЗ"),
                                                   QStringLiteral("ПЧ")}));
        const ControlSpec *picket = FindControl(u"ComboBox41");
        QVERIFY(picket);
        QCOMPARE(Items(*picket).size(), 10);
        QCOMPARE(Items(*picket).last(), QStringLiteral("10"));
        const ControlSpec *section = FindControl(u"ComboBoxNO");
        QVERIFY(section);
        QCOMPARE(section->kind, ControlKind::SortedComboBox);
        QVERIFY(Items(*section).isEmpty());
    }

    // Every entry control is reached by Tab exactly once, and nothing else is.
    void tabOrderCoversEntryControls()
    {
        QSet<QString> inOrder;
        for (const char *name : TabOrder()) {
            const ControlSpec *c = FindControl(QString::fromLatin1(name));
            QVERIFY2(c, name);
            QVERIFY2(IsFocusable(c->kind), name);
            QVERIFY2(!inOrder.contains(QLatin1String(name)), name);
            inOrder.insert(QLatin1String(name));
        }
        for (const ControlSpec &c : FormControls()) {
            // The dispatcher panel is not part of the entry form's order.
            const bool dispatcher = c.parent && QLatin1String(c.parent) == QLatin1String("GroupBox_Disp");
            if (IsFocusable(c.kind) && !dispatcher)
                QVERIFY2(inOrder.contains(NameOf(c)), c.name);
        }
        // The place row as it reads, then the checklists; the header, filled once per act, last.
        const QStringList start{QStringLiteral("Edit1"), QStringLiteral("SpinEdit1"), QStringLiteral("ComboBox4"),
                                QStringLiteral("ComboBox41"), QStringLiteral("ComboBox17")};
        for (qsizetype i = 0; i < start.size(); ++i)
            QCOMPARE(QLatin1String(TabOrder()[std::size_t(i)]), start[i]);
        QCOMPARE(QLatin1String(TabOrder().back()), QLatin1String("Edit8"));
    }

    // A command's name is no control's, and its parent is a menu for a menu
    // item, otherwise a control or a command built before it.
    void commandsApartAndParentsFirst()
    {
        QSet<QString> seen;
        for (const CommandSpec &c : FormCommands()) {
            const QString name = QLatin1String(c.name);
            QVERIFY2(!seen.contains(name) && !FindControl(name), c.name);
            if (c.kind == CommandKind::MenuItem) {
                QVERIFY2(c.parent, c.name);
                const CommandSpec *menu = FindCommand(QString::fromLatin1(c.parent));
                QVERIFY2(menu && menu->kind == CommandKind::Menu && seen.contains(QLatin1String(c.parent)), c.name);
            } else if (c.parent) {
                QVERIFY2(FindControl(QString::fromLatin1(c.parent)) || seen.contains(QLatin1String(c.parent)), c.name);
            }
            seen.insert(name);
        }
        QVERIFY(!FindCommand(u"Edit1"));
    }

    // The user guide names every menu, menu item and button by its caption (in
    // «», as the guide quotes commands), and its table of keys (#keys) holds
    // every shortcut of the command table: a command added or renamed here and
    // not in the guide fails.
    void guideCoversEveryCommandAndKey()
    {
        QFile file(QStringLiteral(KV_SOURCE_DIR "/docs/guide/index.html"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(file.readAll());
        QString text = html;
        text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
        const qsizetype keysAt = html.indexOf(QStringLiteral("<h2 id=\"keys\">"));
        QVERIFY(keysAt >= 0);
        const QString keys = html.mid(keysAt, html.indexOf(QStringLiteral("<h2"), keysAt + 1) - keysAt);
        // The guide writes the keys as their caps read.
        const QHash<QString, QString> capOf{{QStringLiteral("Return"), QStringLiteral("Enter")},
                                            {QStringLiteral("Del"), QStringLiteral("Delete")}};
        QStringList missing;
        for (const CommandSpec &c : FormCommands()) {
            if (c.kind == CommandKind::Panel)
                continue;
            const QString caption = QString::fromUtf8(c.caption).trimmed();
            if (!caption.isEmpty() && !text.contains(u'«' + caption + u'»'))
                missing << caption;
            if (!c.shortcut)
                continue;
            for (const QString &sequence : QString::fromLatin1(c.shortcut).split(QStringLiteral("; "))) {
                QStringList caps;
                for (const QString &key : sequence.split(u'+'))
                    caps << QStringLiteral("<kbd>%1</kbd>").arg(capOf.value(key, key));
                if (!keys.contains(caps.join(u'+')))
                    missing << sequence;
            }
        }
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not in the guide: ") + missing.join(QStringLiteral(", "))));
    }

    // Every control and command starts on the form without widgets as the tables give it.
    void tableFormStartsFromTheTables()
    {
        TableForm f;
        for (const ControlSpec &c : FormControls()) {
            const QString name = NameOf(c);
            const QString caption = QString::fromUtf8(c.caption);
            QCOMPARE(f.enabled(name), !(c.flags & Disabled));
            QCOMPARE(f.visible(name), !(c.flags & Hidden));
            switch (c.kind) {
            case ControlKind::Edit:
                QCOMPARE(f.text(name), caption);
                break;
            case ControlKind::ComboBox:
            case ControlKind::SortedComboBox:
                QCOMPARE(f.text(name), caption);
                QCOMPARE(f.itemCount(name), int(Items(c).size()));
                break;
            case ControlKind::SpinEdit:
                QCOMPARE(f.spinValue(name), caption.toInt());
                QCOMPARE(f.text(name), caption);
                break;
            case ControlKind::CheckBox:
            case ControlKind::RadioBox:
                QCOMPARE(f.ticked(name), bool(c.flags & Ticked));
                QCOMPARE(f.caption(name), caption);
                break;
            case ControlKind::Label:
            case ControlKind::GroupBox:
                QCOMPARE(f.caption(name), caption);
                break;
            default:
                break;
            }
        }
        for (const CommandSpec &c : FormCommands()) {
            QCOMPARE(f.enabled(QString::fromLatin1(c.name)), !(c.flags & Disabled));
            QCOMPARE(f.visible(QString::fromLatin1(c.name)), !(c.flags & Hidden));
        }
        QCOMPARE(f.caption(u"Dalee"), QStringLiteral("Следующее место"));
        QVERIFY(!f.visible(u"Panel1"));
        QCOMPARE(f.item(u"ComboBox17", 0), QStringLiteral("ПДБ"));
        QCOMPARE(f.item(u"ComboBox17", 99), QString());
        QVERIFY(f.namesUsed().contains(QStringLiteral("Panel1")));
    }

    // A name in neither table, or a call the control's kind has not, is
    // refused where it is made, as the window refuses it.
    void tableFormRefuses_data()
    {
        QTest::addColumn<Call>("call");
        QTest::newRow("text of an unknown name") << Call([](TableForm &f) { f.text(u"Edit999"); });
        QTest::newRow("setText of an unknown name") << Call([](TableForm &f) { f.setText(u"edit1", QString()); });
        QTest::newRow("enabled of an unknown name") << Call([](TableForm &f) { f.enabled(u"N_Print"); });
        QTest::newRow("setVisible of an unknown name") << Call([](TableForm &f) { f.setVisible(u"Panel2", true); });
        QTest::newRow("setTicked of an unknown name") << Call([](TableForm &f) { f.setTicked(u"CheckBox999", true); });
        QTest::newRow("text of a label") << Call([](TableForm &f) { f.text(u"Label1"); });
        QTest::newRow("caption of an edit") << Call([](TableForm &f) { f.caption(u"Edit1"); });
        QTest::newRow("caption of a menu item") << Call([](TableForm &f) { f.caption(u"N_Prt"); });
        QTest::newRow("setText of a spin edit") << Call([](TableForm &f) { f.setText(u"SpinEdit1", QString()); });
        QTest::newRow("spin value of an edit") << Call([](TableForm &f) { f.spinValue(u"Edit1"); });
        QTest::newRow("items of an edit") << Call([](TableForm &f) { f.addItem(u"Edit1", QString()); });
        QTest::newRow("tick of a label") << Call([](TableForm &f) { f.setTicked(u"Label73", true); });
        QTest::newRow("selection in a combo box") << Call([](TableForm &f) { f.selectText(u"ComboBox2", 0, 1); });
        QTest::newRow("focus on a menu item") << Call([](TableForm &f) { f.setFocus(u"V_Wd"); });
        QTest::newRow("a question with no answer") << Call([](TableForm &f) { f.askSaveFirst(); });
    }
    void tableFormRefuses()
    {
        QFETCH(Call, call);
        TableForm f;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, call(f));
    }

    // What the window's widgets do beyond keeping a value: a radio box clears
    // its group, a tick runs the click rule, a combo box's new text its change
    // rule, a sorted box keeps its order, a spin edit its range.
    void tableFormBehavesAsTheWidgets()
    {
        TableForm f;
        QStringList clicks, changes;
        f.onClick = [&](QStringView name) { clicks << name.toString(); };
        f.onTextChanged = [&](QStringView name) { changes << name.toString(); };

        f.setTicked(u"RadioBox72", true);
        QVERIFY(!f.ticked(u"RadioBox71"));
        f.setTicked(u"RadioBox72", true); // already ticked: no rule runs again
        f.setTicked(u"RadioBox71", false); // unticking a radio box runs nothing
        f.setTicked(u"CheckBox73", true);
        f.setTicked(u"CheckBox73", false);
        QCOMPARE(clicks, (QStringList{QStringLiteral("RadioBox72"), QStringLiteral("CheckBox73"),
                                      QStringLiteral("CheckBox73")}));

        f.setText(u"ComboBoxNO", QStringLiteral("12"));
        f.setText(u"ComboBoxNO", QStringLiteral("12"));
        f.setText(u"Edit6", QStringLiteral("Петров"));
        QCOMPARE(changes, QStringList{QStringLiteral("ComboBoxNO")});

        for (const char16_t *station : {u"Орша", u"борисов", u"Минск", u"Жодино"})
            f.addItem(u"ComboBox2", QString::fromUtf16(station));
        QStringList items;
        for (int i = 0; i < f.itemCount(u"ComboBox2"); ++i)
            items << f.item(u"ComboBox2", i);
        QCOMPARE(items, (QStringList{QStringLiteral("борисов"), QStringLiteral("Жодино"), QStringLiteral("Минск"),
                                     QStringLiteral("Орша")}));
        f.clearItems(u"ComboBox2");
        QCOMPARE(f.itemCount(u"ComboBox2"), 0);
        f.addItem(u"ComboBox_Dop", QStringLiteral("я"));
        f.addItem(u"ComboBox_Dop", QStringLiteral("а"));
        QCOMPARE(f.item(u"ComboBox_Dop", 0), QStringLiteral("я")); // unsorted: as added

        f.setSpinValue(u"SpinEdit1", 1200);
        QCOMPARE(f.spinValue(u"SpinEdit1"), 999);
        f.setSpinValue(u"SpinEdit1", -3);
        QCOMPARE(f.text(u"SpinEdit1"), QStringLiteral("0"));

        f.setText(u"Edit1", QStringLiteral("Стр.5"));
        f.setFocus(u"Edit1");
        QCOMPARE(f.focus(), QStringLiteral("Edit1"));
        QCOMPARE(f.selectionLength(), 5);
        f.selectText(u"Edit231", 1, 2);
        QCOMPARE(f.focus(), QStringLiteral("Edit231"));
        QCOMPARE(f.selectionStart(), 1);
    }

    // The date edit's fixed places: what it shows of a text set.
    void tableFormDateEdit_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("shown");
        QTest::newRow("whole date") << QStringLiteral("05.03.2012") << QStringLiteral("05.03.2012");
        QTest::newRow("short parts") << QStringLiteral("5.3.2012") << QStringLiteral("5 .3 .2012");
        QTest::newRow("no such day kept") << QStringLiteral("31.02.2012") << QStringLiteral("31.02.2012");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("letters only") << QStringLiteral("вчера") << QString();
        QTest::newRow("too long") << QStringLiteral("05.03.20124") << QStringLiteral("05.03.2012");
    }
    void tableFormDateEdit()
    {
        QFETCH(QString, set);
        QFETCH(QString, shown);
        TableForm f;
        f.setText(u"DateEdit1", set);
        QCOMPARE(f.text(u"DateEdit1"), shown);
    }

    // Questions take the queued answers in order and are recorded with what
    // they named; notices, messages and beeps are kept for the test to read.
    void tableFormQuestionsAndNotices()
    {
        TableForm f;
        f.saveFirstAnswers = {SaveAnswer::Drop, SaveAnswer::Cancel};
        f.existingActAnswers = {ExistingActAnswer::Replace};
        f.saveConflictAnswers = {SaveConflictAnswer::SaveCopy};
        f.takeOverLockAnswers = {true};
        QCOMPARE(f.askSaveFirst(), SaveAnswer::Drop);
        QCOMPARE(f.askExistingAct(QStringLiteral("ПД-1.cod"), QStringLiteral("заголовки разные")),
                 ExistingActAnswer::Replace);
        QCOMPARE(f.askSaveConflict(QStringLiteral("ПД-2.cod"), true), SaveConflictAnswer::SaveCopy);
        QVERIFY(f.askTakeOverLock(QStringLiteral("ПД-3.cod"), QStringLiteral("Иванов@PC-3 с 09:41")));
        QCOMPARE(f.askSaveFirst(), SaveAnswer::Cancel);
        QCOMPARE(f.questions, (QStringList{QStringLiteral("askSaveFirst"),
                                           QStringLiteral("askExistingAct ПД-1.cod|заголовки разные"),
                                           QStringLiteral("askSaveConflict ПД-2.cod gone"),
                                           QStringLiteral("askTakeOverLock ПД-3.cod|Иванов@PC-3 с 09:41"),
                                           QStringLiteral("askSaveFirst")}));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, f.askTakeOverLock(QString(), QString()));

        f.showNotice(QStringLiteral("Сохранено"), false);
        f.showNotice(QStringLiteral("Нет даты"), true);
        f.showStatus(QStringLiteral("Настройки записаны"));
        f.beep();
        QCOMPARE(f.notices, (QList<TableForm::Notice>{{QStringLiteral("Сохранено"), false},
                                                      {QStringLiteral("Нет даты"), true}}));
        QCOMPARE(f.noticeTexts(), (QStringList{QStringLiteral("Сохранено"), QStringLiteral("Нет даты")}));
        QCOMPARE(f.statuses, QStringList{QStringLiteral("Настройки записаны")});
        QCOMPARE(f.beeps, 1);
    }

    // Every name the rules reach the form by is in one of the tables: the
    // names written in the rules' sources (u"Edit1", QLatin1String("GroupBox_Str")).
    void rulesUseOnlyTabledNames()
    {
        static const QRegularExpression literal(
            QStringLiteral(R"re((?:\bu|QLatin1String\()"([A-Za-z_][A-Za-z0-9_]*)")re"));
        QStringList unknown;
        int found = 0;
        for (const char *folder : {"entry", "dispatch"}) {
            QDirIterator files(QStringLiteral(KV_SOURCE_DIR "/src/") + QLatin1String(folder), QDir::Files);
            while (files.hasNext()) {
                QFile file(files.next());
                QVERIFY(file.open(QIODevice::ReadOnly));
                const QString source = QString::fromUtf8(file.readAll());
                for (const QRegularExpressionMatch &m : literal.globalMatch(source)) {
                    ++found;
                    if (!TableForm::Knows(m.captured(1)))
                        unknown << QFileInfo(file.fileName()).fileName() + u':' + m.captured(1);
                }
            }
        }
        QVERIFY2(found > 0, "no name found in the rules' sources");
        QCOMPARE(unknown, QStringList());
    }
};

KV_TEST_MAIN(TestFormTable, QCoreApplication)
#include "tst_formtable.moc"
