// Whole places entered on the form without widgets, as the window runs them:
// the form's rules between presses, and the records one press of "Следующее
// место" appends. Due dates are written out: counted from 14.04.2015, a
// Tuesday, moved off weekends and holidays.
#include "form/formtable.h"
#include "formrules.h"
#include "testenv.h"

#include <QtTest>

#include <memory>

using namespace kv;
using kvtest::Apply;
using kvtest::D;
using kvtest::RuleDrive;

namespace {

// The header date used unless a row names its own. Expected due dates below count from it: 1 day
// gives 15.04.2015, 21 days Tuesday 05.05.2015 and 30 days Thursday 14.05.2015.
const QString kDate = QStringLiteral("14.04.2015"); // a Tuesday
// The same day as kDate, passed by start() to every RuleDrive as today.
const QDate kToday(2015, 4, 14);

// One record as a line, so a whole place compares in one go and a mismatch
// shows which record differs.
QString Line(int kind, const QString &place, const QString &detail, const QString &due)
{
    // The kind fills %1 first. The three strings then go in one multi-argument arg call, which
    // substitutes in a single pass, so a place or detail holding text such as "%3" is not replaced
    // again. Example: Line(82, "Стр12", "1530.", "20.04.2015") gives "82 | Стр12 | 1530. |
    // 20.04.2015".
    return QStringLiteral("%1 | %2 | %3 | %4").arg(kind).arg(place, detail, due);
}

// Lines come in the order the records were appended, so comparing with a list also checks that
// order. Dates go through FormatDate so they compare in the dd.mm.yyyy form of the expected
// strings.
QStringList Lines(const Session &s)
{
    QStringList out;
    for (const DefectRecord &r : s.Defects)
        out << Line(r.Kind, r.Place, r.Detail, FormatDate(r.DueDate));
    return out;
}

// A header that lets a press through.
void Header(Form &f, const QString &date = kDate)
{
    // Station, section, master and date are the fields the refusal rows show a press needs.
    // Leaving any of them empty turns a case into a refusal with the station or date notice.
    Apply(f, {QStringLiteral("DateEdit1=") + date, QStringLiteral("ComboBoxNO=12"), QStringLiteral("ComboBox2=Станция"),
              QStringLiteral("Edit6=Петров")});
}

// Follows the chain of parent names through FindControl, so a box nested in a panel inside the
// group still counts. The walk stops with false when a parent is null or its name is not found.
bool Inside(const ControlSpec &ctl, const char *group)
{
    for (const char *p = ctl.parent; p;) {
        if (qstrcmp(p, group) == 0)
            return true;
        const ControlSpec *up = FindControl(QString::fromLatin1(p));
        p = up ? up->parent : nullptr;
    }
    return false;
}

// Gives every check box under the named group, in FormControls order. The checklist cases tick
// these all at once, so they follow the form's own list rather than a typed one.
QStringList CheckBoxesOf(const char *group)
{
    QStringList out;
    for (const ControlSpec &ctl : FormControls())
        if (ctl.kind == ControlKind::CheckBox && Inside(ctl, group))
            out << QString::fromLatin1(ctl.name);
    return out;
}

// Text, ticks and enabled flags of every entry control: what a refused press must leave alone.
QStringList Snapshot(Form &f)
{
    // Each control adds one line for its value, if it has one, and one for its enabled flag. Two
    // snapshots taken on the same form line up entry for entry.
    QStringList out;
    for (const ControlSpec &ctl : FormControls()) {
        const QString name = QString::fromLatin1(ctl.name);
        switch (ctl.kind) {
        case ControlKind::Edit:
        case ControlKind::ComboBox:
        case ControlKind::SortedComboBox:
        case ControlKind::DateEdit:
            // Edits, combo boxes and date edits are compared by their text.
            out << name + u'=' + f.text(name);
            break;
        case ControlKind::CheckBox:
        case ControlKind::RadioBox:
            // Check and radio boxes are compared by their tick, written as + or -.
            out << name + (f.ticked(name) ? QStringLiteral("+") : QStringLiteral("-"));
            break;
        // Labels and any other kinds carry no value here. Only their enabled flag, added below, is
        // compared.
        default:
            break;
        }
        // Added for every control, labels included, so a refused press that greys or enables
        // anything shows up.
        out << name + (f.enabled(name) ? QStringLiteral(" on") : QStringLiteral(" off"));
    }
    return out;
}

// Gives the items in drop-down order, so a comparison also checks their order, as stations does
// for its sorted lists.
QStringList Items(Form &f, QStringView box)
{
    QStringList out;
    for (int i = 0; i < f.itemCount(box); ++i)
        out << f.item(box, i);
    return out;
}

// The place part of the form as it is after every press and every reset.
void VerifyReset(Form &f)
{
    // Both checklists must be clear, not only the visible one.
    for (const char *group : {"GroupBox_Str", "GroupBox_Put"})
        for (const QString &box : CheckBoxesOf(group))
            QVERIFY2(!f.ticked(box), qPrintable(box));
    // Lay, RadioBox71, is the default wording. RadioBox72 switches the crossing sentences to
    // replace, as the "replaced outer" row of trackFreeText shows.
    QVERIFY(f.ticked(u"RadioBox71"));
    QVERIFY(!f.ticked(u"RadioBox72"));
    for (const char16_t *name :
         {u"ComboBox141", u"Edit231", u"Edit232", u"Edit233", u"Edit234", u"Edit235", u"Edit236", u"Edit237",
          u"Edit238", u"Edit239", u"Edit2310", u"Edit12", u"Edit13", u"ComboBox341", u"ComboBox_Dop", u"ComboBox_DD",
          u"ComboBox4", u"ComboBox41"})
        QVERIFY2(f.text(name).isEmpty(), qPrintable(QString::fromUtf16(name)));
    // The place returns to the bare prefix "Стр.", which refusals treat the same as an empty
    // place. Pressing again without typing a place is therefore refused.
    QCOMPARE(f.text(u"Edit1"), QStringLiteral("Стр."));
    // The tie-plate count returns to 1 and, as checked below, is greyed again.
    QCOMPARE(f.text(u"Edit311"), QStringLiteral("1"));
    // ПД is the default responsible. The second press in switchPlace shows it gives
    // ResponsibleIndex 1.
    QCOMPARE(f.text(u"ComboBox17"), QStringLiteral("ПД"));
    // These dependents are enabled only by their parent ticks, as clickRules shows. With those
    // ticks cleared they must be grey again.
    for (const char16_t *name : {u"CheckBox133", u"ComboBox71", u"CheckBox78", u"CheckBox79", u"Label72", u"Edit311"})
        QVERIFY2(!f.enabled(name), qPrintable(QString::fromUtf16(name)));
    // Label73 starts enabled and is greyed only by RadioBox72, so after the return to RadioBox71
    // it is on.
    QVERIFY(f.enabled(u"Label73"));
}

} // namespace

// Each case builds a fresh RuleDrive through start(). It then drives the form with Apply, setText,
// tick, closeUp and dalee, and checks session and form. cleanup then fails the case if a notice is
// left over.
class TestEntry : public QObject {
    Q_OBJECT
    // The form of the case; a notice it did not expect fails it.
    std::unique_ptr<RuleDrive> m_drive;

    // Replaces any earlier drive. A case whose cleanup stopped early still gets a fresh form dated
    // kToday.
    RuleDrive &start()
    {
        m_drive = std::make_unique<RuleDrive>(kToday);
        return *m_drive;
    }

private slots:
    // Runs after every case and every data row. A case that expects a notice must clear
    // form.notices itself, as refusals does, or this check fails it.
    void cleanup()
    {
        // A case that never called start() leaves m_drive null and is not checked.
        if (m_drive)
            QCOMPARE(m_drive->form.noticeTexts(), QStringList());
        // A failed QCOMPARE above returns before this line. The next start() replaces the drive
        // anyway.
        m_drive.reset();
    }

