/*
 * Answers the web pages: the road summary, a division's page, one act, the act's PDF, CSV reports
 * and charts. Each handler reads its parameters from the PageContext query and reads rows through
 * c.Reader. It escapes database texts with Esc and wraps the body in the shared frame through
 * Html, or returns ErrorPage with a status. The road page and the road chart run the same
 * RoadQuery with the same day parameters, so their counts agree. Pages for one division first pass
 * Unknown, which leaves visibility to the reader's row policy.
 */
#include "pages.h"

#include "actpdf.h"
#include "html.h"

#include "analysis/deadlines.h"
#include "analysis/reportkind.h"
#include "analysis/reports.h"
#include "charts/chartdraw.h"
#include "model/failure.h"

#include <algorithm>
#include <array>
#include <optional>

namespace kv::web {

namespace {

// The rows a page shows of a list at most; the CSV holds them all.
constexpr int kShownRows = 1000;

// Days go to the queries as text without decimals, for example 45123.6 becomes "45124", because
// 'f' with precision 0 rounds.
QString DayParam(Day d)
{
    return QString::number(d, 'f', 0);
}

// A NULL column becomes the empty text.
QString Value(const std::optional<QString> &v)
{
    return v.value_or(QString());
}

// A NULL count shows as 0, escaped and wrapped in a span of class n.
QString Number(const std::optional<QString> &v)
{
    return QStringLiteral("<span class=\"n\">") + Esc(v.value_or(QStringLiteral("0"))) + QStringLiteral("</span>");
}

// A missing parameter gives the empty text, which handlers read as "no filter" or as an unknown
// name.
QString Param(const PageContext &c, const char *name)
{
    return c.Query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

// Sets only the body; ErrorPage then sets the status on the reply this returns.
Reply Html(const QString &title, const QString &user, const QString &body)
{
    Reply r;
    r.Body = Page(title, user, body);
    return r;
}

// Every failed read becomes a 500 page that carries the problem's description.
Reply Failed(const Problem &p, const QString &user)
{
    return ErrorPage(500, QStringLiteral("Архив не прочитан"), Describe(p), user);
}

QString SoonHeading(int days)
{
    return QStringLiteral("Срок сегодня и в ближайшие %1 раб. дн.").arg(days);
}

// The last day of "soon", as «Сроки» counts it, and the day after it.
Day SoonEnd(const PageContext &c)
{
    // This is an exclusive bound, so the queries test due < SoonEnd.
    return SoonLimit(c.Today, c.SoonDays);
}

// Whether the reader sees the division at all: the row policy decides.
std::optional<Reply> Unknown(const PageContext &c, const QString &division)
{
    // Looks for any one act row of the division. Under the reader's row policy, a division the
    // user may not see returns no rows, just like one that does not exist.
    db::Table t;
    if (Problem p = c.Reader.Select("SELECT 1 FROM kv_act WHERE division = $1 LIMIT 1", {division}, &t))
        return Failed(p, c.User);
    // Both an empty name and no visible rows give the same 404 page.
    if (division.isEmpty() || t.Rows.empty())
        return ErrorPage(404, QStringLiteral("Нет такого подразделения"),
                         QStringLiteral("Подразделения «%1» нет в архиве или оно вам не доступно.").arg(division),
                         c.User);
    return std::nullopt;
}

// A chart in a page: the picture, named by its title for those who cannot
// see it, and the question it answers.
QString Figure(const QString &division, charts::ChartKind kind)
{
    // The road chart is asked for without d; the address is built by Link and escaped again for
    // the src attribute.
    std::vector<std::pair<QString, QString>> query;
    if (!division.isEmpty())
        query.emplace_back(QStringLiteral("d"), division);
    query.emplace_back(QStringLiteral("kind"), charts::ChartWord(kind));
    return QStringLiteral("<figure class=\"chart\"><img src=\"%1\" alt=\"%2\"><figcaption>%3</figcaption></figure>")
        .arg(Esc(Link(QStringLiteral("/chart.svg"), query)), Esc(charts::ChartTitle(kind)),
             Esc(charts::ChartQuestion(kind)));
}

} // namespace

// The text is escaped and shown in class error with a link back to the road page; Page escapes the
// title.
Reply ErrorPage(int status, const QString &title, const QString &text, const QString &user)
{
    Reply r = Html(title, user,
                   QStringLiteral("<p class=\"error\">%1</p><p><a href=\"/\">К архиву дороги</a></p>").arg(Esc(text)));
    r.Status = status;
    return r;
}

// $1 is today and $2 the exclusive end of the soon window, both day numbers. Only top, undeleted
// acts count, and a defect is open when done = 0. The columns are: division, acts, open, overdue,
// soon, last finish as text, whether it is over a day old, whether the last sync finished ok, and
// last start as text. The LEFT JOINs keep divisions with no open defects (counts coalesced to 0)
// or no sync row (NULLs). COLLATE "C" orders by bytes, whatever the server's locale.
const char *RoadQuery()
{
    return "WITH acts AS (SELECT division, count(*) AS acts FROM kv_act WHERE top AND NOT deleted GROUP BY division), "
            "open AS (SELECT d.division, count(*) AS open, count(*) FILTER (WHERE d.due < $1::float8) AS overdue, "
            "  count(*) FILTER (WHERE d.due >= $1::float8 AND d.due < $2::float8) AS soon "
            "  FROM kv_defect d JOIN kv_act a ON a.division = d.division AND a.act_id = d.act_id "
            "  WHERE a.top AND NOT a.deleted AND d.done = 0 GROUP BY d.division) "
            "SELECT acts.division, acts.acts, coalesce(open.open, 0), coalesce(open.overdue, 0), coalesce(open.soon, 0), "
            "  to_char(s.last_finished, 'DD.MM.YYYY HH24:MI'), s.last_finished < now() - interval '1 day', "
            "  s.last_finished_ok, to_char(s.last_started, 'DD.MM.YYYY HH24:MI') "
            "FROM acts LEFT JOIN open ON open.division = acts.division "
            "LEFT JOIN kv_division_sync s ON s.division = acts.division ORDER BY acts.division COLLATE \"C\"";
}

// AddWorkingDays gives the window's last day, and the +1 turns it into an exclusive limit. For
// example, if it returns 103, the limit is 104, so a due day of 103.5 still counts as soon.
Day SoonLimit(Day today, int workingDays)
{
    return AddWorkingDays(today, workingDays) + 1;
}

Reply RoadPage(const PageContext &c)
{
    // One query: what the page shows is this query's rows and their sum.
    db::Table t;
    if (Problem p = c.Reader.Select(RoadQuery(), {DayParam(c.Today), DayParam(SoonEnd(c))}, &t))
        return Failed(p, c.User);
    std::vector<QStringList> rows;
    std::array<qint64, 4> total{};
    for (const auto &r : t.Rows) {
        const QString division = Value(r[0]);
        // A NULL finish time means no sync has finished for the division.
        QString sync = r[5] ? Esc(*r[5]) : QStringLiteral("<span class=\"old\">ни одна не завершена</span>");
        // Comparing an empty optional with "t" is false, so an unknown age is not marked old.
        if (r[6] == QStringLiteral("t"))
            sync = QStringLiteral("<span class=\"old\">%1 (давно)</span>").arg(sync);
        // This test is an inequality, so a NULL last_finished_ok, as for a division without a sync
        // row, also adds the note about an unfinished sync.
        if (r[7] != QStringLiteral("t"))
            sync += QStringLiteral("<br><span class=\"old\">последняя, начатая %1, не завершена</span>")
                        .arg(Esc(Value(r[8])));
        // The division name is escaped in the link text and, after Link encodes it, in the href
        // too.
        rows.push_back({QStringLiteral("<a href=\"%1\">%2</a>")
                            .arg(Esc(Link(QStringLiteral("/division"), {{QStringLiteral("d"), division}})), Esc(division)),
                        Number(r[1]), Number(r[2]), Number(r[3]), Number(r[4]), sync});
        // total sums columns 1 to 4 (acts, open, overdue, soon); an empty or NULL value adds 0.
        for (std::size_t i = 0; i < total.size(); ++i)
            total[i] += Value(r[i + 1]).toLongLong();
    }
    // The total row has six cells like the others: a label, the four sums as plain numbers, and an
    // empty sync cell.
    QStringList sum{QStringLiteral("Итого по дороге")};
    for (const qint64 n : total)
        sum << QString::number(n);
    sum << QString();
    rows.push_back(sum);
    // Figure with an empty division asks for the road-wide Divisions chart.
    const QString body =
        QStringLiteral("<p>На %1. Акты и замечания папок актов подразделений (без «Отработанные»).</p>")
            .arg(Esc(FormatDate(c.Today))) +
        TableHtml({QStringLiteral("Подразделение"), QStringLiteral("Актов"), QStringLiteral("Открытых замечаний"),
                   QStringLiteral("Просрочено на сегодня"), Esc(SoonHeading(c.SoonDays)),
                   QStringLiteral("Последняя завершённая загрузка")},
                  rows) +
        Figure({}, charts::ChartKind::Divisions);
    return Html(QStringLiteral("Архив дороги"), c.User, body);
}

Reply DivisionPage(const PageContext &c)
{
    const QString division = Param(c, "d");
    if (auto unknown = Unknown(c, division))
        return *unknown;
    const QString today = DayParam(c.Today);
    // The CSV links carry the division and the report's word, which CsvDownload turns back into a
    // kind with ReportKindOfWord.
    auto csvLink = [&](ReportKind kind) {
        return QStringLiteral("<a href=\"%1\">CSV</a>")
            .arg(Esc(Link(QStringLiteral("/csv"), {{QStringLiteral("d"), division},
                                                   {QStringLiteral("report"), ReportKindWord(kind)}})));
    };
    QString body;

    // Per responsible.
    db::Table resp;
    // $2 is today and $3 the soon limit. The three counts are overdue (due before today), due
    // today (from today up to today + 1) and due later inside the window. With today 100 and limit
    // 104: 99.5 is overdue, 100.2 is today, 102 is soon, and 104 is not counted.
    if (Problem p = c.Reader.Select(
            "SELECT responsible, count(*) FILTER (WHERE due_day < $2::float8), "
            "count(*) FILTER (WHERE due_day >= $2::float8 AND due_day < $2::float8 + 1), "
            "count(*) FILTER (WHERE due_day >= $2::float8 + 1 AND due_day < $3::float8) "
            "FROM kv_defects WHERE division = $1 AND in_acts_folder AND done_day = 0 "
            "GROUP BY responsible ORDER BY responsible COLLATE \"C\"",
            {division, today, DayParam(SoonEnd(c))}, &resp))
        return Failed(p, c.User);
    std::vector<QStringList> rows;
    QStringList responsibles;
    for (const auto &r : resp.Rows) {
        // The responsibles found here also fill the filter's choice list below, so only those with
        // open defects are offered.
        responsibles << Value(r[0]);
        rows.push_back({Esc(Value(r[0])), Number(r[1]), Number(r[2]), Number(r[3])});
    }
    body += QStringLiteral("<h2>По ответственным</h2><p>Открытые замечания папки актов на %1. Анализ по ответственным: %2</p>")
                .arg(Esc(FormatDate(c.Today)), csvLink(ReportKind::Analysis));
    body += TableHtml({QStringLiteral("Ответственный"), QStringLiteral("Просрочено"), QStringLiteral("Срок сегодня"),
                       Esc(QStringLiteral("Срок в ближайшие %1 раб. дн.").arg(c.SoonDays))},
                      rows);
    body += Figure(division, charts::ChartKind::Responsibles) + Figure(division, charts::ChartKind::Months);

    // The overdue list, sorted and filtered as asked: the sort from a fixed list.
    struct Sort {
        const char *Key;
        const char *Order;
        const char *Caption;
    };
    // The request picks only a key; each key maps to a fixed ORDER BY text that is pasted into the
    // SQL, and file, number break ties.
    static constexpr std::array<Sort, 5> kSorts{{{"due", "due_day, file, number", "Срок"},
                                                 {"act", "file, number", "Акт"},
                                                 {"place", "place, file, number", "Место"},
                                                 {"resp", "responsible, due_day, file, number", "Ответственный"},
                                                 {"late", "due_day DESC, file, number", "Дней просрочки"}}};
    const QString sortKey = Param(c, "sort");
    // A missing or unknown key keeps the first entry, sorted by due date.
    const Sort *sort = &kSorts[0];
    for (const Sort &s : kSorts)
        if (sortKey == QLatin1String(s.Key))
            sort = &s;
    const QString who = Param(c, "resp");
    const QString words = Param(c, "q");
    // The resp and q filters go in as $3 and $4, and an empty value turns its filter off. The text
    // match is a case-insensitive substring test through strpos on lower(). Days late is today
    // minus the floor of the due day: today 100 and due 97.6 give 3, and it is NULL without a due
    // date. count(*) OVER () counts all matching rows before LIMIT cuts them.
    const QByteArray sql =
        QByteArrayLiteral("SELECT act_id, file, number, place, defect, to_char(due_date, 'DD.MM.YYYY'), "
                          "CASE WHEN due_date IS NOT NULL THEN ($2::float8 - floor(due_day))::bigint END, "
                          "responsible, count(*) OVER () "
                          "FROM kv_defects WHERE division = $1 AND in_acts_folder AND done_day = 0 "
                          "AND due_day < $2::float8 AND ($3 = '' OR responsible = $3) "
                          "AND ($4 = '' OR strpos(lower(defect), lower($4)) > 0) ORDER BY ") +
        sort->Order + " LIMIT " + QByteArray::number(kShownRows);
    db::Table late;
    if (Problem p = c.Reader.Select(sql.constData(), {division, today, who, words}, &late))
        return Failed(p, c.User);
    // The filter form submits by GET to the same page, with the division carried as a hidden
    // field.
    QString form = QStringLiteral("<form class=\"filter\" method=\"get\" action=\"/division\">"
                                  "<input type=\"hidden\" name=\"d\" value=\"%1\">"
                                  "<label>Ответственный <select name=\"resp\"><option value=\"\">все</option>")
                       .arg(Esc(division));
    // An option with no value attribute submits its text, which is the responsible's name; the one
    // equal to the current filter is preselected.
    for (const QString &r : responsibles)
        form += QStringLiteral("<option%1>%2</option>").arg(r == who ? QStringLiteral(" selected") : QString(), Esc(r));
    form += QStringLiteral("</select></label><label>Текст содержит <input name=\"q\" value=\"%1\"></label>"
                           "<label>Порядок <select name=\"sort\">")
                .arg(Esc(words));
    for (const Sort &s : kSorts)
        form += QStringLiteral("<option value=\"%1\"%2>%3</option>")
                    .arg(QLatin1String(s.Key), &s == sort ? QStringLiteral(" selected") : QString(),
                         QString::fromUtf8(s.Caption));
    form += QStringLiteral("</select></label><button type=\"submit\">Показать</button></form>");
    // The column links keep the current responsible and text filters and change only the sort.
    auto sortLink = [&](const char *key, const QString &caption) {
        return QStringLiteral("<a href=\"%1\">%2</a>")
            .arg(Esc(Link(QStringLiteral("/division"), {{QStringLiteral("d"), division},
                                                        {QStringLiteral("resp"), who},
                                                        {QStringLiteral("q"), words},
                                                        {QStringLiteral("sort"), QString::fromLatin1(key)}})),
                 caption);
    };
    rows.clear();
    for (const auto &r : late.Rows) {
        const QString act = Link(QStringLiteral("/act"), {{QStringLiteral("d"), division}, {QStringLiteral("id"), Value(r[0])}});
        // A missing due date shows a fixed text, and a missing days-late count leaves the cell
        // empty.
        rows.push_back({QStringLiteral("<a href=\"%1\">%2</a>").arg(Esc(act), Esc(Value(r[1]))), Number(r[2]),
                        Esc(Value(r[3])), Esc(Value(r[4])), r[5] ? Esc(*r[5]) : QStringLiteral("срока нет"),
                        r[6] ? Number(r[6]) : QString(), Esc(Value(r[7]))});
    }
    // Every row carries the same window count, so the first row gives the total; with no rows the
    // total is 0.
    const qint64 all = late.Rows.empty() ? 0 : Value(late.Rows[0][8]).toLongLong();
    body += QStringLiteral("<h2>Просрочено</h2><p>Неисправности с истекшим сроком: %1 (отчёт целиком: %2).</p>")
                .arg(all)
                .arg(csvLink(ReportKind::Overdue)) +
            form;
    // The note appears only when the window count shows that LIMIT dropped rows.
    if (all > kShownRows)
        body += QStringLiteral("<p class=\"note\">Показаны первые %1; все - в CSV.</p>").arg(kShownRows);
    body += QStringLiteral("<div id=\"overdue\">") +
            TableHtml({sortLink("act", QStringLiteral("Акт")), QStringLiteral("№"), sortLink("place", QStringLiteral("Место")),
                       QStringLiteral("Замечание"), sortLink("due", QStringLiteral("Срок")),
                       sortLink("late", QStringLiteral("Дней просрочки")), sortLink("resp", QStringLiteral("Ответственный"))},
                      rows) +
            QStringLiteral("</div>");
    body += QStringLiteral("<p>Выполненные не в срок: %1</p>").arg(csvLink(ReportKind::DoneLate));

    // Repeats by place, over the whole tree.
    db::Table rep;
    // The text falls back from the repeat's own text to the kind's phrase, then to a label built
    // from the kind number. Rows with the most records come first.
    if (Problem p = c.Reader.Select(
            "SELECT r.station, r.place, coalesce(r.text, k.phrase, 'Вид ' || r.kind), r.records "
            "FROM kv_repeats r LEFT JOIN kv_defect_kind k ON k.kind = r.kind WHERE r.division = $1 "
            "ORDER BY r.records DESC, r.station COLLATE \"C\", r.place COLLATE \"C\" LIMIT 1000",
            {division}, &rep))
        return Failed(p, c.User);
    rows.clear();
    for (const auto &r : rep.Rows)
        rows.push_back({Esc(Value(r[0])), Esc(Value(r[1])), Esc(Value(r[2])), Number(r[3])});
    body += QStringLiteral("<h2>Повторения по местам</h2><p>Одно и то же замечание на одном месте во всех актах, "
                           "с «Отработанные» (отчёт: %1).</p>")
                .arg(csvLink(ReportKind::Repeats)) +
            TableHtml({QStringLiteral("Станция"), QStringLiteral("Место"), QStringLiteral("Замечание"),
                       QStringLiteral("Раз")},
                      rows) +
            Figure(division, charts::ChartKind::Places) + Figure(division, charts::ChartKind::Kinds);

    // The acts of the acts folder.
    db::Table acts;
    // Newest inspections come first, and NULLS LAST puts undated acts after all dated ones.
    if (Problem p = c.Reader.Select(
            "SELECT act_id, file, to_char(inspection_date, 'DD.MM.YYYY'), station, section, records FROM kv_acts "
            "WHERE division = $1 AND in_acts_folder ORDER BY inspection_date DESC NULLS LAST, file LIMIT 1000",
            {division}, &acts))
        return Failed(p, c.User);
    rows.clear();
    for (const auto &r : acts.Rows) {
        const QString act = Link(QStringLiteral("/act"), {{QStringLiteral("d"), division}, {QStringLiteral("id"), Value(r[0])}});
        rows.push_back({QStringLiteral("<a href=\"%1\">%2</a>").arg(Esc(act), Esc(Value(r[1]))), Esc(Value(r[2])),
                        Esc(Value(r[3])), Esc(Value(r[4])), Number(r[5])});
    }
    body += QStringLiteral("<h2>Акты папки актов</h2>") +
            TableHtml({QStringLiteral("Акт"), QStringLiteral("Дата проверки"), QStringLiteral("Станция"),
                       QStringLiteral("ПД"), QStringLiteral("Замечаний")},
                      rows);
    // The division's name is the page title, and Page escapes it.
    return Html(division, c.User, body);
}

Reply ActPage(const PageContext &c)
{
    const QString division = Param(c, "d");
    const QString id = Param(c, "id");
    bool number = false;
    // A non-numeric id is answered as a missing act, before the ::bigint cast could fail the
    // query.
    id.toLongLong(&number);
    db::Table act;
    if (!number)
        return ErrorPage(404, QStringLiteral("Нет такого акта"),
                         QStringLiteral("Такого акта нет в архиве или он вам не доступен."), c.User);
    if (Problem p = c.Reader.Select(
            "SELECT file, to_char(inspection_date, 'DD.MM.YYYY'), station, section, master, chair_name, chair_title "
            "FROM kv_acts WHERE division = $1 AND act_id = $2::bigint",
            {division, id}, &act))
        return Failed(p, c.User);
    // An act that is absent and one hidden from this user get the same 404 text.
    if (act.Rows.empty())
        return ErrorPage(404, QStringLiteral("Нет такого акта"),
                         QStringLiteral("Такого акта нет в архиве или он вам не доступен."), c.User);
    const auto &a = act.Rows[0];
    db::Table defects;
    if (Problem p = c.Reader.Select(
            "SELECT number, station, defect, to_char(due_date, 'DD.MM.YYYY'), responsible, "
            "to_char(done_date, 'DD.MM.YYYY'), state FROM kv_defects WHERE division = $1 AND act_id = $2::bigint "
            "ORDER BY number",
            {division, id}, &defects))
        return Failed(p, c.User);
    std::vector<QStringList> rows;
    for (const auto &r : defects.Rows)
        rows.push_back({Number(r[0]), Esc(Value(r[1])), Esc(Value(r[2])), Esc(Value(r[3])), Esc(Value(r[4])),
                        Esc(Value(r[5])), Esc(Value(r[6]))});
    // The division link fills %1 and columns 1 to 6 of the act row fill %3 to %8.
    QString body = QStringLiteral("<p>Подразделение <a href=\"%1\">%2</a>. Дата проверки %3, %4, ПД-%5, "
                                  "дорожный мастер %6; председатель комиссии %7 (%8).</p>")
                       .arg(Esc(Link(QStringLiteral("/division"), {{QStringLiteral("d"), division}})), Esc(division),
                            Esc(Value(a[1])), Esc(Value(a[2])), Esc(Value(a[3])), Esc(Value(a[4])), Esc(Value(a[5])),
                            Esc(Value(a[6])));
    body += QStringLiteral("<p><a href=\"%1\">Документ акта (PDF)</a></p>")
                .arg(Esc(Link(QStringLiteral("/act.pdf"), {{QStringLiteral("d"), division}, {QStringLiteral("id"), id}})));
    body += TableHtml({QStringLiteral("№"), QStringLiteral("Станция"), QStringLiteral("Замечание"), QStringLiteral("Срок"),
                       QStringLiteral("Ответственный"), QStringLiteral("Выполнено"), QStringLiteral("Состояние")},
                      rows);
    // The act's file name is the page title.
    return Html(Value(a[0]), c.User, body);
}

Reply ActPdfDownload(const PageContext &c)
{
    // MakeActPdf turns every failure, database reads included, into Refusal text, so each one
    // reaches the user here as a 404 page.
    const ActPdf pdf = MakeActPdf(c.Reader, Param(c, "d"), Param(c, "id"));
    if (pdf.Pdf.isEmpty())
        return ErrorPage(404, QStringLiteral("Документ акта не составлен"), pdf.Refusal, c.User);
    Reply r;
    r.Type = QByteArrayLiteral("application/pdf");
    r.Body = pdf.Pdf;
    // The name uses the parsed number, so id "0042" gives act-42.pdf.
    r.FileName = QStringLiteral("act-%1.pdf").arg(Param(c, "id").toLongLong());
    return r;
}

Reply CsvDownload(const PageContext &c)
{
    const QString division = Param(c, "d");
    const std::optional<ReportKind> kind = ReportKindOfWord(Param(c, "report"));
    // An unknown report word is refused before the division is checked.
    if (!kind)
        return ErrorPage(404, QStringLiteral("Нет такого отчёта"), QStringLiteral("Такого отчёта нет."), c.User);
    if (auto unknown = Unknown(c, division))
        return *unknown;
    // The tool's own readers and tables: the file is the one `report --db` writes.
    const QDate today = DateFromDay(c.Today);
    QByteArray csv;
    // Each call of the sink replaces csv, so only the last part's report is kept.
    const db::DivisionSink each = [&](db::DivisionScan &&part) -> Problem {
        switch (*kind) {
        case ReportKind::Overdue:
        // Overdue and DoneLate share one deadline report and differ only in its mode.
        case ReportKind::DoneLate: csv = DeadlineReportCsv(part.Scan, today, *DeadlineModeOf(*kind)); break;
        case ReportKind::Analysis: csv = AnalysisReportCsv(part.Scan, today); break;
        case ReportKind::Repeats: csv = RepeatReportCsv(part.Scan, part.Repeats); break;
        }
        return std::nullopt;
    };
    const std::optional<DeadlineReportMode> mode = DeadlineModeOf(*kind);
    // Kinds with a deadline mode load deadline rows for today, Repeats loads the repeat data, and
    // every other kind loads the folders.
    const Problem fault = mode                               ? c.Reader.LoadDeadlines({division}, *mode, c.Today, each)
                          : *kind == ReportKind::Repeats ? c.Reader.LoadRepeats({division}, each)
                                                             : c.Reader.LoadFolders({division}, each);
    if (fault)
        return Failed(fault, c.User);
    // An empty result, whether no part reached the sink or the report came out empty, is shown as
    // a 404 instead of being sent.
    if (csv.isEmpty())
        return ErrorPage(404, QStringLiteral("Отчёт пуст"),
                         QStringLiteral("Отчёт не составлен: в актах нет подходящих замечаний."), c.User);
    Reply r;
    r.Type = QByteArrayLiteral("text/csv; charset=utf-8");
    r.Body = csv;
    r.FileName = ReportKindWord(*kind) + QStringLiteral(".csv");
    return r;
}

ChartOrPage ChartOfAddress(const PageContext &c)
{
    const std::optional<charts::ChartKind> kind = charts::ChartOfWord(Param(c, "kind"));
    // An unknown word gives an empty optional, which is never equal to Divisions, so road is
    // false.
    const bool road = kind == charts::ChartKind::Divisions;
    const bool division =
        kind && std::find(charts::kFolderCharts.begin(), charts::kFolderCharts.end(), *kind) != charts::kFolderCharts.end();
    // A word that names neither the road chart nor one of the folder charts is refused.
    if (!road && !division)
        return {std::nullopt, ErrorPage(404, QStringLiteral("Нет такого графика"), QStringLiteral("Такого графика нет."), c.User)};
    if (road) {
        // The road page's own query: the chart shows what its table says.
        db::Table t;
        // Runs RoadQuery again with RoadPage's parameters and takes its open and overdue columns
        // as each division's counts.
        if (Problem p = c.Reader.Select(RoadQuery(), {DayParam(c.Today), DayParam(SoonEnd(c))}, &t))
            return {std::nullopt, Failed(p, c.User)};
        std::vector<charts::DivisionCount> counts;
        for (const auto &r : t.Rows)
            counts.push_back({Value(r[0]), Value(r[2]).toDouble(), Value(r[3]).toDouble()});
        return {charts::DivisionsChart(counts, c.Today), {}};
    }
    const QString name = Param(c, "d");
    if (auto unknown = Unknown(c, name))
        return {std::nullopt, *unknown};
    // The acts the tool's `chart --db` reads for the same chart.
    ScanResult scan;
    // Moves out each part's scan, keeping the last one.
    const db::DivisionSink each = [&](db::DivisionScan &&part) -> Problem {
        scan = std::move(part.Scan);
        return std::nullopt;
    };
    // The Places chart reads the repeat data, and the other folder charts read the folder scan.
    if (Problem p = *kind == charts::ChartKind::Places ? c.Reader.LoadRepeats({name}, each)
                                                       : c.Reader.LoadFolders({name}, each))
        return {std::nullopt, Failed(p, c.User)};
    return {charts::FolderChart(*kind, scan, c.Today), {}};
}

Reply ChartImage(const charts::ChartData &chart)
{
    Reply r;
    r.Type = QByteArrayLiteral("image/svg+xml");
    // The chart is drawn as SVG at the size PictureSize gives for it.
    r.Body = charts::RenderChart(chart, charts::PictureFormat::Svg, charts::PictureSize(chart));
    return r;
}

} // namespace kv::web
