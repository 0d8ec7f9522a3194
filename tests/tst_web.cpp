// karvelon-web over a private PostgreSQL server, driven by a real browser
// (headless chromium through chromedriver, tests/web/browse.py): a
// division's role sees its division only and the road's role every one; the
// overdue table is the tool's CSV; the charts are the tool's pictures; an act's PDF has the pages the page engine
// lays out for the act; a wrong password is refused and slowed, a forged or
// ended cookie is refused; hostile input in the address is shown as text and
// reaches no SQL but as a value.
#include "testenv.h"
#include "files.h"
#include "pgserver.h"
#include "roadfolders.h"
#include "toolrunner.h"

#include "model/actfile.h"
#include "model/dates.h"
#include "model/defects.h"
#include "paper/paper.h"
#include "word/actdocument.h"
#include "word/session.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>

using namespace kv;
using kvtest::ReadAll;
using kvtest::Tool;

namespace {

// The division that the role pch1 is bound to through kv_division_role in initTestCase; kOther is
// synced too but never bound to pch1, so pch1 must not see it.
const QString kOwn = QStringLiteral("ПЧ-1");
const QString kOther = QStringLiteral("ПЧ-2");
// The act WriteFullAct puts in the own folder; divisionSeesItsOwn finds its act_id by this file
// name and lays the same file out again with LaidOut.
const QString kActName = QStringLiteral("ПД-9 акт с комиссией.cod");
// A free-text defect that would be markup if it were not escaped.
const QString kMarkup = QStringLiteral("<b>жирный</b> & \"кавычки\", <script>alert(2)</script>");

// A random 64-bit number written in base 36 gives at most 13 characters, all digits or lowercase
// letters, with no quote. It can therefore be pasted into the CREATE ROLE ... PASSWORD '%1'
// statements as it is.
QString Pass()
{
    return QString::number(QRandomGenerator::system()->generate64(), 36);
}

// An act whose document can be made: the whole header, enough records for
// more than one page, due days about today (overdue, today, soon, later).
void WriteFullAct(const QString &path, Day today)
{
    // Every header field is filled because LaidOut returns nullptr when CheckActDocument refuses
    // the header, and that fails the PDF check.
    ActHeader h;
    // The act is dated three days before today; its records' due days are counted from today, not
    // from this date.
    h.Texts[HeaderField::Date] = FormatDate(today - 3);
    h.Texts[HeaderField::Section] = QStringLiteral("9");
    h.Texts[HeaderField::Station] = QStringLiteral("Лужки");
    h.Texts[HeaderField::Master] = QStringLiteral("Петров");
    h.Texts[HeaderField::ChairName] = QStringLiteral("Иванов");
    h.Texts[HeaderField::ChairTitle] = QStringLiteral("ПЧ");
    h.Texts[HeaderField::Member1Name] = QStringLiteral("Сидоров");
    h.Texts[HeaderField::Member1Title] = QStringLiteral("ПЧЗ");
    h.Texts[HeaderField::Member2Name] = QStringLiteral("Кузнецов");
    h.Texts[HeaderField::Member2Title] = QStringLiteral("ПЧУ");
    DefectList list;
    // Seventy records give the act more than one page, which divisionSeesItsOwn requires. Worked
    // cases: i=0 has Kind 0 with kMarkup, is due today-10 and was done yesterday; i=5 has Kind 0,
    // is due today-5 and is not done; i=13 has Kind 8 and is due today+3. Due days cycle through
    // today-10 to today+3, every fourth record is done, and the responsible cycles 0, 1, 2.
    for (int i = 0; i < 70; ++i) {
        DefectRecord r;
        r.Place = QStringLiteral("Путь %1").arg(i % 7 + 1);
        // Every fifth record has Kind 0 and carries the markup text as its detail, so both the act
        // page and the PDF hold text that must not be read as markup.
        r.Kind = i % 5 == 0 ? 0 : std::uint8_t(7 + i % 3);
        r.Detail = r.Kind == 0 ? kMarkup : QString();
        r.DueDate = today - 10 + i % 14;
        // 0 leaves the record open; the overdue count query in divisionSeesItsOwn counts only rows
        // with done = 0.
        r.DoneDate = i % 4 == 0 ? today - 1 : 0;
        r.ResponsibleIndex = std::uint8_t(i % 3);
        r.Station = QStringLiteral("Лужки");
        r.Section = QStringLiteral("9");
        list.push_back(r);
    }
    // The own folder may not exist yet, because initTestCase writes this act before RandomFolder
    // fills the folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A failing QVERIFY returns only from this helper, but the failure is still recorded for the
    // running test.
    QVERIFY(WriteActFile(path, h, list).ok());
}

// The pages the program's page engine lays the act's document out in.
std::unique_ptr<paper::Paper> LaidOut(const QString &path)
{
    // The act is read back from the file on disk, so the layout comes from the same file that sync
    // imported into the database.
    const ActReadResult read = ReadActFile(path);
    Session s;
    s.Defects = read.Defects;
    s.State.CurrentActPath = path;
    ActHeader h = read.Header;
    // A true result from CheckActDocument is taken as a refusal. The caller then gets nullptr and
    // fails at QVERIFY(paper).
    if (word::CheckActDocument(h, s))
        return nullptr;
    word::PrepareActDocument(h, s);
    // The .docx is only a by-product inside a temporary folder that is removed on return; the
    // pages are built from the session's active document while w is still alive.
    QTemporaryDir work;
    word::WordSession w;
    NoProgress progress;
    if (!word::WriteActDocument(w, h, s.Defects, work.filePath(QStringLiteral("a.docx")), false, progress))
        return nullptr;
    return std::make_unique<paper::Paper>(*w.ActiveDocument());
}

// Removes every whitespace character, so texts that differ only in spacing or line breaks compare
// equal. Example: "Путь 1\n" becomes "Путь1".
QString Squeezed(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

// A CSV's rows of raw fields, quotes undone.
QList<QStringList> CsvRows(const QByteArray &bytes)
{
    // A small CSV reader. Quoted fields may hold commas, newlines and doubled quotes. A row is
    // stored only when a newline ends it, so a last line without a newline is not returned.
    // Example: a,"b ""c""",d followed by a newline gives one row: a, b "c", d.
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    // A leading UTF-8 byte-order mark is dropped before decoding, so the first header field does
    // not start with it.
    const QString text = QString::fromUtf8(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes, a doubled quote stands for one literal quote and both characters are
            // consumed.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += c;
                ++i;
            } else if (c == u'"') {
                // A single quote ends the quoted part; any characters that follow are still added
                // to the same field.
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << field;
            field.clear();
        } else if (c == u'\r') {
        } else if (c == u'\n') {
            row << field;
            rows << row;
            row.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    return rows;
}

// The texts an SVG picture writes, in its order; none unless it is well-formed XML.
QStringList SvgTexts(const QByteArray &svg)
{
    QStringList texts;
    // Texts are read in document order. IncludeChildElements also takes text from nested elements,
    // and simplified() folds their whitespace.
    QXmlStreamReader xml(svg);
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"text")
            texts << xml.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
    // On any XML error the list is empty, so a broken SVG fails the contains checks instead of
    // passing on part of its text.
    return xml.hasError() ? QStringList() : texts;
}

QByteArray Body(const QJsonObject &fetched)
{
    // The browser script returns a fetched body as base64 under "body"; decoding gives the exact
    // bytes, which are compared byte for byte with the tool's files.
    return QByteArray::fromBase64(fetched[QStringLiteral("body")].toString().toLatin1());
}

QString Header(const QJsonObject &fetched, const QString &name)
{
    // HTTP header names ignore case, so each key is compared case-insensitively. A header that is
    // absent gives an empty string.
    const QJsonObject h = fetched[QStringLiteral("headers")].toObject();
    for (auto it = h.begin(); it != h.end(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value().toString();
    return {};
}

// The first column of a table's rows.
QStringList FirstColumn(const QJsonArray &rows)
{
    // The first cell of each row as a string; a row that is not an array gives an empty string.
    QStringList out;
    for (const QJsonValue &r : rows)
        out << r.toArray().at(0).toString();
    return out;
}

} // namespace

class TestWeb : public QObject {
    Q_OBJECT

    kvtest::PgServer m_pg;
    // Holds the own and other act folders and the files the tool writes for comparison; it is
    // removed when the test object is destroyed.
    QTemporaryDir m_work;
    // The web server process, started at the end of initTestCase and stopped in cleanupTestCase.
    QProcess m_web;
    // The server's address, taken from the first line it prints; Browse sends it to the script as
    // "base".
    QString m_base;
    // Both passwords are made once per run when the object is built, before initTestCase creates
    // the roles that use them.
    QString m_divisionPassword = Pass();
    QString m_roadPassword = Pass();
    // Set in initTestCase; every due day in the acts and the SQL overdue count are measured from
    // it.
    Day m_today = 0;

    // The connection address passed to the command-line tool as --db for sync, report and chart.
    QString Owner() const { return m_pg.Url(QStringLiteral("road")); }

    // Runs a query through psql on the road database. On failure it logs the output but still
    // returns it, so callers check the result themselves, as with the isEmpty checks on act ids.
    QString Sql(const QString &query) const
    {
        QString out;
        if (!m_pg.Psql(QStringLiteral("road"), query, &out))
            qWarning("%s", qPrintable(out));
        return out;
    }

    // The browser's steps; what it saw at each.
    QJsonArray Browse(const QJsonArray &steps)
    {
        // One browser run per call. The steps are written to the script's standard input as one
        // compact JSON object, and the script must answer with a JSON array that has one entry per
        // step.
        QProcess p;
        // Debian's python, which has Debian's selenium, whatever else is on the path.
        p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(KV_SOURCE_DIR "/tests/web/browse.py")});
        p.write(QJsonDocument(QJsonObject{{QStringLiteral("base"), m_base}, {QStringLiteral("steps"), steps}})
                    .toJson(QJsonDocument::Compact));
        // Closing the write channel lets the script see the end of its input; without it the
        // script would wait for more data.
        p.closeWriteChannel();
        // Up to 240 s for the whole run. After that the script is killed, and its partial output
        // gives no array, so the size checks fail.
        if (!p.waitForFinished(240000)) {
            p.kill();
            p.waitForFinished();
        }
        const QByteArray err = p.readAllStandardError();
        QJsonParseError parsed;
        const QJsonDocument out = QJsonDocument::fromJson(p.readAllStandardOutput(), &parsed);
        // The returned array is empty on bad output, and stderr is logged so the browser's failure
        // is visible next to the failed QCOMPARE on size.
        if (parsed.error != QJsonParseError::NoError || !out.isArray())
            qWarning("the browser: %s", err.constData());
        return out.array();
    }

    static QJsonObject Step(const QString &what, std::initializer_list<std::pair<QString, QString>> values = {})
    {
        // Every step is a JSON object whose "do" names the action, with any extra string fields
        // next to it.
        QJsonObject o{{QStringLiteral("do"), what}};
        for (const auto &[k, v] : values)
            o.insert(k, v);
        return o;
    }
    QJsonObject Login(const QString &user, const QString &password)
    {
        return Step(QStringLiteral("login"), {{QStringLiteral("user"), user}, {QStringLiteral("password"), password}});
    }
    // Sends a raw POST of the login form instead of filling in the page. The reply is then
    // returned like a fetch, with status, headers and body, which refusals needs to see the 429.
    static QJsonObject PostLogin(const QString &user, const QString &password)
    {
        return QJsonObject{{QStringLiteral("do"), QStringLiteral("post")},
                           {QStringLiteral("path"), QStringLiteral("/login")},
                           {QStringLiteral("fields"), QJsonObject{{QStringLiteral("user"), user}, {QStringLiteral("password"), password}}}};
    }
    // Going by how the tests read results, a Get step returns the page as shown (url, title, text,
    // tables, images, alert, source, cookie), while a Fetch step returns status, headers and body.
    static QJsonObject Get(const QString &path) { return Step(QStringLiteral("get"), {{QStringLiteral("path"), path}}); }
    static QJsonObject Fetch(const QString &path)
    {
        return Step(QStringLiteral("fetch"), {{QStringLiteral("path"), path}});
    }
    // Values are percent-encoded and keys are not. Example: Q("/division", {{"d", "a b"}}) gives
    // "/division?d=a%20b", and Cyrillic values become UTF-8 percent sequences.
    static QString Q(const QString &path, std::initializer_list<std::pair<QString, QString>> query)
    {
        QString out = path;
        char sep = '?';
        for (const auto &[k, v] : query) {
            out += QLatin1Char(sep) + k + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(v));
            sep = '&';
        }
        return out;
    }

private slots:
    // The order matters: the database must exist before sync, both divisions must be synced before
    // access.sql and the roles, and the server is started last, once the roles it serves can log
    // in.
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_pg.Start(&error), qPrintable(error));
        QVERIFY2(m_pg.CreateDatabase(QStringLiteral("road"), &error), qPrintable(error));
        // Today as a day number, used both for the act's due days and for the SQL overdue count.
        m_today = DayFromDate(QDate::currentDate());
        const QString own = m_work.filePath(QStringLiteral("own"));
        const QString other = m_work.filePath(QStringLiteral("other"));
        WriteFullAct(own + u'/' + kActName, m_today);
        kvtest::RandomFolder(own, 7);
        kvtest::RandomFolder(other, 8);
        // Each folder is synced under its own division name. Exit codes 0 and 1 are both accepted;
        // anything else fails with the tool's stderr.
        for (const auto &[folder, division] : {std::pair{own, kOwn}, std::pair{other, kOther}}) {
            const kvtest::Run sync = Tool({QStringLiteral("sync"), QStringLiteral("--acts"), folder,
                                           QStringLiteral("--division"), division, QStringLiteral("--db"), Owner()});
            QVERIFY2(sync.exitCode == 0 || sync.exitCode == 1, qPrintable(sync.err));
        }
        QString out;
        // access.sql sets up kv_division, kv_road and kv_division_role, which the role statements
        // below use.
        QVERIFY2(m_pg.PsqlFile(QStringLiteral("road"), QStringLiteral(KV_SOURCE_DIR "/src/database/access.sql"), {}, &out),
                 qPrintable(out));
        // Twice: it may run again after an upgrade.
        QVERIFY2(m_pg.PsqlFile(QStringLiteral("road"), QStringLiteral(KV_SOURCE_DIR "/src/database/access.sql"), {}, &out),
                 qPrintable(out));
        // pch1 is bound to kOwn through a row in kv_division_role and is a member of kv_division;
        // road is a member of kv_road. This grouping is what the visibility tests check.
        QVERIFY(m_pg.Psql(QStringLiteral("road"),
                          QStringLiteral("CREATE ROLE pch1 LOGIN PASSWORD '%1' IN ROLE kv_division; "
                                         "INSERT INTO kv_division_role VALUES ('pch1', '%2'); "
                                         "CREATE ROLE road LOGIN PASSWORD '%3' IN ROLE kv_road")
                              .arg(m_divisionPassword, kOwn, m_roadPassword),
                          &out));

        // The server knows no password: none in its environment, none on its command line.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("PGPASSFILE"));
        m_web.setProcessEnvironment(env);
        // The server's stderr goes straight to the test's output, which leaves stdout free for the
        // address line read below.
        m_web.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The server is given port 0 and only the socket folder of the database; the test learns
        // the real port from the first line the server prints.
        m_web.start(QStringLiteral(KV_WEB_PATH),
                    {QStringLiteral("--db"), QStringLiteral("postgresql:///road?host=") + m_pg.Folder(),
                     QStringLiteral("--port"), QStringLiteral("0")});
        // Waits up to 30 s for the server's first output; the first line must hold the local
        // address with its port.
        QVERIFY(m_web.waitForReadyRead(30000));
        const QRegularExpressionMatch port =
            QRegularExpression(QStringLiteral("http://127\\.0\\.0\\.1:(\\d+)/")).match(QString::fromUtf8(m_web.readLine()));
        QVERIFY(port.hasMatch());
        m_base = QStringLiteral("http://127.0.0.1:") + port.captured(1);
    }

    void cleanupTestCase()
    {
        // Ask the server to stop first, and kill it only if it has not ended within 10 s.
        m_web.terminate();
        if (!m_web.waitForFinished(10000))
            m_web.kill();
    }

    // A division's role: its own division, never the other's, by any address.
    void divisionSeesItsOwn()
    {
        // The act written by WriteFullAct is looked up by file name, and for the other division
        // any act will do, so the smallest id is taken. Both ids are then used in addresses.
        const QString ownAct = Sql(QStringLiteral("SELECT act_id FROM kv_act WHERE division = '%1' AND file = '%2'").arg(kOwn, kActName));
        const QString otherAct = Sql(QStringLiteral("SELECT min(act_id) FROM kv_act WHERE division = '%1'").arg(kOther));
        // Both queries must return something, so both syncs must have stored at least one act.
        QVERIFY(!ownAct.isEmpty() && !otherAct.isEmpty());
        const QJsonArray seen = Browse({
            Login(QStringLiteral("pch1"), m_divisionPassword),                                          // 0
            Get(Q(QStringLiteral("/division"), {{QStringLiteral("d"), kOther}})),                      // 1
            Fetch(Q(QStringLiteral("/csv"), {{QStringLiteral("d"), kOther}, {QStringLiteral("report"), QStringLiteral("overdue")}})), // 2
            Fetch(Q(QStringLiteral("/act.pdf"), {{QStringLiteral("d"), kOther}, {QStringLiteral("id"), otherAct}})), // 3
            Get(Q(QStringLiteral("/act"), {{QStringLiteral("d"), kOther}, {QStringLiteral("id"), otherAct}})), // 4
            Get(Q(QStringLiteral("/division"), {{QStringLiteral("d"), kOwn}})),                        // 5
            Fetch(Q(QStringLiteral("/csv"), {{QStringLiteral("d"), kOwn}, {QStringLiteral("report"), QStringLiteral("overdue")}})), // 6
            Get(Q(QStringLiteral("/act"), {{QStringLiteral("d"), kOwn}, {QStringLiteral("id"), ownAct}})), // 7
            Fetch(Q(QStringLiteral("/act.pdf"), {{QStringLiteral("d"), kOwn}, {QStringLiteral("id"), ownAct}})), // 8
        });
        QCOMPARE(seen.size(), 9);
        const QJsonObject road = seen[0].toObject();
        // A successful login ends on the road page at "/". On failure the page text is printed to
        // show why.
        QVERIFY2(road[QStringLiteral("url")].toString().endsWith(u'/'), qPrintable(road[QStringLiteral("text")].toString()));
        // The road page: this division and the total, which is this division's.
        const QJsonArray roadRows = road[QStringLiteral("tables")].toArray().at(0).toArray();
        // The road table lists only the role's own division and the total line.
        QCOMPARE(FirstColumn(roadRows), (QStringList{kOwn, QStringLiteral("Итого по дороге")}));
        // Columns 1 to 4 of the total must equal the one visible division's row; the other
        // division's numbers would make them differ.
        for (int c = 1; c <= 4; ++c)
            QCOMPARE(roadRows[0].toArray()[c].toString(), roadRows[1].toArray()[c].toString());
        // Open defects due before today in current, undeleted acts of the own division; the page's
        // column 3 must show this count.
        const QString overdueCount = Sql(QStringLiteral(
            "SELECT count(*) FROM kv_defect d JOIN kv_act a USING (division, act_id) WHERE a.division = '%1' AND a.top "
            "AND NOT a.deleted AND d.done = 0 AND d.due < %2").arg(kOwn).arg(m_today));
        QCOMPARE(roadRows[0].toArray()[3].toString(), overdueCount);
        // The cookie: the script cannot read it, no other site sends it, and it ends.
        const QJsonObject cookie = road[QStringLiteral("cookie")].toObject();
        QVERIFY(cookie[QStringLiteral("httpOnly")].toBool());
        QCOMPARE(cookie[QStringLiteral("sameSite")].toString(), QStringLiteral("Strict"));
        QVERIFY(cookie.contains(QStringLiteral("expiry")));

        // The other division does not exist for this role, whatever is asked of it.
        QVERIFY(seen[1].toObject()[QStringLiteral("text")].toString().contains(QStringLiteral("Нет такого подразделения")));
        QCOMPARE(seen[2].toObject()[QStringLiteral("status")].toInt(), 404);
        QCOMPARE(seen[3].toObject()[QStringLiteral("status")].toInt(), 404);
        QVERIFY(seen[4].toObject()[QStringLiteral("text")].toString().contains(QStringLiteral("Нет такого акта")));

        // The overdue table is the tool's report, row for row.
        const QJsonObject csvFetched = seen[6].toObject();
        QCOMPARE(csvFetched[QStringLiteral("status")].toInt(), 200);
        // Checks that the CSV is served with a policy that allows nothing to load, and that it is
        // not kept in a cache.
        QVERIFY(Header(csvFetched, QStringLiteral("Content-Security-Policy")).contains(QStringLiteral("default-src 'none'")));
        QCOMPARE(Header(csvFetched, QStringLiteral("Cache-Control")), QStringLiteral("no-store"));
        const QString file = m_work.filePath(QStringLiteral("overdue.csv"));
        const kvtest::Run report = Tool({QStringLiteral("report"), QStringLiteral("overdue"), QStringLiteral("--db"), Owner(),
                                         QStringLiteral("--division"), kOwn, QStringLiteral("-o"), file});
        // The tool writes the same overdue report from the database, so the page's download must
        // be byte for byte the file the tool makes.
        QVERIFY2(report.exitCode == 0 || report.exitCode == 1, qPrintable(report.err));
        const QByteArray csv = ReadAll(file);
        QCOMPARE(Body(csvFetched), csv);
        QStringList fromCsv, fromPage;
        // The header row is skipped, and only rows with six fields and a non-empty first field
        // count as defect rows.
        for (const QStringList &row : CsvRows(csv).mid(1))
            if (row.size() == 6 && !row[0].isEmpty()) {
                // Without a due date the report counts from the calendar's first day; the page says so in words.
                const bool due = !row[2].endsWith(QStringLiteral("1899"));
                // Each row becomes a key from CSV columns 5, 1, 3 and 4 (or "срока нет"). The page
                // side below builds the same key from its columns 0, 3, 6 and 5 (or 4), and
                // whitespace is removed on both sides.
                fromCsv << Squeezed(row[5] + u'|' + row[1] + u'|' + row[3] + u'|' + (due ? row[4] : QStringLiteral("срока нет")));
            }
        const QJsonObject division = seen[5].toObject();
        const QJsonArray tables = division[QStringLiteral("tables")].toArray();
        QVERIFY(tables.size() >= 2);
        const QJsonArray overdue = tables[1].toArray();
        for (const QJsonValue &v : overdue) {
            const QJsonArray r = v.toArray();
            // Example: a page sentence starting with "-" gets a leading quote, because the CSV
            // stores it that way.
            QString sentence = r[3].toString();
            // The report protects a formula-like cell with a quote.
            if (!sentence.isEmpty() && QStringView(u"=+-@").contains(sentence.front()))
                sentence.prepend(u'\'');
            // Without a due date the page writes "срока нет" in column 4, and that text is used
            // instead of column 5.
            const bool due = r[4].toString() != u"срока нет";
            fromPage << Squeezed(r[0].toString() + u'|' + sentence + u'|' + r[6].toString() + u'|' +
                                 (due ? r[5].toString() : r[4].toString()));
        }
        // Both lists are sorted before comparing, so only the multiset of rows must match, not
        // their order.
        fromCsv.sort();
        fromPage.sort();
        // An empty report would make the comparison pass with nothing checked, so at least one
        // overdue row is required.
        QVERIFY(!fromCsv.isEmpty());
        QCOMPARE(fromPage, fromCsv);

        // The act's page shows the markup of a defect as text.
        const QJsonObject act = seen[7].toObject();
        // The markup appears in the page's visible text as written and no alert fired, so it was
        // shown as text and the script in it did not run.
        QVERIFY(act[QStringLiteral("text")].toString().contains(kMarkup));
        QVERIFY(act[QStringLiteral("alert")].isNull());

        // The act's PDF: the pages the page engine lays the act out in.
        const QJsonObject pdfFetched = seen[8].toObject();
        QCOMPARE(pdfFetched[QStringLiteral("status")].toInt(), 200);
        QCOMPARE(Header(pdfFetched, QStringLiteral("Content-Type")), QStringLiteral("application/pdf"));
        const QString pdf = m_work.filePath(QStringLiteral("act.pdf"));
        {
            QFile f(pdf);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(Body(pdfFetched));
        }
        // The layout is made from the same act file that sync stored, so the server's PDF must
        // have the same pages.
        const auto paper = LaidOut(m_work.filePath(QStringLiteral("own/") + kActName));
        QVERIFY(paper);
        // The 70 records must fill at least two pages, or the page-by-page check would test only
        // one.
        QVERIFY(paper->PageCount() >= 2);
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY(info.waitForFinished());
        const QString infoText = QString::fromUtf8(info.readAllStandardOutput());
        // pdfinfo's "Pages:" line must carry exactly the page count of the layout.
        QVERIFY2(infoText.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(paper->PageCount()))),
                 qPrintable(infoText));
        for (int page = 0; page < paper->PageCount(); ++page) {
            QProcess text;
            // pdftotext counts pages from 1, hence page + 1 for both the first and last page
            // given.
            text.start(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page + 1), QStringLiteral("-l"),
                                                    QString::number(page + 1), pdf, QStringLiteral("-")});
            QVERIFY(text.waitForFinished());
            const QString got = Squeezed(QString::fromUtf8(text.readAllStandardOutput()));
            // Cells come out of a PDF in an order of their own: each word of the page, on its page.
            for (const QString &word : paper->PageText(page).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
                QVERIFY2(got.contains(word), qPrintable(QStringLiteral("page %1: %2").arg(page + 1).arg(word)));
        }
    }

    // The road's role: every division, each page of each.
    void roadSeesEveryDivision()
    {
        const QJsonArray seen = Browse({Login(QStringLiteral("road"), m_roadPassword),
                                        Get(Q(QStringLiteral("/division"), {{QStringLiteral("d"), kOther}}))});
        QCOMPARE(seen.size(), 2);
        const QJsonArray rows = seen[0].toObject()[QStringLiteral("tables")].toArray().at(0).toArray();
        // The road role sees both divisions, in this order, followed by the total.
        QCOMPARE(FirstColumn(rows), (QStringList{kOwn, kOther, QStringLiteral("Итого по дороге")}));
        // The total must be the sum of the two division rows in each of columns 1 to 4, compared
        // as integers.
        for (int c = 1; c <= 4; ++c)
            QCOMPARE(rows[2].toArray()[c].toString().toLongLong(),
                     rows[0].toArray()[c].toString().toLongLong() + rows[1].toArray()[c].toString().toLongLong());
        // The road role may open the other division's page, whose title is that division's name.
        QCOMPARE(seen[1].toObject()[QStringLiteral("title")].toString(), kOther);
    }

    // Charts where people would rather look than read: the road's divisions
    // and a division's four, each the picture the tool draws of the archive,
    // and only of what the reader may see.
    void charts()
    {
        const QString chart = QStringLiteral("/chart.svg");
        // Steps 0 to 5 run as pch1; step 6 logs in as road in the same browser, so steps 7 and 8
        // run as road.
        const QJsonArray seen = Browse({
            Login(QStringLiteral("pch1"), m_divisionPassword),                                          // 0
            Get(Q(QStringLiteral("/division"), {{QStringLiteral("d"), kOwn}})),                        // 1
            Fetch(Q(chart, {{QStringLiteral("kind"), QStringLiteral("divisions")}})),                  // 2
            Fetch(Q(chart, {{QStringLiteral("d"), kOwn}, {QStringLiteral("kind"), QStringLiteral("responsibles")}})), // 3
            Fetch(Q(chart, {{QStringLiteral("d"), kOther}, {QStringLiteral("kind"), QStringLiteral("months")}})),     // 4
            Fetch(Q(chart, {{QStringLiteral("d"), kOwn}, {QStringLiteral("kind"), QStringLiteral("act")}})),          // 5
            Login(QStringLiteral("road"), m_roadPassword),                                            // 6
            Fetch(Q(chart, {{QStringLiteral("kind"), QStringLiteral("divisions")}})),                  // 7
            Fetch(Q(chart, {{QStringLiteral("d"), kOther}, {QStringLiteral("kind"), QStringLiteral("places")}})),     // 8
        });
        QCOMPARE(seen.size(), 9);
        // Every picture of the pages is shown, named by its title.
        const auto alts = [](const QJsonValue &page) {
            QStringList out;
            for (const QJsonValue &i : page.toObject()[QStringLiteral("images")].toArray()) {
                out << i.toObject()[QStringLiteral("alt")].toString();
                // An image of width 0 was not drawn, so its address is added to the list and the
                // comparison fails with that address in view.
                if (i.toObject()[QStringLiteral("width")].toInt() == 0)
                    out << QStringLiteral("not shown: ") + i.toObject()[QStringLiteral("src")].toString();
            }
            return out;
        };
        // The road page carries one picture and the division page four, each checked by its alt
        // text.
        QCOMPARE(alts(seen[0]), QStringList{QStringLiteral("Недостатки по подразделениям")});
        QCOMPARE(alts(seen[1]), (QStringList{QStringLiteral("Недостатки по ответственным"), QStringLiteral("Недостатки по месяцам"),
                                             QStringLiteral("Десять мест с наибольшим числом повторений"),
                                             QStringLiteral("Десять недостатков, выявляемых чаще всего")}));
        // The road's chart: the divisions the reader sees.
        for (const auto &[at, divisions] : {std::pair{2, QStringList{kOwn}}, std::pair{7, QStringList{kOwn, kOther}}}) {
            const QJsonObject fetched = seen[at].toObject();
            QCOMPARE(fetched[QStringLiteral("status")].toInt(), 200);
            QCOMPARE(Header(fetched, QStringLiteral("Content-Type")), QStringLiteral("image/svg+xml"));
            QVERIFY(Header(fetched, QStringLiteral("Content-Security-Policy")).contains(QStringLiteral("default-src 'none'")));
            const QStringList texts = SvgTexts(Body(fetched));
            for (const QString &d : {kOwn, kOther})
                QCOMPARE(texts.contains(d), divisions.contains(d));
        }
        // A division's chart is the tool's picture of the same archive, byte for byte.
        for (const auto &[at, kind, division] : {std::tuple{3, QStringLiteral("responsibles"), kOwn},
                                                 std::tuple{8, QStringLiteral("places"), kOther}}) {
            const QString file = m_work.filePath(kind + QStringLiteral(".svg"));
            const kvtest::Run drawn = Tool({QStringLiteral("chart"), kind, QStringLiteral("--db"), Owner(),
                                            QStringLiteral("--division"), division, QStringLiteral("-o"), file});
            QVERIFY2(drawn.exitCode == 0, qPrintable(drawn.err));
            QCOMPARE(seen[at].toObject()[QStringLiteral("status")].toInt(), 200);
            QCOMPARE(Body(seen[at].toObject()), ReadAll(file));
        }
        // The other division's chart and a chart that is not one: none.
        QCOMPARE(seen[4].toObject()[QStringLiteral("status")].toInt(), 404);
        QCOMPARE(seen[5].toObject()[QStringLiteral("status")].toInt(), 404);
    }

    // A page or chart kept for a person is made again once a sync has changed what it shows.
    void pagesFollowTheArchive()
    {
        // Reads column 3 of the other division's row on the road page, the same column the overdue
        // count is checked against above, or -1 if the row is missing.
        const auto overdueOfOther = [](const QJsonObject &road) {
            for (const QJsonValue &r : road[QStringLiteral("tables")].toArray().at(0).toArray())
                if (r.toArray().at(0).toString() == kOther)
                    return r.toArray().at(3).toString().toInt();
            return -1;
        };
        const QString roadChart = Q(QStringLiteral("/chart.svg"), {{QStringLiteral("kind"), QStringLiteral("divisions")}});
        // Step 0 is the road page shown after login and step 1 is "/" opened again; both must
        // agree on the count before anything changes.
        const QJsonArray before = Browse({Login(QStringLiteral("road"), m_roadPassword), Get(QStringLiteral("/")), Fetch(roadChart)});
        QCOMPARE(before.size(), 3);
        const int was = overdueOfOther(before[1].toObject());
        QCOMPARE(overdueOfOther(before[0].toObject()), was);
        // Three new defects due two days ago with no done day set, which the test expects to add
        // three to the other division's overdue count.
        DefectList late;
        for (int i = 0; i < 3; ++i) {
            DefectRecord r;
            r.Place = QStringLiteral("Путь %1").arg(i + 1);
            r.Kind = 7;
            r.DueDate = m_today - 2;
            r.Station = QStringLiteral("Мга");
            late.push_back(r);
        }
        // A new act is written into the other folder and synced, so the archive changes after the
        // road page and chart were first served.
        kvtest::WriteAct(m_work.filePath(QStringLiteral("other/ПД-50 новый.cod")), FormatDate(m_today - 5), late);
        const kvtest::Run sync = Tool({QStringLiteral("sync"), QStringLiteral("--acts"), m_work.filePath(QStringLiteral("other")),
                                       QStringLiteral("--division"), kOther, QStringLiteral("--db"), Owner()});
        QVERIFY2(sync.exitCode == 0 || sync.exitCode == 1, qPrintable(sync.err));
        const QJsonArray after = Browse({Login(QStringLiteral("road"), m_roadPassword), Fetch(roadChart)});
        QCOMPARE(after.size(), 2);
        // The count must rise by exactly three; the earlier page showing the old number must not
        // be served again.
        QCOMPARE(overdueOfOther(after[0].toObject()), was + 3);
        // The road's chart kept before is drawn again too.
        QVERIFY(SvgTexts(Body(after[1].toObject())).contains(QString::number(was + 3)));
        QVERIFY(Body(after[1].toObject()) != Body(before[2].toObject()));
    }

    // A kept page goes only to those who see the same rows, each with their own name on it.
    void keptPagesFollowTheReader()
    {
        QString out;
        // The outsider role can log in but belongs to neither kv_division nor kv_road.
        QVERIFY(m_pg.Psql(QStringLiteral("road"), QStringLiteral("CREATE ROLE outsider LOGIN PASSWORD '%1'").arg(m_roadPassword), &out));
        const QString own = Q(QStringLiteral("/division"), {{QStringLiteral("d"), kOwn}});
        const QJsonArray seen = Browse({Login(QStringLiteral("road"), m_roadPassword), Get(own)});
        const QJsonArray division = Browse({Login(QStringLiteral("pch1"), m_divisionPassword), Get(own)});
        const QJsonArray outsider = Browse({Login(QStringLiteral("outsider"), m_roadPassword), Get(own)});
        // The database owner's own login is checked too; it sees every division on the road page.
        const QJsonArray owner = Browse({Login(kvtest::PgServer::User(), m_pg.Password())});
        QCOMPARE(seen.size(), 2);
        QCOMPARE(division.size(), 2);
        QCOMPARE(outsider.size(), 2);
        QCOMPARE(owner.size(), 1);
        const auto road = [](const QJsonValue &page) {
            return FirstColumn(page.toObject()[QStringLiteral("tables")].toArray().at(0).toArray());
        };
        const auto header = [](const QJsonValue &page) {
            // The second line of the page text, which must start with the name of whoever is
            // logged in.
            return page.toObject()[QStringLiteral("text")].toString().section(u'\n', 1, 1);
        };
        QCOMPARE(road(seen[0]), (QStringList{kOwn, kOther, QStringLiteral("Итого по дороге")}));
        QCOMPARE(road(division[0]), (QStringList{kOwn, QStringLiteral("Итого по дороге")}));
        // A role of neither group may not read the archive at all: no table, no division.
        for (const QJsonValue &page : outsider) {
            QVERIFY(page.toObject()[QStringLiteral("tables")].toArray().isEmpty());
            QVERIFY(!page.toObject()[QStringLiteral("text")].toString().contains(kOther));
        }
        QCOMPARE(road(owner[0]), (QStringList{kOwn, kOther, QStringLiteral("Итого по дороге")}));
        // The same division page for the road and the division, each with its own name.
        QCOMPARE(seen[1].toObject()[QStringLiteral("tables")], division[1].toObject()[QStringLiteral("tables")]);
        QVERIFY2(header(seen[1]).startsWith(QStringLiteral("road")), qPrintable(header(seen[1])));
        QVERIFY2(header(division[1]).startsWith(QStringLiteral("pch1")), qPrintable(header(division[1])));
    }

    // Wrong passwords are refused and slowed; forged and ended cookies are refused.
    void refusals()
    {
        const QJsonArray seen = Browse({
            Step(QStringLiteral("forge"), {{QStringLiteral("value"), QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA")},
                                           {QStringLiteral("path"), QStringLiteral("/")}}), // 0
            Get(Q(QStringLiteral("/division"), {{QStringLiteral("d"), kOwn}})),              // 1
            Login(QStringLiteral("pch1"), QStringLiteral("wrong")),                           // 2
            // Tried again at once (within the 2 s the failure set, on a loaded machine too):
            PostLogin(QStringLiteral("pch1"), m_divisionPassword),                           // 3: too soon
            PostLogin(QStringLiteral("pch1"), m_divisionPassword + u'x'),                    // 4: still too soon
        });
        QCOMPARE(seen.size(), 5);
        // Steps 0 to 2 end on /login with no session cookie: the forged cookie, the page opened
        // with it, and the wrong password.
        for (const int at : {0, 1, 2}) {
            const QJsonObject o = seen[at].toObject();
            QVERIFY2(o[QStringLiteral("url")].toString().endsWith(QStringLiteral("/login")), qPrintable(o[QStringLiteral("text")].toString()));
            QVERIFY(o[QStringLiteral("cookie")].isNull() || o[QStringLiteral("cookie")].isUndefined());
        }
        QVERIFY(seen[2].toObject()[QStringLiteral("text")].toString().contains(QStringLiteral("Неверное имя пользователя или пароль")));
        // Even the right password at step 3 is refused with 429 and no cookie, because it comes
        // right after a failure.
        for (const int at : {3, 4}) {
            const QJsonObject refused = seen[at].toObject();
            QCOMPARE(refused[QStringLiteral("status")].toInt(), 429);
            QVERIFY(Header(refused, QStringLiteral("Set-Cookie")).isEmpty());
            QVERIFY(QString::fromUtf8(Body(refused)).contains(QStringLiteral("Слишком много неудачных попыток")));
        }

        // A session ended by "Выйти" is no key any more.
        QTest::qWait(6500); // past the 2 s the wrong password set, with room for a loaded machine
        // A real login followed by logout. The cookie value from the login is kept to be tried
        // again.
        const QJsonArray ended = Browse({Login(QStringLiteral("pch1"), m_divisionPassword), Step(QStringLiteral("logout"))});
        QCOMPARE(ended.size(), 2);
        const QString old = ended[0].toObject()[QStringLiteral("cookie")].toObject()[QStringLiteral("value")].toString();
        QVERIFY(!old.isEmpty());
        QVERIFY(ended[1].toObject()[QStringLiteral("url")].toString().endsWith(QStringLiteral("/login")));
        // A fresh browser given the old cookie value must land on /login.
        const QJsonArray reused = Browse({Step(QStringLiteral("forge"), {{QStringLiteral("value"), old}, {QStringLiteral("path"), QStringLiteral("/")}})});
        QVERIFY(reused[0].toObject()[QStringLiteral("url")].toString().endsWith(QStringLiteral("/login")));
    }

    // What the address holds is a value: shown escaped, matched as text.
    void hostileAddress()
    {
        // The number of acts before the hostile requests; it must be the same afterwards, so none
        // of them dropped or changed the table.
        const QString tables = Sql(QStringLiteral("SELECT count(*) FROM kv_act"));
        const QString script = QStringLiteral("<script>alert(1)</script>");
        // Steps: login; a script as the division name; SQL-like text in sort, q and resp; a
        // SQL-like act id; a quoted division name; the road page; a script as the chart's
        // division; and a script as the chart's kind.
        const QJsonArray seen = Browse({
            Login(QStringLiteral("road"), m_roadPassword),
            Get(Q(QStringLiteral("/division"), {{QStringLiteral("d"), script}})),
            Get(Q(QStringLiteral("/division"), {{QStringLiteral("d"), kOwn}, {QStringLiteral("sort"), QStringLiteral("place; DROP TABLE kv_act")},
                                                {QStringLiteral("q"), QStringLiteral("' OR '1'='1")}, {QStringLiteral("resp"), script}})),
            Get(Q(QStringLiteral("/act"), {{QStringLiteral("d"), kOwn}, {QStringLiteral("id"), QStringLiteral("1 OR 1=1")}})),
            Get(Q(QStringLiteral("/division"), {{QStringLiteral("d"), QStringLiteral("' OR ''='")}})),
            Get(QStringLiteral("/")),
            Get(Q(QStringLiteral("/chart.svg"), {{QStringLiteral("d"), script}, {QStringLiteral("kind"), QStringLiteral("months")}})),
            Get(Q(QStringLiteral("/chart.svg"), {{QStringLiteral("d"), kOwn}, {QStringLiteral("kind"), script}})),
        });
        QCOMPARE(seen.size(), 8);
        // The script text is visible on the page, never runs, and never appears unescaped in the
        // page source.
        const QJsonObject shown = seen[1].toObject();
        QVERIFY(shown[QStringLiteral("alert")].isNull());
        QVERIFY(shown[QStringLiteral("text")].toString().contains(script));
        QVERIFY(!shown[QStringLiteral("source")].toString().contains(script));
        // The filters are taken as plain values: the page is still the own division's page, and
        // its overdue table is empty because no row matches that text.
        const QJsonObject filtered = seen[2].toObject();
        QVERIFY(filtered[QStringLiteral("alert")].isNull());
        QCOMPARE(filtered[QStringLiteral("title")].toString(), kOwn);
        QCOMPARE(filtered[QStringLiteral("tables")].toArray()[1].toArray().size(), 0);
        QVERIFY(seen[3].toObject()[QStringLiteral("text")].toString().contains(QStringLiteral("Нет такого акта")));
        QVERIFY(seen[4].toObject()[QStringLiteral("text")].toString().contains(QStringLiteral("Нет такого подразделения")));
        // The road page still lists both divisions and the total, so the table survived the
        // hostile sort parameter.
        QCOMPARE(FirstColumn(seen[5].toObject()[QStringLiteral("tables")].toArray().at(0).toArray()).size(), 3);
        // Both charts with a script in the address are refused with a message page; the script is
        // neither run nor present unescaped in the source.
        for (const int at : {6, 7}) {
            const QJsonObject refused = seen[at].toObject();
            QVERIFY(refused[QStringLiteral("alert")].isNull());
            QVERIFY(!refused[QStringLiteral("source")].toString().contains(script));
            QVERIFY(refused[QStringLiteral("text")].toString().contains(at == 6 ? QStringLiteral("Нет такого подразделения")
                                                                                : QStringLiteral("Нет такого графика")));
        }
        QCOMPARE(Sql(QStringLiteral("SELECT count(*) FROM kv_act")), tables);
    }
};

KV_TEST_MAIN(TestWeb, QGuiApplication)
#include "tst_web.moc"