    // A switch with a few defects: records, the header's normalisation and the form after the press.
    void switchPlace()
    {
        RuleDrive &w = start();
        Form &f = w.form;
        // The header is typed in lower case so the press's normalisation can be checked after it.
        // The section box gets "123", yet the records below carry "12".
        Apply(f, {QStringLiteral("DateEdit1=") + kDate, QStringLiteral("ComboBoxNO=123"),
                  QStringLiteral("ComboBox2=минск - орша"), QStringLiteral("Edit6=петров п.п."),
                  QStringLiteral("Edit4=сидоров"), QStringLiteral("Edit5=пч"), QStringLiteral("ComboBox7=иванов"),
                  QStringLiteral("ComboBox8=ко")});
        // The place stays "Стр12" despite kilometre 7, since no first picket is chosen (compare
        // the "last picket alone" row of composePlace). The value must survive the press.
        f.setSpinValue(u"SpinEdit1", 7);
        // CheckBox310 lies on the hidden plain-track checklist and is ignored.
        Apply(f, {QStringLiteral("Edit1=стр12"), QStringLiteral("ComboBox17=ПЧЗ"), QStringLiteral("CheckBox134"),
                  QStringLiteral("CheckBox135"), QStringLiteral("CheckBox126"), QStringLiteral("CheckBox127"),
                  QStringLiteral("ComboBox141=3"), QStringLiteral("Edit231=1530"), QStringLiteral("Edit2310=6"),
                  QStringLiteral("CheckBox310"), QStringLiteral("ComboBox71=2.5")});
        // dalee is the press of "Следующее место". Here it appends this place's records to
        // session.Defects and resets the place part of the form.
        w.dalee();

        // The typed "стр12" returns with only its first letter capitalised. No dot is added.
        const QString place = QStringLiteral("Стр12");
        // Counting from Tuesday 14.04: the two frame rails give 2 and 3 at 30 days. Both roots
        // give the single kind 38 at 6 days (Monday 20.04). Rod 3 gives 80 at one day. Edit231's
        // 1530 becomes kind 82 with a full stop, and Edit2310's 6 becomes 91 with " мм." at 10
        // days (Friday 24.04).
        QCOMPARE(Lines(w.session), (QStringList{
                                         Line(2, place, {}, QStringLiteral("14.05.2015")),
                                         Line(3, place, {}, QStringLiteral("14.05.2015")),
                                         Line(38, place, {}, QStringLiteral("20.04.2015")),
                                         Line(80, place, {}, QStringLiteral("15.04.2015")),
                                         Line(82, place, QStringLiteral("1530."), QStringLiteral("20.04.2015")),
                                         Line(91, place, QStringLiteral("6 мм."), QStringLiteral("24.04.2015")),
                                     }));
        // Every record shares the header and the responsible. With the listed title ПЧЗ the index
        // is 3 and no name is stored, and DoneDate starts at 0.
        for (const DefectRecord &r : w.session.Defects) {
            QCOMPARE(int(r.ResponsibleIndex), 3);
            QCOMPARE(r.ResponsibleName, QString());
            QCOMPARE(r.Station, QStringLiteral("Минск - Орша"));
            // The records carry "12" while the box, checked below, still shows the typed "123".
            QCOMPARE(r.Section, QStringLiteral("12"));
            QCOMPARE(r.DoneDate, 0.0);
        }
        // Appending sets Modified. A refused press leaves it false, as refusals checks.
        QVERIFY(w.session.State.Modified);

        // The header stays, its names capitalised; the titles are left as typed.
        QCOMPARE(f.text(u"ComboBox2"), QStringLiteral("Минск - Орша"));
        QCOMPARE(f.text(u"ComboBoxNO"), QStringLiteral("123"));
        QCOMPARE(f.text(u"Edit6"), QStringLiteral("Петров п.п."));
        QCOMPARE(f.text(u"Edit4"), QStringLiteral("Сидоров"));
        QCOMPARE(f.text(u"Edit5"), QStringLiteral("пч"));
        QCOMPARE(f.text(u"ComboBox7"), QStringLiteral("Иванов"));
        QCOMPARE(f.text(u"ComboBox8"), QStringLiteral("ко"));
        QCOMPARE(f.text(u"DateEdit1"), kDate);
        QCOMPARE(f.spinValue(u"SpinEdit1"), 7);
        // The road-sign number was set without its tick and survives the reset, unlike the other
        // place fields.
        QCOMPARE(f.text(u"ComboBox71"), QStringLiteral("2.5"));
        VerifyReset(f);

        // The next place adds to the same act.
        Apply(f, {QStringLiteral("Edit1=Стр.14"), QStringLiteral("CheckBox131")});
        w.dalee();
        // Six plus one: the second press appends to the same session rather than starting a new
        // list.
        QCOMPARE(w.session.Defects.size(), std::size_t(7));
        // CheckBox131 gives kind 1 at 21 days: 14.04 + 21 = Tuesday 05.05.2015.
        QCOMPARE(Lines(w.session).last(), Line(1, QStringLiteral("Стр.14"), {}, QStringLiteral("05.05.2015")));
        // The reset set ComboBox17 back to ПД, so this record gets index 1, not the 3 of the first
        // place.
        QCOMPARE(int(w.session.Defects.back().ResponsibleIndex), 1);
    }

    // Everything on the switch checklist at once: the order of appending and every due date.
    void switchChecklistOrder()
    {
        RuleDrive &w = start();
        Form &f = w.form;
        Header(f);
        Apply(f, {QStringLiteral("Edit1=Стр.1")});
        // Ticks every switch box at once, the adjoining box and both rails and roots included.
        // Pairs therefore come out merged: 4 and 5 instead of 2 and 3, 38 for both roots, 21 for
        // both sags.
        Apply(f, CheckBoxesOf("GroupBox_Str"));
        // Rod 1 gives kind 78. The odd-numbered edits carry measurements 1521 to 1525, the
        // even-numbered ones 1 to 5 mm.
        Apply(f, {QStringLiteral("ComboBox141=1"), QStringLiteral("Edit231=1521"), QStringLiteral("Edit233=1522"),
                  QStringLiteral("Edit235=1523"), QStringLiteral("Edit237=1524"), QStringLiteral("Edit239=1525"),
                  QStringLiteral("Edit232=1"), QStringLiteral("Edit234=2"), QStringLiteral("Edit236=3"),
                  QStringLiteral("Edit238=4"), QStringLiteral("Edit2310=5")});
        w.dalee();

        // Runs of Kinds in the order they are appended, each with its due date.
        const struct {
            const char *due;
            QList<int> kinds;
        } runs[] = {
            {"05.05.2015", {1}},
            {"14.05.2015", {4, 5}},
            {"28.04.2015", {54, 55, 56, 57, 7}},
            {"17.04.2015", {8, 9}},
            {"20.04.2015", {10, 11, 12, 13, 14, 38}},
            {"17.04.2015", {17}},
            {"28.04.2015", {18}},
            {"21.04.2015", {39, 21}},
            {"17.04.2015", {22, 23, 24, 25, 26}},
            {"20.04.2015", {27, 28, 29, 30, 31}},
            {"15.04.2015", {78}},
            {"28.04.2015", {32, 33}},
            {"21.04.2015", {34, 35, 36, 37}},
            {"28.04.2015", {40, 41}},
            {"16.04.2015", {42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53}},
            {"20.04.2015", {58, 59, 60, 61, 62, 63, 64, 65}},
            {"14.05.2015", {66, 67, 68, 69}},
            {"17.04.2015", {70, 71, 72, 73, 74, 75, 76, 77}},
            {"20.04.2015", {81}},
        };
        // The checklist runs come first, then the measured records. Edit231, 233, 235, 237 and 239
        // give kinds 82 to 86 with "1521." to "1525." at 6 days. Edit232, 234, 236, 238 and 2310
        // give 87 to 91 with "1 мм." to "5 мм." at 10 days.
        QStringList want;
        for (const auto &run : runs)
            for (int k : run.kinds)
                want << Line(k, QStringLiteral("Стр.1"), {}, QLatin1String(run.due));
        for (int i = 0; i < 5; ++i)
            want << Line(82 + i, QStringLiteral("Стр.1"), QString::number(1521 + i) + u'.', QStringLiteral("20.04.2015"));
        for (int i = 0; i < 5; ++i)
            want << Line(87 + i, QStringLiteral("Стр.1"), QString::number(1 + i) + QStringLiteral(" мм."),
                         QStringLiteral("24.04.2015"));
        // One comparison of the whole list pins both the set of kinds and their order.
        QCOMPARE(Lines(w.session), want);
        VerifyReset(f);
    }

