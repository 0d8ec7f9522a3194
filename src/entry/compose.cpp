#include "compose.h"

#include "entry/entryrules.h"
#include "form/defectkinds.h"
#include "form/formtable.h"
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

// The plain-track counts, already checked to lie in range.
struct TrackCounts {
    qint64 TiePlates = 1;
    qint64 Sleepers = 1;
};

// The sentence of a free-text defect and when it is due.
struct FreeDefect {
    QString Detail;
    Day Due;
};

FreeDefect WordFreeDefect(const Form &form, const DefectKind &row, const TrackCounts &counts, Day inspection)
{
    const Day due = NextWorkingDay(inspection + row.days);
    const QString box = QString::fromLatin1(row.control);
    switch (row.sentence) {
    case Sentence::RoadSigns:
        return {form.caption(box) + u' ' + form.text(u"ComboBox71"), due};
    case Sentence::Slabs:
    case Sentence::GuardRails: {
        const QString verb = form.caption(form.ticked(u"RadioBox71") ? u"RadioBox71" : u"RadioBox72");
        const QString standard =
            form.enabled(u"Label73") ? QStringLiteral(" ") + form.caption(u"Label73") : QString();
        QString t = verb + u' ' + form.caption(box);
        if (row.sentence == Sentence::Slabs) {
            const bool outer = form.ticked(u"CheckBox78"), inner = form.ticked(u"CheckBox79");
            if (outer && inner)
                t += u' ' + form.caption(u"CheckBox78") + QStringLiteral(" и ") + form.caption(u"CheckBox79");
            else if (outer)
                t += u' ' + form.caption(u"CheckBox78");
            else if (inner)
                t += u' ' + form.caption(u"CheckBox79");
            t += u' ' + form.caption(u"Label72");
        }
        return {t + standard + u'.', due};
    }
    case Sentence::TiePlates: {
        const QString head = form.caption(u"GroupBox31") + u' ';
        if (counts.TiePlates == 1)
            return {head + QStringLiteral("1 ") + form.caption(box) + u'.', due};
        return {head + QString::number(counts.TiePlates) + QStringLiteral(" подкладки."), due};
    }
    case Sentence::SleeperCluster: {
        // The more sleepers in a cluster, the sooner it is due; from six up the
        // count would put the date before the inspection, and a defect cannot be
        // due before it was found: such a cluster is due at once ("немедленно").
        const qint64 n = counts.Sleepers;
        const qint64 days = row.days - 2 * n;
        return {form.caption(u"GroupBox34") + u' ' + form.caption(u"Label341") + u' ' + QString::number(n) + u' '
                    + form.caption(u"Label342") + u'.',
                days > 0 ? NextWorkingDay(inspection + Day(days)) : inspection};
    }
    case Sentence::None:
        break;
    }
    return {QString(), due};
}

// Defects of the group «Переезды» at a place given by kilometre and picket
// alone are written as a crossing's.
bool AtCrossing(const DefectKind &row)
{
    const ControlSpec *c = FindControl(QString::fromLatin1(row.control));
    return c && c->parent && QLatin1String(c->parent) == QLatin1String("GroupBox7");
}

// Appends a record for every row of the checklist that the form gives, in the
// table's order. Fields set once per press stay in PendingDefect.
void ComposeChecklist(Form &form, Session &s, Checklist list, const QString &place, const TrackCounts &counts,
                      Day inspection)
{
    DefectRecord &p = s.PendingDefect;
    const bool byKilometre = form.text(u"Edit1").trimmed().isEmpty();
    const QString crossing = Cut(QStringLiteral("Переезд ") + place, Cap::Place);
    for (const DefectKind &row : DefectKinds()) {
        if (ChecklistOf(row) != list || !GivenBy(row, form))
            continue;
        p.Place = byKilometre && AtCrossing(row) ? crossing : place;
        if (row.sentence != Sentence::None) {
            const FreeDefect worded = WordFreeDefect(form, row, counts, inspection);
            p.Detail = worded.Detail;
            p.DueDate = worded.Due;
        } else {
            // Only the measured kinds carry a Detail; the others are stored
            // without one, as a file read back gives them.
            p.Detail = row.gives == Gives::Filled
                           ? form.text(QString::fromLatin1(row.control)) + QString::fromUtf8(row.text)
                           : QString();
            p.DueDate = NextWorkingDay(inspection + row.days);
        }
        AppendDefectOfKind(s, row.kind);
    }
    p.Place = place;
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

QString FreeSentence(const Form &form, const DefectKind &row)
{
    TrackCounts counts;
    counts.TiePlates = WholeNumber(form.text(u"Edit311")).value_or(1);
    counts.Sleepers = WholeNumber(form.text(u"ComboBox341")).value_or(1);
    return WordFreeDefect(form, row, counts, 0).Detail;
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

    ComposeChecklist(form, s, isSwitch ? Checklist::Switch : Checklist::Track, place, counts, *inspection);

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
