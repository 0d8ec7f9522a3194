#include "word/actdocument.h"

#include "model/actnames.h"
#include "model/dates.h"
#include "model/storage.h"
#include "model/text.h"
#include "texts/catalogue.h"
#include "texts/rowtexts.h"

#include <QFileInfo>

#include <algorithm>
#include <array>

namespace kv::word {

namespace {

using F = int; // a HeaderField index

const QString &Text(const ActHeader &h, F field) { return h.Texts[std::size_t(field)]; }

// Sizes in points, alignments as Word codes.
constexpr int kTitleSize = 14;
constexpr int kTextSize = 12;

// Column widths and row heights of the three tables, in points.
constexpr std::array<double, 3> kCommissionWidths = {145, 70, 270};
constexpr double kCommissionHeight = 15;
constexpr std::array<double, 5> kDefectWidths = {28, 270, 70, 75, 70};
constexpr double kHeadingHeight = 20;
constexpr std::array<double, 3> kSignatureWidths = {150, 200, 180};
constexpr double kSignatureHeight = 50;

constexpr int kFirstLineIndent = 20;

// The person of one row of the commission and signature tables.
struct Person {
    QString Title;
    QString Name;
};

// Chairman, first member, second member when there is one, track master.
std::vector<Person> Commission(const ActHeader &h)
{
    std::vector<Person> people = {
        {Text(h, HeaderField::ChairTitle), Text(h, HeaderField::ChairName)},
        {Text(h, HeaderField::Member1Title), Text(h, HeaderField::Member1Name)},
    };
    if (!Text(h, HeaderField::Member2Name).isEmpty())
        people.push_back({Text(h, HeaderField::Member2Title), Text(h, HeaderField::Member2Name)});
    people.push_back({ActNamePrefix() + Text(h, HeaderField::Section), Text(h, HeaderField::Master)});
    return people;
}

// The number of station rows the defect table gets: one each time the
// station changes, the first record's only when its station is not empty.
int StationRowCount(const DefectList &defects)
{
    int count = 0;
    QString station;
    for (const DefectRecord &r : defects) {
        if (r.Station != station) {
            station = r.Station;
            ++count;
        }
    }
    return count;
}

// A new entry unless one of the list has the name; an empty or single-blank
// name never matches, so it is always added (the settings writer drops it).
void TeachMember(MemberList &members, const QString &name, const QString &title)
{
    const bool usable = !name.isEmpty() && name != u" ";
    const bool known = usable && std::any_of(members.begin(), members.end(),
                                             [&](const MemberEntry &m) { return m.Name == name; });
    if (!known)
        members.push_back({Cut(name, Cap::MemberName), Cut(title, Cap::MemberTitle)});
}

// The gauge follows the job; what is beyond 100 shows as 100.
void Gauge(Progress &progress, int value) { progress.set(std::min(value, 100)); }

} // namespace

std::optional<ActDocumentRefusal> CheckActDocument(const ActHeader &h, const Session &s)
{
    if (s.State.CurrentActPath == MergedListMarker || s.Defects.empty())
        return ActDocumentRefusal{};
    const QString &chair = Text(h, HeaderField::ChairName);
    const QString &member1 = Text(h, HeaderField::Member1Name);
    const QString &member2 = Text(h, HeaderField::Member2Name);
    if (chair.isEmpty() || member1.isEmpty())
        return ActDocumentRefusal{QStringLiteral("Не все проверяющие указаны."), HeaderField::ChairName};
    // Exact texts: the capital letters come afterwards.
    if (chair == member1 || member1 == member2 || member2 == chair)
        return ActDocumentRefusal{QStringLiteral("Повтор проверяющих."), HeaderField::ChairName};
    if (Text(h, HeaderField::Master).isEmpty() || Text(h, HeaderField::Section).isEmpty()
        || Text(h, HeaderField::Station).isEmpty())
        return ActDocumentRefusal{QStringLiteral("Не указано полностью место проверки."), HeaderField::Station};
    // The title takes the day, month and year from the date, and "немедленно"
    // compares due dates with it: a date that is no date would fail half-way.
    const QString &date = Text(h, HeaderField::Date);
    if (!ParseDate(date)) {
        const QString notice = date.trimmed().isEmpty()
            ? QStringLiteral("Не указана дата проверки.")
            : QStringLiteral("Дата проверки «%1» не является датой. Укажите её в виде дд.мм.гггг.").arg(date);
        return ActDocumentRefusal{notice, HeaderField::Date};
    }
    // A new act's document is named from the header: a name that would leave
    // the acts folder is refused now, as saving the act would refuse it.
    if (s.State.CurrentActPath.isEmpty()) {
        const ActNameResult name = ActBaseName(Text(h, HeaderField::Section), date);
        if (name.Fault)
            return ActDocumentRefusal{name.message(), name.Field};
    }
    return std::nullopt;
}

void PrepareActDocument(ActHeader &h, Session &s)
{
    for (F field : {HeaderField::ChairName, HeaderField::Station, HeaderField::Member1Name, HeaderField::Master,
                    HeaderField::Member2Name}) {
        QString &text = h.Texts[std::size_t(field)];
        text = CapitalizeFirstLetter(text);
    }
    TeachMember(s.Members, Text(h, HeaderField::Member1Name), Text(h, HeaderField::Member1Title));
    TeachMember(s.Members, Text(h, HeaderField::Member2Name), Text(h, HeaderField::Member2Title));
    const QString &section = Text(h, HeaderField::Section);
    const QString &station = Text(h, HeaderField::Station);
    const bool known = std::any_of(s.Stations.begin(), s.Stations.end(), [&](const StationEntry &e) {
        return e.SectionNo == section && e.StationName == station;
    });
    if (!known) {
        s.Stations.push_back({Cut(Text(h, HeaderField::Master), Cap::MasterName), Cut(section, Cap::SectionNo),
                              Cut(station, Cap::StationName)});
    }
    s.State.SortColumn = 1;
    s.State.ListHandled = true;
}

QString ActDocumentPath(const QString &actsFolder, const QString &currentActPath, const ActHeader &h)
{
    const QString prefix = ActNamePrefix();
    if (currentActPath.isEmpty()) {
        return actsFolder + u'/' + prefix + Text(h, HeaderField::Section) + u' ' + Text(h, HeaderField::Date)
            + ActDocumentSuffix();
    }
    // The act's own name, looked for in the file's name only: a folder on the
    // way that happens to hold "ПД-" must not become part of it.
    const QString name = QFileInfo(currentActPath).fileName();
    const qsizetype at = name.indexOf(prefix);
    QString rest = at < 0 ? QString() : name.mid(at + prefix.size());
    rest.chop(std::min(ActSuffix().size(), rest.size()));
    return actsFolder + u'/' + prefix + rest + ActDocumentSuffix();
}

bool WriteActDocument(WordSession &w, const ActHeader &h, const DefectList &defects, const QString &path,
                      bool show, Progress &progress, const WriteOptions &save)
{
    const int total = int(defects.size()) + 2 + StationRowCount(defects);
    const int step = 100 / total;
    const QString &date = Text(h, HeaderField::Date);
    // CheckActDocument refuses such a date; a caller that skipped it learns
    // it here, before anything is started.
    const std::optional<Day> inspection = ParseDate(date);
    if (!inspection)
        throw WordError(QStringLiteral("Дата проверки «%1» не является датой.").arg(date));

    progress.begin(QStringLiteral("Процесс формирования"));
    w.StartWord();
    w.WordNewDocument();
    w.WordSetVisible(false);
    Gauge(progress, step);
    w.WordSetFirstLineIndent(kFirstLineIndent);

    // The day and year as typed, the month as its genitive name.
    const int month = date.mid(3, 2).toInt();
    const QString title = QStringLiteral("АКТ от ") + date.left(2) + u' '
        + GenitiveMonthNames()[std::size_t(month - 1)] + u' ' + date.mid(6, 4) + QStringLiteral(" года.\r");
    w.WordWriteText(title, kTitleSize, AlignCenter, true, false, true);
    w.WordGoToEnd();
    const QString opening = QStringLiteral(
        "Мы, ниже подписавшиеся, составили настоящий акт в том что, нами был проведен сплошной комиссионный "
        "осмотр пути, земляного полотна, искусственных сооружений и других обустройств путевого хозяйства на ")
        + Text(h, HeaderField::Section) + QStringLiteral(" околотке.\rВ ходе проверки выявлены следующие недостатки:\r\r");
    w.WordWriteText(opening, kTextSize, AlignCenter, false, false, true);
    w.WordGoToEnd();

    // The commission.
    Gauge(progress, step * 2);
    const std::vector<Person> people = Commission(h);
    const int rows = int(people.size());
    int table = 0;
    w.WordAddTable(rows, 3, table);
    for (int c = 0; c < 3; ++c)
        w.WordSetColumnWidth(table, c + 1, kCommissionWidths[std::size_t(c)]);
    for (int r = 1; r <= rows; ++r)
        w.WordSetRowHeight(table, r, kCommissionHeight);
    for (int r = 1; r <= rows; ++r) {
        const Person &p = people[std::size_t(r - 1)];
        const QString first = r == 1 ? QStringLiteral("Под председательством:")
                                     : r == 2 ? QStringLiteral("Члены комиссии:") : QString();
        w.WordSetCell(table, r, 1, kTextSize, AlignLeft, false, first);
        w.WordSetCell(table, r, 2, kTextSize, AlignLeft, false, p.Title);
        w.WordSetCell(table, r, 3, kTextSize, AlignLeft, false, p.Name);
    }

    Gauge(progress, step * 3);
    w.WordCollapseSelection();
    w.WordGoToEnd();
    w.WordWriteText(QStringLiteral("\r"), kTitleSize, AlignCenter, true, false, true);
    w.WordGoToEnd();

    // The defects, ruled, with a heading row.
    w.WordAddTable(1, 5, table);
    w.WordEnableBorders(table);
    for (int c = 0; c < 5; ++c)
        w.WordSetColumnWidth(table, c + 1, kDefectWidths[std::size_t(c)]);
    w.WordCenterRow(table, 1);
    w.WordSetRowHeight(table, 1, kHeadingHeight);
    Gauge(progress, step * 4);
    w.WordClearPadding(table);
    // On paper the heading repeats on every page and no defect is cut in two.
    w.WordRepeatHeading(table, 1);
    w.WordKeepRowsWhole(table);
    const QString heading[] = {QStringLiteral("№ п/п"), QStringLiteral("Выявленные недостатки"),
                               QStringLiteral("Срок устранения"), QStringLiteral("Ответствен. за устранение"),
                               QStringLiteral("Отметка об устранении")};
    for (int c = 0; c < 5; ++c)
        w.WordSetCell(table, 1, c + 1, kTextSize, AlignCenter, true, heading[c]);
    Gauge(progress, step * 5);

    // Each time the station changes, a row naming it comes first; the number
    // in the first column is the record's place in the list all the same.
    QString station;
    int stationRows = 0;
    int written = 0;
    for (std::size_t i = 0; i < defects.size();) {
        const DefectRecord &r = defects[i];
        const int row = int(i) + 2 + stationRows;
        w.WordAddRow();
        if (r.Station != station) {
            station = r.Station;
            w.WordSetCell(table, row, 2, kTextSize, AlignCenter, true, r.Station);
            w.WordSetCell(table, row, 5, kTextSize, AlignCenter, true, QStringLiteral(" "));
            ++stationRows;
        } else {
            w.WordSetCell(table, row, 1, kTextSize, AlignCenter, false, QString::number(i + 1));
            w.WordSetCell(table, row, 2, kTextSize, AlignLeft, false, DefectText(r));
            w.WordSetCell(table, row, 3, kTextSize, AlignCenter, false, DueText(r, *inspection));
            w.WordSetCell(table, row, 4, kTextSize, AlignCenter, false, ResponsibleText(r));
            w.WordSetCell(table, row, 5, kTextSize, AlignCenter, false, DoneText(r));
            ++written;
            ++i;
        }
        Gauge(progress, (written + 4 + stationRows) * step);
    }

    w.WordCollapseSelection();
    w.WordGoToEnd();
    w.WordWriteText(QStringLiteral("\r\r"), kTitleSize, AlignCenter, true, false, true);
    w.WordGoToEnd();

    // The signatures: title on the right of its column, room to sign, name.
    w.WordAddTable(rows, 3, table);
    for (int c = 0; c < 3; ++c)
        w.WordSetColumnWidth(table, c + 1, kSignatureWidths[std::size_t(c)]);
    Gauge(progress, 100);
    for (int r = 1; r <= rows; ++r)
        w.WordSetRowHeight(table, r, kSignatureHeight);
    // The signatures are never split between pages.
    w.WordKeepTableTogether(table);
    for (int r = 1; r <= rows; ++r) {
        const Person &p = people[std::size_t(r - 1)];
        w.WordSetCell(table, r, 1, kTextSize, AlignRight, false, p.Title);
        w.WordSetCell(table, r, 3, kTextSize, AlignLeft, false, p.Name);
    }

    const bool saved = w.WordSaveAs(path, save);
    w.WordSetVisible(show);
    progress.end();
    return saved;
}

} // namespace kv::word