    // Everything on the plain-track checklist at a crossing given by kilometre and pickets.
    void trackChecklistOrder()
    {
        RuleDrive &w = start();
        Form &f = w.form;
        Header(f);
        // Kilometre 125 with pickets 4 and 5 and an empty track number makes the place "125 км 4-5
        // пк".
        f.setSpinValue(u"SpinEdit1", 125);
        // A responsible not among the titles is kept as a name with index 5, as the loop at the
        // end checks.
        Apply(f, {QStringLiteral("Edit1="), QStringLiteral("ComboBox4=4"), QStringLiteral("ComboBox41=5"),
                  QStringLiteral("ComboBox17=Мастер Кравец"), QStringLiteral("CheckBox131")});
        Apply(f, CheckBoxesOf("GroupBox_Put"));
        // The road-sign number goes into the sign sentence. 1524 and 8 become kinds 92 and 93.
        // Three tie plates and a cluster of five become free-text sentences.
        Apply(f, {QStringLiteral("ComboBox71=1.3.1"), QStringLiteral("Edit12=1524"), QStringLiteral("Edit13=8"),
                  QStringLiteral("Edit311=3"), QStringLiteral("ComboBox341=5")});
        w.dalee();

        const QString place = QStringLiteral("125 км 4-5 пк");
        // Crossing records carry this prefixed form; every other record uses the place alone.
        const QString crossing = QStringLiteral("Переезд 125 км 4-5 пк");
        // The crossing group is appended first: kind 96, then three kind-0 sentences. With both
        // the outer and inner boxes ticked, the slab sentence names both decks.
        QStringList want{
            Line(96, crossing, {}, QStringLiteral("21.04.2015")),
            Line(0, crossing, QStringLiteral("Установить дорожные знак(и) 1.3.1"), QStringLiteral("14.05.2015")),
            Line(0, crossing, QStringLiteral("Уложить плиту(ы) наружного и внутреннего настила по типовому."),
                 QStringLiteral("28.04.2015")),
            Line(0, crossing, QStringLiteral("Уложить контррельс(ы) по типовому."), QStringLiteral("28.04.2015")),
            Line(92, place, QStringLiteral("1524."), QStringLiteral("20.04.2015")),
            Line(93, place, QStringLiteral("8 мм."), QStringLiteral("20.04.2015")),
        };
        // The rest of the plain-track checklist, in appending order. An empty detail marks a
        // checklist kind, kind 0 a written sentence. The cluster of five is due the next day,
        // 15.04, and kinds 106 and 107 fall on Monday 15.06.2015.
        const struct {
            int kind;
            const char *detail;
            const char *due;
        } rest[] = {
            {97, "", "05.05.2015"}, {98, "", "05.05.2015"}, {99, "", "05.05.2015"}, {100, "", "05.05.2015"},
            {101, "", "14.05.2015"}, {0, "Заменить 3 подкладки.", "20.04.2015"}, {102, "", "14.05.2015"},
            {103, "", "28.04.2015"}, {104, "", "28.04.2015"}, {105, "", "17.04.2015"}, {106, "", "15.06.2015"},
            {107, "", "15.06.2015"}, {108, "", "20.04.2015"}, {109, "", "20.04.2015"}, {110, "", "14.05.2015"},
            {0, "Устранить куст из 5 шпал.", "15.04.2015"}, {111, "", "20.04.2015"}, {114, "", "20.04.2015"},
            {115, "", "20.04.2015"}, {116, "", "20.04.2015"}, {112, "", "28.04.2015"}, {113, "", "28.04.2015"},
            {117, "", "15.04.2015"}, {118, "", "21.04.2015"}, {119, "", "21.04.2015"}, {120, "", "21.04.2015"},
            {121, "", "14.05.2015"},
        };
        for (const auto &r : rest)
            want << Line(r.kind, place, QString::fromUtf8(r.detail), QLatin1String(r.due));
        QCOMPARE(Lines(w.session), want);
        for (const DefectRecord &r : w.session.Defects) {
            // The unlisted responsible from ComboBox17 gives index 5 and is stored by name on
            // every record.
            QCOMPARE(int(r.ResponsibleIndex), 5);
            QCOMPARE(r.ResponsibleName, QStringLiteral("Мастер Кравец"));
            // The station comes from Header, which types it already capitalised.
            QCOMPARE(r.Station, QStringLiteral("Станция"));
            QCOMPARE(r.Section, QStringLiteral("12"));
        }
        VerifyReset(f);
    }

    // Which of a group of related ticks gives which Kinds.
    void combinations_data()
    {
        // Settings are written as these rows pass them to Apply: "name=text" sets a text, a bare
        // name ticks a box and "!name" clears it.
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QList<int>>("kinds");
        QTest::addColumn<QString>("due"); // of every record of the row
        QTest::newRow("both frame rails") << QStringList{QStringLiteral("CheckBox134"), QStringLiteral("CheckBox135")}
                                          << QList<int>{2, 3} << QStringLiteral("14.05.2015");
        // Adding the adjoining box replaces the frame-rail pair 2, 3 with 4, 5 rather than adding
        // to it.
        QTest::newRow("frame rails and adjoining")
            << QStringList{QStringLiteral("CheckBox134"), QStringLiteral("CheckBox135"), QStringLiteral("CheckBox133")}
            << QList<int>{4, 5} << QStringLiteral("14.05.2015");
        // Ticks 134, then the adjoining 133, clears 134 and ticks 135. The adjoining tick
        // survives, and with one rail left the press gives kind 5 alone.
        QTest::newRow("adjoining kept while its rails are cleared")
            << QStringList{QStringLiteral("CheckBox134"), QStringLiteral("CheckBox133"), QStringLiteral("!CheckBox134"),
                           QStringLiteral("CheckBox135")}
            << QList<int>{5} << QStringLiteral("14.05.2015");
        QTest::newRow("left root") << QStringList{QStringLiteral("CheckBox126")} << QList<int>{15} << QStringLiteral("20.04.2015");
        QTest::newRow("right root") << QStringList{QStringLiteral("CheckBox127")} << QList<int>{16} << QStringLiteral("20.04.2015");
        // Both roots give kind 38, not 15 and 16. Both sags likewise give 21 below.
        QTest::newRow("both roots") << QStringList{QStringLiteral("CheckBox126"), QStringLiteral("CheckBox127")}
                                    << QList<int>{38} << QStringLiteral("20.04.2015");
        QTest::newRow("left sag") << QStringList{QStringLiteral("CheckBox124")} << QList<int>{19} << QStringLiteral("21.04.2015");
        QTest::newRow("right sag") << QStringList{QStringLiteral("CheckBox125")} << QList<int>{20} << QStringLiteral("21.04.2015");
        QTest::newRow("both sags") << QStringList{QStringLiteral("CheckBox124"), QStringLiteral("CheckBox125")}
                                   << QList<int>{21} << QStringLiteral("21.04.2015");
        // Rod item 2 gives 79. Item 4 gives nothing, so that row expects no records and an empty
        // date.
        QTest::newRow("second rod") << QStringList{QStringLiteral("ComboBox141=2")} << QList<int>{79} << QStringLiteral("15.04.2015");
        QTest::newRow("no such rod") << QStringList{QStringLiteral("ComboBox141=4")} << QList<int>{} << QString();
        // The row's Edit1 comes after the base "Стр.2" in the list and replaces it. The place
        // becomes track 1, where CheckBox71 and CheckBox72 give 94 and 95.
        QTest::newRow("grooves") << QStringList{QStringLiteral("Edit1=1"), QStringLiteral("CheckBox71")}
                                 << QList<int>{94} << QStringLiteral("21.04.2015");
        QTest::newRow("approaches") << QStringList{QStringLiteral("Edit1=1"), QStringLiteral("CheckBox72")}
                                    << QList<int>{95} << QStringLiteral("21.04.2015");
    }
    void combinations()
    {
        QFETCH(QStringList, settings);
        QFETCH(QList<int>, kinds);
        QFETCH(QString, due);
        RuleDrive &w = start();
        Form &f = w.form;
        Header(f);
        // The base place comes first, so a row's own Edit1 setting wins.
        Apply(f, QStringList{QStringLiteral("Edit1=Стр.2")} + settings);
        w.dalee();
        QList<int> got;
        // Each record's date must equal the row's. A row with no records never enters this loop,
        // so its empty due is not compared.
        for (const DefectRecord &r : w.session.Defects) {
            got << r.Kind;
            QCOMPARE(FormatDate(r.DueDate), due);
        }
        QCOMPARE(got, kinds);
    }

