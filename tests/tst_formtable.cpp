// The control table is typed in by hand; these checks catch the slips that
// would otherwise show only as a widget in the wrong place or a missing phrase.
#include "testenv.h"

#include "form/formtable.h"

#include <QCoreApplication>
#include <QHash>
#include <QRect>
#include <QSet>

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

} // namespace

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
};

KV_TEST_MAIN(TestFormTable, QCoreApplication)
#include "tst_formtable.moc"
