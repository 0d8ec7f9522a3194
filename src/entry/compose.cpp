#include "compose.h"

#include "entry/entryrules.h"
#include "model/dates.h"
#include "model/text.h"

#include <QRegularExpression>

#include <limits>
#include <optional>

namespace kv {

namespace {

// A whole number as typed (blanks around it allowed). A run of digits too long
// for 64 bits is still a number, only far out of any range.
std::optional<qint64> WholeNumber(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    const QString t = text.trimmed();
    if (!digits.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    if (ok)
        return v;
    return t.startsWith(u'-') ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
}

struct KindRun {
    int From, To, Days;
};
// The deadline of every Kind the checklists compose, as runs of Kinds.
constexpr KindRun kKindDays[] = {
    {1, 1, 21},     {2, 5, 30},     {7, 7, 14},     {8, 9, 3},      {10, 16, 5},    {17, 17, 3},
    {18, 18, 14},   {19, 21, 7},    {22, 26, 3},    {27, 31, 5},    {32, 33, 14},   {34, 37, 7},
    {38, 38, 5},    {39, 39, 7},    {40, 41, 14},   {42, 53, 2},    {54, 57, 14},   {58, 65, 5},
    {66, 69, 30},   {70, 77, 3},    {78, 80, 1},    {81, 86, 5},    {87, 91, 10},   {92, 93, 5},
    {94, 96, 7},    {97, 100, 21},  {101, 102, 30}, {103, 104, 14}, {105, 105, 3},  {106, 107, 60},
    {108, 109, 5},  {110, 110, 30}, {111, 111, 5},  {112, 113, 14}, {114, 116, 5},  {117, 117, 1},
    {118, 120, 7},  {121, 121, 30},
};

// Free-text defects of the plain-track checklist have deadlines of their own.
constexpr int kGaugeDays = 30;       // CheckBox73, the gauge with its value
constexpr int kRailChangeDays = 14;  // CheckBox76 and CheckBox77
constexpr int kTiePlateDays = 5;     // CheckBox311, broken tie plates

bool Refuse(Form &form, const QString &notice, QStringView focus)
{
    form.showNotice(notice, true);
    form.setFocus(focus);
    return false;
}

// "Минск - орша" -> "Минск - Орша": both names of a stretch begin with a capital.
QString NormalisedStation(const QString &capitalised)
{
    const QString sep = QStringLiteral(" - ");
    const qsizetype at = capitalised.indexOf(sep);
    if (at < 0)
        return capitalised;
    return capitalised.left(at + sep.size()) + CapitalizeFirstLetter(capitalised.mid(at + sep.size()));
}

// Appends the records of one press. Fields set once per press stay in
// PendingDefect; each run of defects sets its due date first.
class Composer {
public:
    Composer(Form &form, Session &s, Day inspection) : m_form(form), m_s(s), m_inspection(inspection) {}

    void add(int kind)
    {
        // Only the measured and free-text kinds carry a Detail; the others are
        // stored without one, as a file read back gives them.
        addText(kind, QString());
    }
    void addWhen(bool cond, int kind)
    {
        if (cond)
            add(kind);
    }
    void addIf(QStringView box, int kind) { addWhen(ticked(box), kind); }

    void addText(int kind, const QString &detail)
    {
        Q_ASSERT(KindDays(kind) >= 0);
        addDue(kind, detail, NextWorkingDay(m_inspection + KindDays(kind)));
    }
    // A free-text defect (Kind 0) due so many days after the inspection.
    void addFree(const QString &detail, int days) { addDue(0, detail, NextWorkingDay(m_inspection + days)); }
    void addDue(int kind, const QString &detail, Day due)
    {
        m_s.PendingDefect.DueDate = due;
        m_s.PendingDefect.Detail = detail;
        AppendDefectOfKind(m_s, std::uint8_t(kind));
    }
    // A measured value: the edit's text with its ending, when the edit is not empty.
    void addReading(QStringView edit, int kind, const QString &ending)
    {
        const QString value = m_form.text(edit);
        if (!value.isEmpty())
            addText(kind, value + ending);
    }

    bool ticked(QStringView box) const { return m_form.ticked(box); }

private:
    Form &m_form;
    Session &m_s;
    Day m_inspection;
};

void ComposeSwitch(Form &form, Composer &c)
{
    c.addIf(u"CheckBox131", 1);

    const bool adjoining = c.ticked(u"CheckBox133");
    c.addWhen(c.ticked(u"CheckBox134") && !adjoining, 2);
    c.addWhen(c.ticked(u"CheckBox135") && !adjoining, 3);
    c.addWhen(c.ticked(u"CheckBox134") && adjoining, 4);
    c.addWhen(c.ticked(u"CheckBox135") && adjoining, 5);

    c.addIf(u"CheckBox132", 54);
    c.addIf(u"CheckBox136", 55);
    c.addIf(u"CheckBox137", 56);
    c.addIf(u"CheckBox138", 57);
    c.addIf(u"CheckBox128", 7);

    c.addIf(u"CheckBox129", 8);
    c.addIf(u"CheckBox1210", 9);

    c.addIf(u"CheckBox111", 10);
    c.addIf(u"CheckBox115", 11);
    c.addIf(u"CheckBox116", 12);
    c.addIf(u"CheckBox112", 13);
    c.addIf(u"CheckBox113", 14);
    if (c.ticked(u"CheckBox126") && c.ticked(u"CheckBox127")) {
        c.add(38);
    } else {
        c.addIf(u"CheckBox126", 15);
        c.addIf(u"CheckBox127", 16);
    }

    c.addIf(u"CheckBox122", 17);

    c.addIf(u"CheckBox123", 18);

    c.addIf(u"CheckBox1233", 39);
    const bool left = c.ticked(u"CheckBox124"), right = c.ticked(u"CheckBox125");
    c.addWhen(left && !right, 19);
    c.addWhen(right && !left, 20);
    c.addWhen(left && right, 21);

    c.addIf(u"CheckBox144", 22);
    c.addIf(u"CheckBox146", 23);
    c.addIf(u"CheckBox1411", 24);
    c.addIf(u"CheckBox148", 25);
    c.addIf(u"CheckBox1414", 26);

    c.addIf(u"CheckBox145", 27);
    c.addIf(u"CheckBox147", 28);
    c.addIf(u"CheckBox1412", 29);
    c.addIf(u"CheckBox149", 30);
    c.addIf(u"CheckBox1415", 31);

    const QString rod = form.text(u"ComboBox141");
    c.addWhen(rod == u"1", 78);
    c.addWhen(rod == u"2", 79);
    c.addWhen(rod == u"3", 80);

    c.addIf(u"CheckBox222", 32);
    c.addIf(u"CheckBox223", 33);

    c.addIf(u"CheckBox225", 34);
    c.addIf(u"CheckBox226", 35);
    c.addIf(u"CheckBox228", 36);
    c.addIf(u"CheckBox229", 37);

    c.addIf(u"CheckBox2214", 40);
    c.addIf(u"CheckBox2215", 41);

    int kind = 42;
    for (QStringView box : {u"CheckBox204", u"CheckBox205", u"CheckBox2011", u"CheckBox2012", u"CheckBox206",
                            u"CheckBox207", u"CheckBox2014", u"CheckBox2015", u"CheckBox2017", u"CheckBox2018",
                            u"CheckBox208", u"CheckBox209"})
        c.addIf(box, kind++);

    kind = 58;
    for (QStringView box : {u"CheckBox241", u"CheckBox242", u"CheckBox243", u"CheckBox244", u"CheckBox251",
                            u"CheckBox252", u"CheckBox253", u"CheckBox254"})
        c.addIf(box, kind++);

    kind = 66;
    for (QStringView box : {u"CheckBox261", u"CheckBox262", u"CheckBox263", u"CheckBox264"})
        c.addIf(box, kind++);

    kind = 70;
    for (QStringView box : {u"CheckBox271", u"CheckBox272", u"CheckBox273", u"CheckBox274", u"CheckBox281",
                            u"CheckBox282", u"CheckBox283", u"CheckBox284"})
        c.addIf(box, kind++);

    c.addIf(u"CheckBox270", 81);

    kind = 82;
    for (QStringView edit : {u"Edit231", u"Edit233", u"Edit235", u"Edit237", u"Edit239"})
        c.addReading(edit, kind++, QStringLiteral("."));

    kind = 87;
    for (QStringView edit : {u"Edit232", u"Edit234", u"Edit236", u"Edit238", u"Edit2310"})
        c.addReading(edit, kind++, QStringLiteral(" мм."));
}

// The plain-track counts, already checked to lie in range.
struct TrackCounts {
    qint64 TiePlates = 1;
    qint64 Sleepers = 1;
};

void ComposeTrack(Form &form, Session &s, Composer &c, const QString &place, const TrackCounts &counts, Day inspection)
{
    // Crossing defects of a place given by kilometre and picket alone are
    // written as a crossing.
    if (form.text(u"Edit1").trimmed().isEmpty())
        s.PendingDefect.Place = Cut(QStringLiteral("Переезд ") + place, Cap::Place);
    const bool grooves = c.ticked(u"CheckBox71"), approaches = c.ticked(u"CheckBox72");
    c.addWhen(grooves && !approaches, 94);
    c.addWhen(approaches && !grooves, 95);
    c.addWhen(grooves && approaches, 96);

    if (c.ticked(u"CheckBox73"))
        c.addFree(form.caption(u"CheckBox73") + u' ' + form.text(u"ComboBox71"), kGaugeDays);

    const QString verb = form.caption(c.ticked(u"RadioBox71") ? u"RadioBox71" : u"RadioBox72");
    const QString standard =
        form.enabled(u"Label73") ? QStringLiteral(" ") + form.caption(u"Label73") : QString();
    if (c.ticked(u"CheckBox76")) {
        QString t = verb + u' ' + form.caption(u"CheckBox76");
        const bool outer = c.ticked(u"CheckBox78"), inner = c.ticked(u"CheckBox79");
        if (outer && inner)
            t += u' ' + form.caption(u"CheckBox78") + QStringLiteral(" и ") + form.caption(u"CheckBox79");
        else if (outer)
            t += u' ' + form.caption(u"CheckBox78");
        else if (inner)
            t += u' ' + form.caption(u"CheckBox79");
        t += u' ' + form.caption(u"Label72") + standard + u'.';
        c.addFree(t, kRailChangeDays);
    }
    if (c.ticked(u"CheckBox77"))
        c.addFree(verb + u' ' + form.caption(u"CheckBox77") + standard + u'.', kRailChangeDays);
    s.PendingDefect.Place = place;

    c.addReading(u"Edit12", 92, QStringLiteral("."));
    c.addReading(u"Edit13", 93, QStringLiteral(" мм."));

    c.addIf(u"CheckBox300", 97);
    c.addIf(u"CheckBox301", 98);
    c.addIf(u"CheckBox302", 99);
    c.addIf(u"CheckBox303", 100);

    c.addIf(u"CheckBox310", 101);

    if (c.ticked(u"CheckBox311")) {
        const QString head = form.caption(u"GroupBox31") + u' ';
        if (counts.TiePlates == 1)
            c.addFree(head + QStringLiteral("1 ") + form.caption(u"CheckBox311") + u'.', kTiePlateDays);
        else
            c.addFree(head + QString::number(counts.TiePlates) + QStringLiteral(" подкладки."), kTiePlateDays);
    }

    c.addIf(u"CheckBox312", 102);

    c.addIf(u"CheckBox320", 103);
    c.addIf(u"CheckBox321", 104);

    c.addIf(u"CheckBox313", 105);

    c.addIf(u"CheckBox171", 106);
    c.addIf(u"CheckBox172", 107);

    c.addIf(u"CheckBox340", 108);
    c.addIf(u"CheckBox341", 109);

    c.addIf(u"CheckBox342", 110);
    if (!form.text(u"ComboBox341").isEmpty()) {
        // The more sleepers in a cluster, the sooner it is due; from six up the
        // count would put the date before the inspection, and a defect cannot be
        // due before it was found: such a cluster is due at once ("немедленно").
        const qint64 n = counts.Sleepers;
        const qint64 days = 11 - 2 * n;
        c.addDue(0,
                 form.caption(u"GroupBox34") + u' ' + form.caption(u"Label341") + u' ' + QString::number(n) + u' ' +
                     form.caption(u"Label342") + u'.',
                 days > 0 ? NextWorkingDay(inspection + Day(days)) : inspection);
    }

    c.addIf(u"CheckBox330", 111);
    c.addIf(u"CheckBox333", 114);
    c.addIf(u"CheckBox334", 115);
    c.addIf(u"CheckBox335", 116);

    c.addIf(u"CheckBox331", 112);
    c.addIf(u"CheckBox332", 113);

    c.addIf(u"CheckBox322", 117);

    c.addIf(u"CheckBox173", 118);
    c.addIf(u"CheckBox35", 119);
    c.addIf(u"CheckBox36", 120);

    c.addIf(u"CheckBox399", 121);
}

// The extra defect of the row below the buttons, and the memory of its deadline.
void ComposeExtra(Form &form, Session &s, Day inspection)
{
    const QString typed = form.text(u"ComboBox_Dop");
    QString text = Cut(CapitalizeFirstLetter(typed), Cap::Detail);
    if (!text.endsWith(u'.') && text.size() < Cap::Detail)
        text += u'.';

    s.PendingDefect.Detail = text;
    s.PendingDefect.DueDate = NextWorkingDay(inspection + DeadlineDays(form.text(u"ComboBox_DD")));
    AppendDefectOfKind(s, 0);

    // Remembered with the deadline the user chose, not the days the move off a
    // weekend or holiday gave, so that the same deadline is offered next time.
    const auto days = std::int16_t(DeadlineDays(form.text(u"ComboBox_DD")));
    for (ExtraDefectEntry &e : s.ExtraDefects) {
        if (e.Text == typed) {
            if (e.Days != days)
                e.Days = days;
            return;
        }
    }
    s.ExtraDefects.push_back({text, days});
    form.addItem(u"ComboBox_Dop", text);
}

} // namespace

int KindDays(int kind)
{
    for (const KindRun &r : kKindDays)
        if (kind >= r.From && kind <= r.To)
            return r.Days;
    return -1;
}

QString ComposePlace(const Form &form)
{
    // Blanks around the place are no part of it ("2 " is track 2, not «2  путь»).
    const QString typed = form.text(u"Edit1").trimmed();
    const std::optional<qint64> track = WholeNumber(typed);
    const QString base = track && *track != 0 ? typed + QStringLiteral(" путь") : CapitalizeFirstLetter(typed);

    const QString first = form.text(u"ComboBox4");
    if (first.isEmpty())
        return Cut(base, Cap::Place);

    QString place = base;
    const bool bracket = !base.isEmpty();
    if (bracket)
        place += QStringLiteral(" (");
    place += QString::number(form.spinValue(u"SpinEdit1")) + QStringLiteral(" км ") + first;
    const QString last = form.text(u"ComboBox41");
    if (!last.isEmpty())
        place += u'-' + last;
    place += QStringLiteral(" пк");
    if (bracket)
        place += u')';
    return Cut(place, Cap::Place);
}

bool DaleeClickAct(Form &form, Session &s)
{
    // Every check comes before the first change, so a refused press leaves the
    // act, the learned lists and everything typed as they were.
    const QString placeText = form.text(u"Edit1");
    const QString firstPicket = form.text(u"ComboBox4");
    const QString placeTrimmed = placeText.trimmed();
    if ((placeTrimmed == u"Стр." || placeTrimmed.isEmpty()) && firstPicket.isEmpty())
        return Refuse(form, QStringLiteral("Отсутствует место недостатков."), u"Edit1");
    if (!firstPicket.isEmpty() && firstPicket == form.text(u"ComboBox41"))
        return Refuse(form, QStringLiteral("Равные пикеты."), u"ComboBox41");

    const bool isSwitch = IsSwitchPlace(placeText);
    const QString place = ComposePlace(form);

    if (!form.text(u"ComboBox_Dop").isEmpty() && form.text(u"ComboBox_DD").isEmpty())
        return Refuse(form, QStringLiteral("Не указан срок исполнения для дополнительного пункта."), u"ComboBox_DD");

    const QString station = CapitalizeFirstLetter(form.text(u"ComboBox2"));
    if (station.isEmpty() || form.text(u"Edit6").isEmpty() || form.text(u"ComboBoxNO").isEmpty())
        return Refuse(form, QStringLiteral("Не указаны станция/перегон проверки или ПД."), u"ComboBox2");

    const QString dateText = form.text(u"DateEdit1");
    const std::optional<Day> inspection = ParseDate(dateText);
    if (!inspection) {
        const bool blank = dateText.trimmed().remove(u'.').trimmed().isEmpty();
        return Refuse(form,
                      blank ? QStringLiteral("Не указана дата проверки. Введите дату в виде дд.мм.гггг.")
                            : QStringLiteral("Неверная дата проверки «%1». Введите дату в виде дд.мм.гггг.").arg(dateText),
                      u"DateEdit1");
    }

    TrackCounts counts;
    if (!isSwitch) {
        if (form.ticked(u"CheckBox311")) {
            const QString typed = form.text(u"Edit311");
            counts.TiePlates = WholeNumber(typed).value_or(1);
            if (counts.TiePlates < 1 || counts.TiePlates > 255)
                return Refuse(
                    form,
                    QStringLiteral("Неверное число сломанных подкладок «%1». Укажите число от 1 до 255.").arg(typed),
                    u"Edit311");
        }
        const QString cluster = form.text(u"ComboBox341");
        if (!cluster.isEmpty()) {
            counts.Sleepers = WholeNumber(cluster).value_or(1);
            if (counts.Sleepers < 0 || counts.Sleepers > 255)
                return Refuse(
                    form, QStringLiteral("Неверное число шпал в кусте «%1». Укажите число от 0 до 255.").arg(cluster),
                    u"ComboBox341");
        }
    }

    // The press goes through from here on.
    const std::size_t before = s.Defects.size();
    DefectRecord &p = s.PendingDefect;
    p.Place = place;

    const QString responsible = form.text(u"ComboBox17");
    int index = -1;
    for (int i = 0, n = form.itemCount(u"ComboBox17"); i < n && index < 0; ++i)
        if (form.item(u"ComboBox17", i) == responsible)
            index = i;
    if (index >= 0) {
        p.ResponsibleIndex = std::uint8_t(index);
        p.ResponsibleName.clear(); // not read for a listed responsible; kept empty as a file gives it
    } else {
        p.ResponsibleIndex = 5;
        p.ResponsibleName = Cut(responsible, Cap::ResponsibleName);
    }
    p.DoneDate = 0;

    form.setText(u"ComboBox2", NormalisedStation(station));
    p.Station = Cut(form.text(u"ComboBox2"), Cap::Station);
    p.Section = Cut(form.text(u"ComboBoxNO"), Cap::Section);
    s.State.Modified = true;

    for (QStringView name : {u"ComboBox7", u"Edit4", u"ComboBox8", u"Edit6"}) {
        const QString t = form.text(name);
        const QString capitalised = CapitalizeFirstLetter(t);
        if (capitalised != t)
            form.setText(name, capitalised);
    }

    Composer c(form, s, *inspection);
    if (isSwitch)
        ComposeSwitch(form, c);
    else
        ComposeTrack(form, s, c, place, counts, *inspection);

    form.setText(u"Edit1", QStringLiteral("Стр."));
    form.setText(u"ComboBox4", QString());

    if (!form.text(u"ComboBox_Dop").isEmpty())
        ComposeExtra(form, s, *inspection);

    // The form is reset either way; a press that recorded nothing says so,
    // or the place would vanish without a word.
    if (s.Defects.size() == before)
        form.showStatus(QStringLiteral("Недостатки не записаны: для места «%1» ничего не отмечено.").arg(place));
    ResetEntryForm(form, true);
    return true;
}

} // namespace kv