    // The free-text defects of the plain track, at a track number (no crossing prefix).
    void trackFreeText_data()
    {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QStringList>("details");
        QTest::addColumn<QStringList>("dues");
        // The slab and counter-rail boxes several rows share.
        const QString slabs = QStringLiteral("CheckBox76"), rails = QStringLiteral("CheckBox77");
        // With neither the outer nor the inner box ticked, the slab sentence names no deck. Both
        // are due in 14 days, Tuesday 28.04.2015.
        QTest::newRow("laid by the standard") << QStringList{slabs, rails}
                                             << QStringList{QStringLiteral("Уложить плиту(ы) настила по типовому."),
                                                            QStringLiteral("Уложить контррельс(ы) по типовому.")}
                                             << QStringList{QStringLiteral("28.04.2015"), QStringLiteral("28.04.2015")};
        // RadioBox72 turns "Уложить ... по типовому" into "Заменить", without the closing "по
        // типовому".
        QTest::newRow("replaced outer") << QStringList{QStringLiteral("RadioBox72"), slabs, QStringLiteral("CheckBox78"),
                                                       rails}
                                        << QStringList{QStringLiteral("Заменить плиту(ы) наружного настила."),
                                                       QStringLiteral("Заменить контррельс(ы).")}
                                        << QStringList{QStringLiteral("28.04.2015"), QStringLiteral("28.04.2015")};
        QTest::newRow("laid inner") << QStringList{slabs, QStringLiteral("CheckBox79")}
                                    << QStringList{QStringLiteral("Уложить плиту(ы) внутреннего настила по типовому.")}
                                    << QStringList{QStringLiteral("28.04.2015")};
        // With no number in ComboBox71 the sentence keeps its trailing blank and gets no full
        // stop.
        QTest::newRow("road sign without number")
            << QStringList{QStringLiteral("CheckBox73")} << QStringList{QStringLiteral("Установить дорожные знак(и) ")}
            << QStringList{QStringLiteral("14.05.2015")};
        // Edit311 defaults to 1, which gives the singular wording. Due in 6 days, Monday 20.04.
        QTest::newRow("one tie plate") << QStringList{QStringLiteral("CheckBox311")}
                                       << QStringList{QStringLiteral("Заменить 1 сломанную подкладку.")}
                                       << QStringList{QStringLiteral("20.04.2015")};
        // Text that is not a number counts as 1 here, while 0, 256 and negative numbers are
        // refused in refusals.
        QTest::newRow("tie plates not a number")
            << QStringList{QStringLiteral("CheckBox311"), QStringLiteral("Edit311=пару")}
            << QStringList{QStringLiteral("Заменить 1 сломанную подкладку.")} << QStringList{QStringLiteral("20.04.2015")};
        // 255 is the top of the accepted range. The wording turns plural.
        QTest::newRow("255 tie plates") << QStringList{QStringLiteral("CheckBox311"), QStringLiteral("Edit311=255")}
                                        << QStringList{QStringLiteral("Заменить 255 подкладки.")}
                                        << QStringList{QStringLiteral("20.04.2015")};
        // Three sleepers are due in 6 days (20.04), four in 3 days (17.04) and five, in the next
        // rows, the next day.
        QTest::newRow("cluster of 3") << QStringList{QStringLiteral("ComboBox341=3")}
                                      << QStringList{QStringLiteral("Устранить куст из 3 шпал.")}
                                      << QStringList{QStringLiteral("20.04.2015")};
        // From six sleepers up the count would give a date before the inspection: due at once.
        QTest::newRow("cluster of 8") << QStringList{QStringLiteral("ComboBox341=8")}
                                      << QStringList{QStringLiteral("Устранить куст из 8 шпал.")}
                                      << QStringList{QStringLiteral("14.04.2015")};
        // Zero gives the latest date of these rows, Monday 27.04.2015. Non-number text counts as
        // 1, due Thursday 23.04.2015.
        QTest::newRow("cluster of 0") << QStringList{QStringLiteral("ComboBox341=0")}
                                      << QStringList{QStringLiteral("Устранить куст из 0 шпал.")}
                                      << QStringList{QStringLiteral("27.04.2015")};
        QTest::newRow("cluster not a number") << QStringList{QStringLiteral("ComboBox341=много")}
                                              << QStringList{QStringLiteral("Устранить куст из 1 шпал.")}
                                              << QStringList{QStringLiteral("23.04.2015")};
        // The cluster sentence is appended between the checklist kinds of its neighbours. Their
        // details are empty, so only their dates are checked.
        QTest::newRow("cluster between its neighbours")
            << QStringList{QStringLiteral("CheckBox342"), QStringLiteral("ComboBox341=4"), QStringLiteral("CheckBox330")}
            << QStringList{QString(), QStringLiteral("Устранить куст из 4 шпал."), QString()}
            << QStringList{QStringLiteral("14.05.2015"), QStringLiteral("17.04.2015"), QStringLiteral("20.04.2015")};
    }
    void trackFreeText()
    {
        QFETCH(QStringList, settings);
        QFETCH(QStringList, details);
        QFETCH(QStringList, dues);
        RuleDrive &w = start();
        Form &f = w.form;
        Header(f);
        // Track number 2 makes every record's place "2 путь".
        Apply(f, QStringList{QStringLiteral("Edit1=2")} + settings);
        w.dalee();
        const DefectList &got = w.session.Defects;
        QCOMPARE(got.size(), std::size_t(details.size()));
        for (std::size_t i = 0; i < got.size(); ++i) {
            QCOMPARE(got[i].Place, QStringLiteral("2 путь"));
            // An empty expected detail marks a checklist kind. Its kind and detail are not
            // checked, only its date.
            if (!details[qsizetype(i)].isEmpty()) {
                QCOMPARE(int(got[i].Kind), 0);
                QCOMPARE(got[i].Detail, details[qsizetype(i)]);
            }
            QCOMPARE(FormatDate(got[i].DueDate), dues[qsizetype(i)]);
        }
    }

    // Due dates moved off weekends and the fixed holidays.
    void dueDates_data()
    {
        QTest::addColumn<QString>("inspection");
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QString>("due");
        // CheckBox322 gives a one-day deadline, so each row shows where the next day lands after
        // the move.
        const QStringList oneDay{QStringLiteral("Edit1=2"), QStringLiteral("CheckBox322")};
        // Thursday 30.04.2015 + 1 = Friday 1 May, a holiday, then the weekend: Monday 04.05.
        QTest::newRow("Friday 1 May") << QStringLiteral("30.04.2015") << oneDay << QStringLiteral("04.05.2015");
        // Saturday 30.12.2017 + 1 = Sunday 31 December, then 1 January is passed too: Tuesday
        // 02.01.2018.
        QTest::newRow("Sunday 31 December") << QStringLiteral("30.12.2017") << oneDay << QStringLiteral("02.01.2018");
        // Friday 05.01.2018 + 1 = Saturday 6 January. Monday 08.01 is the first day kept.
        QTest::newRow("Saturday 6 January") << QStringLiteral("05.01.2018") << oneDay << QStringLiteral("08.01.2018");
        // Monday 07.03.2016 + 1 = Tuesday 8 March, a holiday, so Wednesday 09.03.
        QTest::newRow("Tuesday 8 March") << QStringLiteral("07.03.2016") << oneDay << QStringLiteral("09.03.2016");
        // No move needed: Tuesday + 1 is a working Wednesday.
        QTest::newRow("plain Wednesday") << QStringLiteral("14.04.2015") << oneDay << QStringLiteral("15.04.2015");
        // A frame rail takes 30 days: 01.12.2017 + 30 = Sunday 31 December, which moves to
        // 02.01.2018 like the one-day row.
        QTest::newRow("switch, 30 days onto 31 December")
            << QStringLiteral("01.12.2017") << QStringList{QStringLiteral("Edit1=Стр.3"), QStringLiteral("CheckBox134")}
            << QStringLiteral("02.01.2018");
        // A cluster of six or more is due on the inspection date itself, never before it, not moved.
        QTest::newRow("cluster of 8 due at once")
            << QStringLiteral("16.04.2015") << QStringList{QStringLiteral("Edit1=2"), QStringLiteral("ComboBox341=8")}
            << QStringLiteral("16.04.2015");
        // Saturday 18.04.2015 stays, though it is a weekend.
        QTest::newRow("cluster of 6 on a Saturday inspection")
            << QStringLiteral("18.04.2015") << QStringList{QStringLiteral("Edit1=2"), QStringLiteral("ComboBox341=6")}
            << QStringLiteral("18.04.2015");
        // Five sleepers take one day: Thursday 16.04 to Friday 17.04.
        QTest::newRow("cluster of 5 a day later")
            << QStringLiteral("16.04.2015") << QStringList{QStringLiteral("Edit1=2"), QStringLiteral("ComboBox341=5")}
            << QStringLiteral("17.04.2015");
    }
    void dueDates()
    {
        QFETCH(QString, inspection);
        QFETCH(QStringList, settings);
        QFETCH(QString, due);
        RuleDrive &w = start();
        Form &f = w.form;
        Header(f, inspection);
        Apply(f, settings);
        w.dalee();
        // Every row must give exactly one record, so the date read is the row's own.
        QCOMPARE(w.session.Defects.size(), std::size_t(1));
        QCOMPARE(FormatDate(w.session.Defects[0].DueDate), due);
    }

    void composePlace_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("km");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("place");
        // A switch place is kept as typed. Kilometre 0 and no pickets add nothing.
        QTest::newRow("switch") << QStringLiteral("Стр.12") << 0 << QString() << QString() << QStringLiteral("Стр.12");
        // A track number gets " путь" and the kilometre with both pickets in brackets: "3", 125,
        // 4, 5 give "3 путь (125 км 4-5 пк)".
        QTest::newRow("track with pickets") << QStringLiteral("3") << 125 << QStringLiteral("4") << QStringLiteral("5")
                                            << QStringLiteral("3 путь (125 км 4-5 пк)");
        // With no track number the kilometre stands alone without brackets. A single picket is
        // written without a range.
        QTest::newRow("kilometre only") << QString() << 125 << QStringLiteral("4") << QString()
                                        << QStringLiteral("125 км 4 пк");
        // The bare "Стр." is kept and still gets the bracketed kilometre.
        QTest::newRow("untouched place") << QStringLiteral("Стр.") << 7 << QStringLiteral("2") << QString()
                                         << QStringLiteral("Стр. (7 км 2 пк)");
        // Without a first picket the kilometre part is dropped even though kilometre and last
        // picket are set. The typed text is capitalised.
        QTest::newRow("last picket alone") << QStringLiteral("мост") << 7 << QString() << QStringLiteral("3")
                                           << QStringLiteral("Мост");
        // "0" stays "0" and does not become "0 путь".
        QTest::newRow("track 0 is no track") << QStringLiteral("0") << 0 << QString() << QString() << QStringLiteral("0");
        // 160 characters are cut to 150: one capitalised letter and 149 more.
        QTest::newRow("long place") << QString(160, u'ж') << 0 << QString() << QString()
                                    << QStringLiteral("Ж") + QString(149, u'ж');
    }
    void composePlace()
    {
        QFETCH(QString, typed);
        QFETCH(int, km);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, place);
        RuleDrive &w = start();
        Form &f = w.form;
        // There is no header and no press: ComposePlace reads the place boxes of the form
        // directly.
        f.setSpinValue(u"SpinEdit1", km);
        Apply(f, {QStringLiteral("Edit1=") + typed, QStringLiteral("ComboBox4=") + first,
                  QStringLiteral("ComboBox41=") + last});
        QCOMPARE(ComposePlace(f), place);
    }

    // Every refusal: its notice, where the focus goes, and that nothing at all changed.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("focus");
        const QString noPlace = QStringLiteral("Отсутствует место недостатков.");
        const QString noStation = QStringLiteral("Не указаны станция/перегон проверки или ПД.");
        // "Стр." alone counts as no place, the same as an empty box.
        QTest::newRow("untouched place") << QStringList{QStringLiteral("Edit1=Стр.")} << noPlace
                                         << QStringLiteral("Edit1");
        QTest::newRow("empty place") << QStringList{QStringLiteral("Edit1=")} << noPlace << QStringLiteral("Edit1");
        // With both the place and the date wrong, the place is reported.
        QTest::newRow("place before date")
            << QStringList{QStringLiteral("Edit1="), QStringLiteral("DateEdit1=31.02.2012")} << noPlace
            << QStringLiteral("Edit1");
        // Equal first and last pickets are refused, with focus on the last-picket box.
        QTest::newRow("equal pickets")
            << QStringList{QStringLiteral("Edit1="), QStringLiteral("ComboBox4=3"), QStringLiteral("ComboBox41=3")}
            << QStringLiteral("Равные пикеты.") << QStringLiteral("ComboBox41");
        // An extra defect without a deadline sends focus to the deadline box.
        QTest::newRow("extra defect without deadline")
            << QStringList{QStringLiteral("ComboBox_Dop=подбить шпалы")}
            << QStringLiteral("Не указан срок исполнения для дополнительного пункта.") << QStringLiteral("ComboBox_DD");
        // Station, master and section share one notice, and all send focus to the station box. A
        // station of blanks counts as none.
        QTest::newRow("no station") << QStringList{QStringLiteral("ComboBox2=")} << noStation
                                    << QStringLiteral("ComboBox2");
        QTest::newRow("station of blanks") << QStringList{QStringLiteral("ComboBox2=   ")} << noStation
                                           << QStringLiteral("ComboBox2");
        QTest::newRow("no track master") << QStringList{QStringLiteral("Edit6=")} << noStation
                                         << QStringLiteral("ComboBox2");
        QTest::newRow("no section") << QStringList{QStringLiteral("ComboBoxNO=")} << noStation
                                    << QStringLiteral("ComboBox2");
        // The station is typed in lower case so that Snapshot also shows a refused press
        // normalises nothing.
        QTest::newRow("impossible date")
            << QStringList{QStringLiteral("ComboBox2=минск - орша"), QStringLiteral("DateEdit1=31.02.2012")}
            << QStringLiteral("Неверная дата проверки «31.02.2012». Введите дату в виде дд.мм.гггг.")
            << QStringLiteral("DateEdit1");
        QTest::newRow("no date") << QStringList{QStringLiteral("DateEdit1=")}
                                 << QStringLiteral("Не указана дата проверки. Введите дату в виде дд.мм.гггг.")
                                 << QStringLiteral("DateEdit1");
        // Tie plates must be 1 to 255. "0", "256", "-3" and a number too long for 64 bits are all
        // refused, with the typed text quoted back.
        const QString plates = QStringLiteral("Неверное число сломанных подкладок «%1». Укажите число от 1 до 255.");
        for (const char *n : {"0", "256", "-3", "99999999999999999999999"})
            QTest::newRow(qPrintable(QStringLiteral("tie plates ") + QLatin1String(n)))
                << QStringList{QStringLiteral("Edit1=2"), QStringLiteral("CheckBox311"),
                               QStringLiteral("Edit311=") + QLatin1String(n)}
                << plates.arg(QLatin1String(n)) << QStringLiteral("Edit311");
        // Sleepers accept 0 to 255, so only 256 and -1 are refused here. 0 passes in
        // trackFreeText.
        const QString sleepers = QStringLiteral("Неверное число шпал в кусте «%1». Укажите число от 0 до 255.");
        for (const char *n : {"256", "-1"})
            QTest::newRow(qPrintable(QStringLiteral("sleepers ") + QLatin1String(n)))
                << QStringList{QStringLiteral("Edit1=2"), QStringLiteral("ComboBox341=") + QLatin1String(n)}
                << sleepers.arg(QLatin1String(n)) << QStringLiteral("ComboBox341");
        // Counts on the hidden checklist are ignored like its ticks.
        QTest::newRow("plate count at a switch")
            << QStringList{QStringLiteral("CheckBox311"), QStringLiteral("Edit311=0"), QStringLiteral("CheckBox131")}
            << QString() << QString();
    }
    void refusals()
    {
        QFETCH(QStringList, settings);
        QFETCH(QString, notice);
        QFETCH(QString, focus);
        RuleDrive &w = start();
        Form &f = w.form;
        Header(f);
        // The base place is the switch Стр.5 with crossing box 131 and measurement 1530. The
        // success row expects exactly these two records.
        Apply(f, {QStringLiteral("Edit1=Стр.5"), QStringLiteral("CheckBox131"), QStringLiteral("Edit231=1530")});
        Apply(f, settings);
        w.tick(); // the clock shows the checklist of the place
        // Set after the form's setup, so a refusal can be shown to leave the remembered list
        // untouched.
        w.session.ExtraDefects = {{QStringLiteral("Подбить шпалы."), 7}};
        // Focus starts on a box no refusal targets, so every row's focus check sees a move.
        f.setFocus(u"Edit231");
        // Taken after all setup. Any change a refused press makes to text, ticks or enabled flags
        // then differs from it.
        const QStringList before = Snapshot(f);

        w.dalee();
        if (notice.isEmpty()) {
            // The success row: kind 1 at 21 days and 82 at 6 days, the hidden-checklist count
            // ignored.
            QCOMPARE(Lines(w.session),
                     (QStringList{Line(1, QStringLiteral("Стр.5"), {}, QStringLiteral("05.05.2015")),
                                  Line(82, QStringLiteral("Стр.5"), QStringLiteral("1530."), QStringLiteral("20.04.2015"))}));
            return;
        }
        // A warning.
        QCOMPARE(w.form.notices, (QList<TableForm::Notice>{{notice, true}}));
        w.form.notices.clear();
        QCOMPARE(w.form.focus(), focus);
        // A refused press appends nothing, leaves Modified false, keeps the extra-defect list and
        // changes no control.
        QVERIFY(w.session.Defects.empty());
        QVERIFY(!w.session.State.Modified);
        QCOMPARE(w.session.ExtraDefects, (ExtraDefectList{{QStringLiteral("Подбить шпалы."), 7}}));
        QCOMPARE(Snapshot(f), before);
    }

    // The extra defect: its sentence, its due date, and the days it is remembered with.
    void extraDefect_data()
    {
        QTest::addColumn<QString>("inspection");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("deadline");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("due");
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("crossingDue"); // of the crossing ticked beside it, 21 days
        // Remembered with the deadline chosen, not the days the move off the weekend gave.
        QTest::newRow("one day from a Friday") << QStringLiteral("17.04.2015") << QStringLiteral("замена рельса")
                                               << QStringLiteral("1 день") << QStringLiteral("Замена рельса.")
                                               << QStringLiteral("20.04.2015") << 1
                                               << QStringLiteral("08.05.2015");
        // Monday 30.04.2012 + 1 = Tuesday 1 May, a holiday, so Wednesday 02.05.2012. The
        // crossing's 21 days give Monday 21.05.
        QTest::newRow("one day before 1 May") << QStringLiteral("30.04.2012") << QStringLiteral("замена рельса")
                                              << QStringLiteral("1 день") << QStringLiteral("Замена рельса.")
                                              << QStringLiteral("02.05.2012") << 1
                                              << QStringLiteral("21.05.2012");
        // Text already capitalised and ending in a full stop is kept. 60 days from 14.04.2015 is
        // Saturday 13.06, moved to Monday 15.06.
        QTest::newRow("two months") << kDate << QStringLiteral("Подбить шпалы.") << QStringLiteral("2 месяца")
                                    << QStringLiteral("Подбить шпалы.") << QStringLiteral("15.06.2015") << 60
                                    << QStringLiteral("05.05.2015");
        // 365 days land on Wednesday 13.04.2016, one day short of the anniversary because 2016 has
        // 29 February.
        QTest::newRow("one year") << kDate << QStringLiteral("подбить") << QStringLiteral("1 год")
                                  << QStringLiteral("Подбить.") << QStringLiteral("13.04.2016") << 365
                                  << QStringLiteral("05.05.2015");
        // A deadline not among the items is taken as 7 days: due Tuesday 21.04.2015 and remembered
        // as 7.
        QTest::newRow("deadline not an item") << kDate << QStringLiteral("подбить") << QStringLiteral("5 дней")
                                              << QStringLiteral("Подбить.") << QStringLiteral("21.04.2015") << 7
                                              << QStringLiteral("05.05.2015");
        // 260 characters are cut to 250, and no full stop is added, as the expected detail shows.
        QTest::newRow("too long for a full stop")
            << kDate << QString(260, u'ж') << QStringLiteral("1 неделя") << QStringLiteral("Ж") + QString(249, u'ж')
            << QStringLiteral("21.04.2015") << 7 << QStringLiteral("05.05.2015");
    }
    void extraDefect()
    {
        QFETCH(QString, inspection);
        QFETCH(QString, typed);
        QFETCH(QString, deadline);
        QFETCH(QString, detail);
        QFETCH(QString, due);
        QFETCH(int, days);
        QFETCH(QString, crossingDue);
        RuleDrive &w = start();
        Form &f = w.form;
        Header(f, inspection);
        // Counted before the press so growth by exactly one can be checked.
        const int items = f.itemCount(u"ComboBox_Dop");
        Apply(f, {QStringLiteral("Edit1=Стр.7"), QStringLiteral("CheckBox131"), QStringLiteral("ComboBox_Dop=") + typed,
                  QStringLiteral("ComboBox_DD=") + deadline});
        w.dalee();
        // The crossing record from CheckBox131 is appended before the extra defect.
        QCOMPARE(Lines(w.session),
                 (QStringList{Line(1, QStringLiteral("Стр.7"), {}, crossingDue), Line(0, QStringLiteral("Стр.7"), detail, due)}));
        // The entry holds the sentence exactly as the record has it, with the chosen deadline in
        // days.
        QCOMPARE(w.session.ExtraDefects, (ExtraDefectList{{detail, std::int16_t(days)}}));
        QCOMPARE(f.itemCount(u"ComboBox_Dop"), items + 1);
        QVERIFY(Items(f, u"ComboBox_Dop").contains(detail));
        VerifyReset(f);
    }

    // A remembered extra defect chosen again gets its days updated, not a second entry.
    void extraDefectChosenAgain()
    {
        RuleDrive &w = start();
        Form &f = w.form;
        // A Friday inspection: one day moves to Monday, a real gap of three days.
        Header(f, QStringLiteral("17.04.2015"));
        Apply(f, {QStringLiteral("Edit1=Стр.7"), QStringLiteral("ComboBox_Dop=замена рельса"),
                  QStringLiteral("ComboBox_DD=1 день")});
        w.dalee();
        QCOMPARE(w.session.ExtraDefects, (ExtraDefectList{{QStringLiteral("Замена рельса."), 1}}));

        // Chosen from the list: the deadline it was given comes back, even though
        // the weekend made it three days that time.
        f.setText(u"ComboBox_Dop", QStringLiteral("Замена рельса."));
        // closeUp looks the chosen text up in the remembered list and puts its deadline back in
        // ComboBox_DD.
        w.closeUp(u"ComboBox_Dop");
        QCOMPARE(f.text(u"ComboBox_DD"), QStringLiteral("1 день"));
        // One week from Friday 17.04 is Friday 24.04.2015, with no move needed.
        Apply(f, {QStringLiteral("Edit1=Стр.8"), QStringLiteral("ComboBox_DD=1 неделя")});
        w.dalee();
        QCOMPARE(w.session.Defects.size(), std::size_t(2));
        QCOMPARE(FormatDate(w.session.Defects[1].DueDate), QStringLiteral("24.04.2015"));
        // The existing entry is updated to 7 days and no second one is added. The drop-down still
        // holds one item.
        QCOMPARE(w.session.ExtraDefects, (ExtraDefectList{{QStringLiteral("Замена рельса."), 7}}));
        QCOMPARE(Items(f, u"ComboBox_Dop"), QStringList{QStringLiteral("Замена рельса.")});
    }

    void stationNormalised_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("station");
        // Both names are capitalised around the " - " separator.
        QTest::newRow("stretch") << QStringLiteral("минск - орша") << QStringLiteral("Минск - Орша");
        // Only the first " - " splits names. The hyphen inside "а-б" and the name after the second
        // separator are left.
        QTest::newRow("only the first separator") << QStringLiteral("а-б - в - г") << QStringLiteral("А-б - В - г");
        // Without blanks around it a hyphen does not separate names, so only the first letter
        // changes.
        QTest::newRow("no blanks around the hyphen") << QStringLiteral("минск-орша") << QStringLiteral("Минск-орша");
        // Leading blanks are dropped before capitalising.
        QTest::newRow("leading blanks") << QStringLiteral("  жодино") << QStringLiteral("Жодино");
        // A second name of two letters is left as typed.
        QTest::newRow("short second name") << QStringLiteral("минск - ор") << QStringLiteral("Минск - ор");
    }
    void stationNormalised()
    {
        QFETCH(QString, typed);
        QFETCH(QString, station);
        RuleDrive &w = start();
        Form &f = w.form;
        Header(f);
        Apply(f, {QStringLiteral("ComboBox2=") + typed, QStringLiteral("Edit1=Стр.1"), QStringLiteral("CheckBox131")});
        w.dalee();
        QCOMPARE(w.session.Defects.size(), std::size_t(1));
        QCOMPARE(w.session.Defects[0].Station, station);
        // The box shows the same normalised text that went into the record.
        QCOMPARE(f.text(u"ComboBox2"), station);
    }

    void checklistFollowsPlace_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<bool>("isSwitch");
        // A switch place starts with "Стр" or "стр" and has no blank, hyphen, slash or backslash.
        // "СТР" in capitals and the shorter "Ст" do not count.
        QTest::newRow("Стр.5") << QStringLiteral("Стр.5") << true;
        QTest::newRow("стр12") << QStringLiteral("стр12") << true;
        QTest::newRow("Стр") << QStringLiteral("Стр") << true;
        QTest::newRow("blank") << QStringLiteral("Стр. 5") << false;
        QTest::newRow("hyphen") << QStringLiteral("Стр.5-7") << false;
        QTest::newRow("slash") << QStringLiteral("Стр.5/6") << false;
        QTest::newRow("backslash") << QStringLiteral("Стр.5\\6") << false;
        QTest::newRow("upper-case Т") << QStringLiteral("СТР.5") << false;
        QTest::newRow("track") << QStringLiteral("2") << false;
        QTest::newRow("Ст") << QStringLiteral("Ст") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void checklistFollowsPlace()
    {
        QFETCH(QString, place);
        QFETCH(bool, isSwitch);
        // The predicate is checked alone first, then the clock's tick must show the matching
        // checklist.
        QCOMPARE(IsSwitchPlace(place), isSwitch);
        RuleDrive &w = start();
        Form &f = w.form;
        // Start from the other checklist so the clock's tick has something to change.
        f.setText(u"Edit1", isSwitch ? QStringLiteral("2") : QStringLiteral("Стр.1"));
        w.tick();
        f.setText(u"Edit1", place);
        w.tick();
        QCOMPARE(f.visible(u"GroupBox_Str"), isSwitch);
        QCOMPARE(f.visible(u"GroupBox_Put"), !isSwitch);
    }

    void clickRules_data()
    {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("enabled");
        // Either frame rail enables the adjoining box.
        QTest::newRow("right frame rail") << QStringList{QStringLiteral("CheckBox134")} << QStringLiteral("CheckBox133")
                                          << true;
        QTest::newRow("left frame rail") << QStringList{QStringLiteral("CheckBox135")} << QStringLiteral("CheckBox133")
                                         << true;
        // Clearing one rail keeps the adjoining box on while the other is ticked. Clearing the
        // only rail greys it.
        QTest::newRow("one rail cleared, other ticked")
            << QStringList{QStringLiteral("CheckBox134"), QStringLiteral("CheckBox135"), QStringLiteral("!CheckBox134")}
            << QStringLiteral("CheckBox133") << true;
        QTest::newRow("rail cleared") << QStringList{QStringLiteral("CheckBox134"), QStringLiteral("!CheckBox134")}
                                      << QStringLiteral("CheckBox133") << false;
        // The road-sign number box follows the road-sign tick both ways.
        QTest::newRow("road signs") << QStringList{QStringLiteral("CheckBox73")} << QStringLiteral("ComboBox71") << true;
        QTest::newRow("road signs cleared") << QStringList{QStringLiteral("CheckBox73"), QStringLiteral("!CheckBox73")}
                                            << QStringLiteral("ComboBox71") << false;
        // The slab box enables both the outer and the inner deck boxes.
        QTest::newRow("slabs: outer") << QStringList{QStringLiteral("CheckBox76")} << QStringLiteral("CheckBox78")
                                      << true;
        QTest::newRow("slabs: inner") << QStringList{QStringLiteral("CheckBox76")} << QStringLiteral("CheckBox79")
                                      << true;
        // Outer or inner enables the deck label. Clearing inner greys it again, but clearing the
        // slab box leaves it on, as the next row shows.
        QTest::newRow("outer: deck") << QStringList{QStringLiteral("CheckBox76"), QStringLiteral("CheckBox78")}
                                     << QStringLiteral("Label72") << true;
        QTest::newRow("inner cleared: deck")
            << QStringList{QStringLiteral("CheckBox76"), QStringLiteral("CheckBox79"), QStringLiteral("!CheckBox79")}
            << QStringLiteral("Label72") << false;
        QTest::newRow("slabs cleared keep the deck")
            << QStringList{QStringLiteral("CheckBox76"), QStringLiteral("CheckBox78"), QStringLiteral("!CheckBox76")}
            << QStringLiteral("Label72") << true;
        // RadioBox72 greys Label73, and RadioBox71 brings it back.
        QTest::newRow("replace greys the standard") << QStringList{QStringLiteral("RadioBox72")}
                                                    << QStringLiteral("Label73") << false;
        QTest::newRow("lay again") << QStringList{QStringLiteral("RadioBox72"), QStringLiteral("RadioBox71")}
                                   << QStringLiteral("Label73") << true;
        QTest::newRow("tie plates") << QStringList{QStringLiteral("CheckBox311")} << QStringLiteral("Edit311") << true;
    }
    void clickRules()
    {
        QFETCH(QStringList, settings);
        QFETCH(QString, control);
        QFETCH(bool, enabled);
        RuleDrive &w = start();
        Form &f = w.form;
        // Every control of the rows starts grey except Label73, which starts enabled. The rows
        // then show what changes each.
        QVERIFY(!f.enabled(control) || control == u"Label73");
        Apply(f, settings);
        QCOMPARE(f.enabled(control), enabled);
    }

    void memberTitles()
    {
        RuleDrive &w = start();
        Form &f = w.form;
        // Each member is a name with a title. Иванов И.И. appears twice with different titles.
        w.session.Members = {{QStringLiteral("Иванов И.И."), QStringLiteral("ПДС")},
                               {QStringLiteral("Петров П.П."), QStringLiteral("ПЧ")},
                               {QStringLiteral("Иванов И.И."), QStringLiteral("ПЧЗ")}};
        // Typed in lower case, found; of two entries of that name the later decides.
        Apply(f, {QStringLiteral("ComboBox7=иванов И.И."), QStringLiteral("Edit7=")});
        w.closeUp(u"ComboBox7");
        QCOMPARE(f.text(u"Edit7"), QStringLiteral("ПЧЗ"));
        Apply(f, {QStringLiteral("ComboBox8=Петров П.П."), QStringLiteral("Edit8=")});
        w.closeUp(u"ComboBox8");
        QCOMPARE(f.text(u"Edit8"), QStringLiteral("ПЧ"));
        // The road-sign and sleeper drop-downs run the first member's rule.
        for (const char16_t *other : {u"ComboBox71", u"ComboBox341"}) {
            Apply(f, {QStringLiteral("ComboBox7=Петров П.П."), QStringLiteral("Edit7=")});
            w.closeUp(other);
            QCOMPARE(f.text(u"Edit7"), QStringLiteral("ПЧ"));
        }
        // A name not in the list leaves the title box as typed.
        Apply(f, {QStringLiteral("ComboBox8=Сидоров"), QStringLiteral("Edit8=ПД")});
        w.closeUp(u"ComboBox8");
        QCOMPARE(f.text(u"Edit8"), QStringLiteral("ПД"));
    }

    // Choosing a section offers its stations; choosing a station may choose its section.
    void stations_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("wantSection");
        QTest::addColumn<QString>("wantStation");
        QTest::addColumn<QString>("wantMaster");
        QTest::addColumn<QStringList>("wantItems");
        // Items come sorted: Жодино before Минск although Минск is listed first.
        const QStringList first{QStringLiteral("Жодино"), QStringLiteral("Минск")};
        const QStringList second{QStringLiteral("Борисов"), QStringLiteral("Орша")};
        // A section alone fills in its first sorted station and that station's master, Борисов and
        // Козлов.
        QTest::newRow("section alone") << QStringLiteral("2") << QString() << QStringLiteral("2")
                                       << QStringLiteral("Борисов") << QStringLiteral("Козлов") << second;
        // A section with no stations leaves the old station and master and offers no items.
        QTest::newRow("section without stations")
            << QStringLiteral("3") << QString() << QStringLiteral("3") << QStringLiteral("Старая")
            << QStringLiteral("Старый") << QStringList{};
        QTest::newRow("station of the shown section") << QStringLiteral("1") << QStringLiteral("Минск")
                                                      << QStringLiteral("1") << QStringLiteral("Минск")
                                                      << QStringLiteral("Петров") << first;
        // Found regardless of case: the typed text stays in lower case and its master Петров is
        // filled in.
        QTest::newRow("typed in lower case") << QStringLiteral("1") << QStringLiteral("минск") << QStringLiteral("1")
                                             << QStringLiteral("минск") << QStringLiteral("Петров") << first;
        // Choosing Орша switches the section to 2. That section's look-up then shows its first
        // station Борисов with Козлов instead of Орша.
        QTest::newRow("station of another section")
            << QStringLiteral("1") << QStringLiteral("Орша") << QStringLiteral("2") << QStringLiteral("Борисов")
            << QStringLiteral("Козлов") << second;
        // An unknown station is kept. Section and master stay as the section look-up left them,
        // Кузнецов of Жодино.
        QTest::newRow("unknown station") << QStringLiteral("1") << QStringLiteral("Гомель") << QStringLiteral("1")
                                         << QStringLiteral("Гомель") << QStringLiteral("Кузнецов") << first;
    }
    void stations()
    {
        QFETCH(QString, section);
        QFETCH(QString, chosen);
        QFETCH(QString, wantSection);
        QFETCH(QString, wantStation);
        QFETCH(QString, wantMaster);
        QFETCH(QStringList, wantItems);
        RuleDrive &w = start();
        Form &f = w.form;
        // Each entry holds master, section and station, in that order, as the rows bear out.
        w.session.Stations = {{QStringLiteral("Петров"), QStringLiteral("1"), QStringLiteral("Минск")},
                                {QStringLiteral("Сидоров"), QStringLiteral("2"), QStringLiteral("Орша")},
                                {QStringLiteral("Козлов"), QStringLiteral("2"), QStringLiteral("Борисов")},
                                {QStringLiteral("Кузнецов"), QStringLiteral("1"), QStringLiteral("Жодино")}};
        // These old values show what a section without stations leaves alone.
        Apply(f, {QStringLiteral("ComboBox2=Старая"), QStringLiteral("Edit6=Старый")});
        f.setText(u"ComboBoxNO", section); // its change runs the section look-up
        if (!chosen.isEmpty()) {
            f.setText(u"ComboBox2", chosen);
            w.closeUp(u"ComboBox2");
        }
        QCOMPARE(f.text(u"ComboBoxNO"), wantSection);
        QCOMPARE(f.text(u"ComboBox2"), wantStation);
        QCOMPARE(f.text(u"Edit6"), wantMaster);
        QCOMPARE(Items(f, u"ComboBox2"), wantItems);
    }

    void extraDeadlineOffered()
    {
        RuleDrive &w = start();
        Form &f = w.form;
        // 60 days maps back to the "2 месяца" item.
        w.session.ExtraDefects = {{QStringLiteral("Замена рельса."), 60}, {QStringLiteral("Подбить шпалы."), 2}};
        // Typed in lower case, it still finds the capitalised entry.
        Apply(f, {QStringLiteral("ComboBox_Dop=замена рельса."), QStringLiteral("ComboBox_DD=1 неделя")});
        w.closeUp(u"ComboBox_Dop");
        QCOMPARE(f.text(u"ComboBox_DD"), QStringLiteral("2 месяца"));
        // Two days is no item: the deadline stays.
        Apply(f, {QStringLiteral("ComboBox_Dop=Подбить шпалы."), QStringLiteral("ComboBox_DD=1 неделя")});
        w.closeUp(u"ComboBox_Dop");
        QCOMPARE(f.text(u"ComboBox_DD"), QStringLiteral("1 неделя"));
    }

    void deleteExtraDefect()
    {
        RuleDrive &w = start();
        Form &f = w.form;
        // The same text is listed twice with different days, so deletion must remove both.
        w.session.ExtraDefects = {{QStringLiteral("Замена рельса."), 3},
                                    {QStringLiteral("Подбить шпалы."), 2},
                                    {QStringLiteral("Замена рельса."), 60}};
        // The drop-down is filled to match the session list, as the window shows it.
        f.clearItems(u"ComboBox_Dop");
        for (const ExtraDefectEntry &e : w.session.ExtraDefects)
            f.addItem(u"ComboBox_Dop", e.Text);
        f.setText(u"ComboBox_Dop", QStringLiteral("замена рельса."));
        // "Удалить" of the box's context menu.
        MenuItem1Click(f, w.session);
        // Every entry equal to the box's text regardless of case goes, both the 3 and the 60. The
        // drop-down is rebuilt from what remains and its text cleared.
        QCOMPARE(w.session.ExtraDefects, (ExtraDefectList{{QStringLiteral("Подбить шпалы."), 2}}));
        QCOMPARE(Items(f, u"ComboBox_Dop"), QStringList{QStringLiteral("Подбить шпалы.")});
        QCOMPARE(f.text(u"ComboBox_Dop"), QString());
        QVERIFY(w.session.State.Modified);
    }

    void resetEntryForm()
    {
        RuleDrive &w = start();
        Form &f = w.form;
        Header(f);
        f.setSpinValue(u"SpinEdit1", 9);
        // Both checklists and every value VerifyReset covers are set first, so the reset has
        // something to undo.
        Apply(f, CheckBoxesOf("GroupBox_Str") + CheckBoxesOf("GroupBox_Put"));
        Apply(f, {QStringLiteral("RadioBox72"), QStringLiteral("Edit1=2"), QStringLiteral("ComboBox71=2.5"),
                  QStringLiteral("ComboBox141=1"), QStringLiteral("Edit231=1"), QStringLiteral("Edit2310=2"),
                  QStringLiteral("Edit12=3"), QStringLiteral("Edit13=4"), QStringLiteral("Edit311=5"),
                  QStringLiteral("ComboBox341=6"), QStringLiteral("ComboBox_Dop=x"), QStringLiteral("ComboBox_DD=1 год"),
                  QStringLiteral("ComboBox4=1"), QStringLiteral("ComboBox41=2"), QStringLiteral("ComboBox17=ПЧ")});

        f.setFocus(u"ComboBox2");
        // false keeps focus where it was; true, below, moves it to the place box.
        ResetEntryForm(f, false);
        VerifyReset(f);
        QCOMPARE(w.form.focus(), QStringLiteral("ComboBox2"));
        // The header, the kilometre and the road-sign number stay.
        QCOMPARE(f.text(u"ComboBox2"), QStringLiteral("Станция"));
        QCOMPARE(f.text(u"ComboBoxNO"), QStringLiteral("12"));
        QCOMPARE(f.text(u"Edit6"), QStringLiteral("Петров"));
        QCOMPARE(f.text(u"DateEdit1"), kDate);
        QCOMPARE(f.spinValue(u"SpinEdit1"), 9);
        QCOMPARE(f.text(u"ComboBox71"), QStringLiteral("2.5"));

        ResetEntryForm(f, true);
        QCOMPARE(w.form.focus(), QStringLiteral("Edit1"));
    }

    void blockSwitches()
    {
        RuleDrive &w = start();
        Form &f = w.form;
        // Each block-enabling function paired with the controls it must grey.
        const struct {
            void (*fn)(Form &, bool);
            QStringList names;
        } blocks[] = {
            {EnableActHeader,
             {QStringLiteral("Label1"), QStringLiteral("DateEdit1"), QStringLiteral("Label3"), QStringLiteral("ComboBoxNO"),
              QStringLiteral("Label2"), QStringLiteral("ComboBox2"), QStringLiteral("Label6"), QStringLiteral("Edit6")}},
            {EnableCommission,
             {QStringLiteral("Label4"), QStringLiteral("Edit4"), QStringLiteral("Edit5"), QStringLiteral("ComboBox7"),
              QStringLiteral("Edit7"), QStringLiteral("ComboBox8"), QStringLiteral("Edit8")}},
            {EnablePlace,
             {QStringLiteral("Label10"), QStringLiteral("Edit1"), QStringLiteral("Label18"), QStringLiteral("SpinEdit1"),
              QStringLiteral("Label15"), QStringLiteral("ComboBox4"), QStringLiteral("Label16"),
              QStringLiteral("ComboBox17"), QStringLiteral("Label19"), QStringLiteral("Label138"),
              QStringLiteral("ComboBox41"), QStringLiteral("Label161")}},
            {EnableExtraDefect,
             {QStringLiteral("Label11"), QStringLiteral("Label21"), QStringLiteral("ComboBox_Dop"),
              QStringLiteral("Label100"), QStringLiteral("Label101"), QStringLiteral("ComboBox_DD")}},
        };
        // Blocks run one at a time on the same form, each re-enabled before the next. The count of
        // disabled controls therefore holds for each block in turn.
        for (const auto &b : blocks) {
            b.fn(f, false);
            int off = 0;
            for (const ControlSpec &ctl : FormControls())
                off += f.enabled(QString::fromLatin1(ctl.name)) ? 0 : 1;
            for (const QString &name : b.names)
                QVERIFY2(!f.enabled(name), qPrintable(name));
            // Only the block goes grey, besides the controls that start disabled.
            int startDisabled = 0;
            for (const ControlSpec &ctl : FormControls())
                startDisabled += (ctl.flags & Disabled) ? 1 : 0;
            // Disabled controls must equal the block plus those flagged Disabled at the start. A
            // switch that greys anything outside its block fails here.
            QCOMPARE(off, int(b.names.size()) + startDisabled);
            b.fn(f, true);
            for (const QString &name : b.names)
                QVERIFY2(f.enabled(name), qPrintable(name));
        }
    }
};

KV_TEST_MAIN(TestEntry, QCoreApplication)
#include "tst_entry.moc"
