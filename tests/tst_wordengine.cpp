// The document engine: the Word-style operations the builders call, their
// failure rules, and the file they save, read back with libzip.
#include "testenv.h"
#include "files.h"
#include "docxreader.h"
#include "filesizelimit.h"

#include "word/docx.h"
#include "word/session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <zip.h>

#include <csignal>
#include <sys/resource.h>

using namespace kv::word;

namespace {

// The saved package read back with the tests' shared reader.
using Node = kvtest::XNode;
using kvtest::ParseXml;
using kvtest::ReadAll;
using kvtest::Unzip;

// The body of word/document.xml of a saved document.
Node SavedBody(WordSession &w, const QString &path, QString *error)
{
    // The error pointer is written on a failed save, so callers must pass a real QString; each
    // caller here checks it is still empty before trusting the returned body.
    if (!w.WordSaveAs(path)) {
        *error = QStringLiteral("not saved");
        return {};
    }
    // Unzip maps part names to their bytes, and value() gives an empty array when the document
    // part is absent, leaving ParseXml to report that through error.
    const QByteArray xml = Unzip(ReadAll(path)).value(QStringLiteral("word/document.xml"));
    const Node doc = ParseXml(xml, error);
    const Node *body = doc.child(QStringLiteral("w:body"));
    // The body is copied out before doc goes out of scope; a document without w:body yields an
    // empty Node, so later child() lookups find nothing.
    return body ? *body : Node{};
}

// One line per paragraph of the body: "alignment:run/run", each run
// "text@size" with b and i for bold and italic; a table is "[table]".
QString Dump(const Document &d)
{
    // Worked example: a centred bold 14-point "АКТ" paragraph followed by an empty left paragraph
    // dumps as "1:АКТ@14b|0:".
    QStringList out;
    for (const Block &b : d.Blocks()) {
        // Blocks hold either a Paragraph or a table; anything that is not a Paragraph is shown
        // only as [table], without its cells.
        const auto *p = std::get_if<Paragraph>(&b);
        if (!p) {
            out << QStringLiteral("[table]");
            continue;
        }
        QStringList runs;
        for (const Run &r : p->Runs) {
            // QString::number prints a whole double without decimals, so a size of 14.0 appears as
            // "14"; bold comes before italic, so a bold italic 10-point run reads "text@10bi".
            runs << r.Text + u'@' + QString::number(r.Format.Size) + (r.Format.Bold ? QStringLiteral("b") : QString())
                        + (r.Format.Italic ? QStringLiteral("i") : QString());
        }
        // A paragraph with no runs prints just its alignment number and a colon, such as "0:".
        out << QString::number(p->Alignment) + u':' + runs.join(u'/');
    }
    return out.join(u'|');
}

const Cell &CellAt(const Document &d, int table, int row, int column)
{
    // Row and column are 1-based and shifted down here, while the table number goes to TableAt
    // unchanged; callers must pass coordinates that exist, because the vectors are indexed
    // directly.
    return d.TableAt(table).Rows[std::size_t(row - 1)].Cells[std::size_t(column - 1)];
}

// Started, with a fresh document, as every builder begins.
bool Begin(WordSession &w)
{
    // The && stops at a failed start, so no document is asked for from an application that is not
    // running.
    return w.StartWord() && w.WordNewDocument();
}

// Wrapper names the calls that report failure by returning false; wrappersFailWithoutDocument
// expects each of them to return false in every state without a document.
enum class Wrapper { NewDocument, WriteText, AddTable, SetRowHeight, SetColumnWidth, SetCell, SaveAs, GoToEnd };
// Unguarded names the calls that report failure by throwing WordError instead of returning a
// result, as unguardedThrow checks.
enum class Unguarded { SetVisible, FirstLineIndent, Collapse, AddRow, EnableBorders, CenterRow, ClearPadding, PrintAndQuit };
// The states a session is brought into before an operation is tried; see Prepare for what each one
// builds.
enum class State { NotStarted, NoDocument, Quit, OneTable };

// count is passed by reference only to WordAddTable, so the caller can check that a failed table
// leaves its value untouched.
bool CallWrapper(WordSession &w, Wrapper op, int &count, const QString &file)
{
    switch (op) {
    case Wrapper::NewDocument: return w.WordNewDocument();
    // A trailing CR ends the paragraph, the way the builders write one line at a time; the
    // arguments are size 12, alignment 0, neither bold nor italic, with the final flag true.
    case Wrapper::WriteText: return w.WordWriteText(QStringLiteral("Текст\r"), 12, 0, false, false, true);
    // On success count receives the new table's number; the callers start it at 7 to see whether
    // it was written.
    case Wrapper::AddTable: return w.WordAddTable(2, 3, count);
    case Wrapper::SetRowHeight: return w.WordSetRowHeight(1, 1, 20);
    case Wrapper::SetColumnWidth: return w.WordSetColumnWidth(1, 1, 100);
    // Table 1, row 1, column 1 in size 12, alignment 0, not bold: a cell that exists whenever a 2
    // x 3 table does.
    case Wrapper::SetCell: return w.WordSetCell(1, 1, 1, 12, 0, false, QStringLiteral("x"));
    case Wrapper::SaveAs: return w.WordSaveAs(file);
    case Wrapper::GoToEnd: return w.WordGoToEnd();
    }
    // Reached only for a value outside the enumeration.
    return true;
}

// table and row are read only by EnableBorders, CenterRow and ClearPadding; nothing is returned,
// because these calls signal failure by throwing.
void CallUnguarded(WordSession &w, Unguarded op, int table, int row)
{
    switch (op) {
    case Unguarded::SetVisible: w.WordSetVisible(true); break;
    case Unguarded::FirstLineIndent: w.WordSetFirstLineIndent(20); break;
    case Unguarded::Collapse: w.WordCollapseSelection(); break;
    case Unguarded::AddRow: w.WordAddRow(); break;
    case Unguarded::EnableBorders: w.WordEnableBorders(table); break;
    case Unguarded::CenterRow: w.WordCenterRow(table, row); break;
    case Unguarded::ClearPadding: w.WordClearPadding(table); break;
    case Unguarded::PrintAndQuit: w.WordPrintAndQuit(); break;
    }
}

// Brings a session into the state; OneTable is a document with a 2 x 3
// table and the insertion point below it.
bool Prepare(WordSession &w, State state)
{
    switch (state) {
    // A fresh session is already not started, so nothing needs doing.
    case State::NotStarted: return true;
    // The application runs but has no document, which is the state the wrapper failures are
    // measured against.
    case State::NoDocument: return w.StartWord();
    case State::Quit:
        if (!Begin(w))
            return false;
        // A do-nothing print hook lets WordPrintAndQuit finish without throwing; printAndQuit
        // shows that with no hook at all the call throws.
        w.SetPrintHook([](const Document &, const QString &) {});
        w.WordPrintAndQuit();
        return true;
    // Going to the end after adding the table leaves the insertion point below it, so a later
    // AddRow has no table to grow and later writes land after it.
    case State::OneTable: {
        int count = 0;
        return Begin(w) && w.WordAddTable(2, 3, count) && w.WordGoToEnd();
    }
    }
    // Reached only for a value outside the enumeration.
    return false;
}

// The arguments of one WordWriteText call; the defaults are 12-point, alignment 0, plain, with the
// final flag true, and each writeText row overrides what it needs.
struct Write {
    QString text;
    int size = 12;
    int alignment = 0;
    bool bold = false;
    bool italic = false;
    bool after = true;
};
using Writes = QList<Write>;

} // namespace

// The custom column types must be known to Qt's meta-type system before QTest::addColumn and
// QFETCH can carry them.
Q_DECLARE_METATYPE(Wrapper)
Q_DECLARE_METATYPE(Unguarded)
Q_DECLARE_METATYPE(State)
Q_DECLARE_METATYPE(Writes)
Q_DECLARE_METATYPE(kv::word::Point)

class TestWordEngine : public QObject {
    Q_OBJECT
private slots:
    // Each *_data slot fills the rows for the test slot of the same name, which QtTest runs once
    // per row.
    void wrappersFailWithoutDocument_data();
    void wrappersFailWithoutDocument();
    void unguardedThrow_data();
    void unguardedThrow();
    void addTableCount_data();
    void addTableCount();
    void setCellOutsideTableWritesNothing_data();
    void setCellOutsideTableWritesNothing();
    void saveIntoMissingFolder();
    void failedSaveKeepsOldFile();
    void saveNeverFollowsALink_data();
    void saveNeverFollowsALink();
    void saveKeptWithinAFolder();
    void setCellFontBeforeText_data();
    void setCellFontBeforeText();
    void writeText_data();
    void writeText();
    void selectionGrowsOverInsertedText();
    void addRow_data();
    void addRow();
    void paragraphBetweenTables_data();
    void paragraphBetweenTables();
    void controlCharacters_data();
    void controlCharacters();
    void savedPackage();
    void showHook_data();
    void showHook();
    void printAndQuit_data();
    void printAndQuit();
};

// Builds every state paired with every wrapper, 3 x 8 = 24 pairs, minus the one skipped below,
// giving 23 rows.
void TestWordEngine::wrappersFailWithoutDocument_data()
{
    QTest::addColumn<State>("state");
    QTest::addColumn<Wrapper>("op");
    const std::pair<const char *, State> states[] = {
        {"not started", State::NotStarted}, {"no document", State::NoDocument}, {"after quit", State::Quit}};
    const std::pair<const char *, Wrapper> ops[] = {
        {"WordNewDocument", Wrapper::NewDocument}, {"WordWriteText", Wrapper::WriteText},
        {"WordAddTable", Wrapper::AddTable},       {"WordSetRowHeight", Wrapper::SetRowHeight},
        {"WordSetColumnWidth", Wrapper::SetColumnWidth}, {"WordSetCell", Wrapper::SetCell},
        {"WordSaveAs", Wrapper::SaveAs},           {"WordGoToEnd", Wrapper::GoToEnd}};
    for (const auto &[stateName, state] : states) {
        for (const auto &[opName, op] : ops) {
            // A started application can always make a new document.
            if (state == State::NoDocument && op == Wrapper::NewDocument)
                continue;
            // Rows are named "operation, state", for example "WordSaveAs, after quit".
            QTest::addRow("%s, %s", opName, stateName) << state << op;
        }
    }
}

void TestWordEngine::wrappersFailWithoutDocument()
{
    // Each row prepares the session, calls one wrapper and expects a plain false with nothing
    // created or changed.
    QFETCH(State, state);
    QFETCH(Wrapper, op);
    QTemporaryDir dir;
    WordSession w;
    QVERIFY(Prepare(w, state));
    // 7 is not a table number any of these sessions could return, so it still being 7 afterwards
    // shows a failed WordAddTable never wrote the count.
    int count = 7;
    const QString file = dir.filePath(QStringLiteral("x.doc"));
    QVERIFY(!CallWrapper(w, op, count, file));
    QCOMPARE(count, 7);
    // No document appears after the failure, even for WordNewDocument after quit: a quit session
    // stays without a document.
    QVERIFY(!w.ActiveDocument());
    // The save target must not exist, so a failed save leaves no partial file behind.
    QVERIFY(!QFile::exists(file));
    // Only a save keeps its cause: the engine's own reason, in Russian.
    if (op == Wrapper::SaveAs) {
        // The failure reports the operation, the file it was for and a non-empty detail text.
        const kv::Problem failure = w.LastSaveFailure();
        QVERIFY(failure);
        QCOMPARE(failure->What, kv::Operation::WriteDocument);
        QCOMPARE(failure->File, file);
        // Describe is used only so the whole failure text shows in the message if the check fails.
        QVERIFY2(!failure->Detail.isEmpty(), qPrintable(kv::Describe(failure)));
    } else {
        // Every other wrapper leaves no save failure, so a stale cause is never reported for an
        // operation that was not a save.
        QVERIFY(!w.LastSaveFailure());
    }
}

// Each operation gets a not-started and an after-quit row, and all but WordSetVisible a
// no-document row, 23 rows; the eight rows after the loop add out-of-range tables and rows on a
// real document, 31 in all.
void TestWordEngine::unguardedThrow_data()
{
    QTest::addColumn<State>("state");
    QTest::addColumn<Unguarded>("op");
    QTest::addColumn<int>("table");
    QTest::addColumn<int>("row");
    const std::pair<const char *, Unguarded> all[] = {
        {"WordSetVisible", Unguarded::SetVisible},   {"WordSetFirstLineIndent", Unguarded::FirstLineIndent},
        {"WordCollapseSelection", Unguarded::Collapse}, {"WordAddRow", Unguarded::AddRow},
        {"WordEnableBorders", Unguarded::EnableBorders}, {"WordCenterRow", Unguarded::CenterRow},
        {"WordClearPadding", Unguarded::ClearPadding}, {"WordPrintAndQuit", Unguarded::PrintAndQuit}};
    for (const auto &[name, op] : all) {
        // Table 1 and row 1 are in range, so on these rows only the session's state can cause the
        // error.
        QTest::addRow("%s, not started", name) << State::NotStarted << op << 1 << 1;
        QTest::addRow("%s, after quit", name) << State::Quit << op << 1 << 1;
        // Visible is the application's, so it needs no document.
        if (op != Unguarded::SetVisible)
            QTest::addRow("%s, no document", name) << State::NoDocument << op << 1 << 1;
    }
    // OneTable leaves the insertion point below the table, so WordAddRow has no table to add a row
    // to.
    QTest::newRow("add row outside any table") << State::OneTable << Unguarded::AddRow << 1 << 1;
    // Tables and rows are 1-based here: 0 is below range and 2 is past the single table, and each
    // must throw rather than clamp.
    QTest::newRow("borders of table 2 of 1") << State::OneTable << Unguarded::EnableBorders << 2 << 1;
    QTest::newRow("borders of table 0") << State::OneTable << Unguarded::EnableBorders << 0 << 1;
    QTest::newRow("centre row 3 of 2") << State::OneTable << Unguarded::CenterRow << 1 << 3;
    QTest::newRow("centre row 0") << State::OneTable << Unguarded::CenterRow << 1 << 0;
    QTest::newRow("centre row of table 2") << State::OneTable << Unguarded::CenterRow << 2 << 1;
    QTest::newRow("padding of table 2") << State::OneTable << Unguarded::ClearPadding << 2 << 1;
    // Showing a document with no show hook set has nowhere to show it, and that throws as well.
    QTest::newRow("show without a viewer") << State::OneTable << Unguarded::SetVisible << 1 << 1;
}

void TestWordEngine::unguardedThrow()
{
    QFETCH(State, state);
    QFETCH(Unguarded, op);
    QFETCH(int, table);
    QFETCH(int, row);
    WordSession w;
    QVERIFY(Prepare(w, state));
    // The XML is taken before the call so that a throwing call can be shown to have changed
    // nothing; without a document an empty array is kept.
    const QByteArray before = w.ActiveDocument() ? DocumentXml(*w.ActiveDocument()) : QByteArray();
    QString message;
    // Only WordError is caught; a call that returns normally leaves the message empty and the
    // check below fails.
    try {
        CallUnguarded(w, op, table, row);
    } catch (const WordError &e) {
        message = e.Message();
    }
    QVERIFY2(!message.isEmpty(), "no error raised");
    // At least one Cyrillic character shows the message is meant for the Russian user, without
    // tying the test to its exact wording.
    QVERIFY2(std::any_of(message.begin(), message.end(),
                         [](QChar c) { return c.script() == QChar::Script_Cyrillic; }),
             qPrintable(message));
    // A call that throws must not have partly changed the document first.
    if (w.ActiveDocument())
        QCOMPARE(DocumentXml(*w.ActiveDocument()), before);
}

// The count column is the table number expected back; 7 marks a refused table, with the sentinel
// left in place and false returned.
void TestWordEngine::addTableCount_data()
{
    QTest::addColumn<bool>("document");
    QTest::addColumn<int>("tablesBefore");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("count");
    // No document, zero rows, zero columns and 64 columns are all refused, each with count 7.
    QTest::newRow("no document") << false << 0 << 2 << 3 << 7;
    QTest::newRow("no rows") << true << 0 << 0 << 3 << 7;
    QTest::newRow("no columns") << true << 1 << 2 << 0 << 7;
    QTest::newRow("64 columns") << true << 0 << 1 << 64 << 7;
    // With no earlier tables the new one is number 1; with two before it, as in the next row, it
    // is number 3.
    QTest::newRow("first table") << true << 0 << 1 << 5 << 1;
    QTest::newRow("third table") << true << 2 << 3 << 3 << 3;
    // A report over a large archive: no 16-bit limit on rows.
    QTest::newRow("50,000 rows") << true << 0 << 50000 << 5 << 1;
}

void TestWordEngine::addTableCount()
{
    QFETCH(bool, document);
    QFETCH(int, tablesBefore);
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(int, count);
    WordSession w;
    QVERIFY(w.StartWord());
    if (document)
        QVERIFY(w.WordNewDocument());
    // Each earlier 1 x 1 table is added at the end and the insertion point moved past it, so the
    // next table follows it instead of landing inside it.
    for (int i = 0; i < tablesBefore; ++i) {
        int n = 0;
        QVERIFY(w.WordGoToEnd() && w.WordAddTable(1, 1, n));
        QVERIFY(w.WordGoToEnd());
    }
    int result = 7;
    // The expected return value comes from count: 7 means the call must fail, any other value that
    // it must succeed.
    QCOMPARE(w.WordAddTable(rows, columns, result), count != 7);
    QCOMPARE(result, count);
    if (count != 7) {
        // TableAt takes the same 1-based number that WordAddTable returned, so the table just made
        // has exactly the requested shape.
        const Table &t = w.ActiveDocument()->TableAt(count);
        QCOMPARE(int(t.Rows.size()), rows);
        QCOMPARE(t.ColumnCount(), columns);
    }
}

// The prepared table has 2 rows and 3 columns, so row 3, column 4 and table 2 lie past the end,
// and row 0 and table 0 lie before the 1-based start.
void TestWordEngine::setCellOutsideTableWritesNothing_data()
{
    QTest::addColumn<int>("table");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::newRow("row beyond the end") << 1 << 3 << 1;
    QTest::newRow("column beyond the end") << 1 << 1 << 4;
    QTest::newRow("table beyond the end") << 2 << 1 << 1;
    QTest::newRow("row 0") << 1 << 0 << 1;
    QTest::newRow("table 0") << 0 << 1 << 1;
}

void TestWordEngine::setCellOutsideTableWritesNothing()
{
    QFETCH(int, table);
    QFETCH(int, row);
    QFETCH(int, column);
    WordSession w;
    QVERIFY(Prepare(w, State::OneTable));
    // Writing the last cell, row 2 column 3, first gives the document content and an insertion
    // point that the refused write must both leave alone.
    QVERIFY(w.WordSetCell(1, 2, 3, 14, 1, true, QStringLiteral("в таблице")));
    const Document &d = *w.ActiveDocument();
    const QByteArray before = DocumentXml(d);
    // The revision catches a change that leaves the saved XML the same.
    const auto revision = d.Revision();
    QVERIFY(!w.WordSetCell(table, row, column, 12, 0, false, QStringLiteral("лишнее")));
    QCOMPARE(DocumentXml(d), before);
    // Story holds 0-based indices, so the cell written last, table 1 row 2 column 3, reads as {0,
    // 1, 2}.
    QCOMPARE(d.Revision(), revision);
    // The insertion point stayed in the last cell written.
    QCOMPARE(d.CurrentSelection().In, (Story{0, 1, 2}));
}

void TestWordEngine::saveIntoMissingFolder()
{
    QTemporaryDir dir;
    WordSession w;
    QVERIFY(Begin(w));
    QVERIFY(w.WordWriteText(QStringLiteral("АКТ\r"), 14, 1, true, false, true));
    // The folder "нет такой" does not exist, and the save must not create it.
    const QString missing = dir.filePath(QStringLiteral("нет такой/ПД-5 07.03.2011.doc"));
    QVERIFY(!w.WordSaveAs(missing));
    QCOMPARE(w.LastSaveFailure()->Why, kv::Cause::NoFolder);
    QVERIFY(!QFileInfo::exists(missing));
    // The temporary folder stays empty: neither the missing folder nor a temporary file is left
    // behind.
    QVERIFY(QDir(dir.path()).isEmpty());
    QVERIFY(w.ActiveDocument());
    // The document is kept in memory exactly as written, so the user's work survives the failed
    // save.
    QCOMPARE(Dump(*w.ActiveDocument()), QStringLiteral("1:АКТ@14b|0:"));
    // SavedPath stays empty until a save succeeds.
    QVERIFY(w.SavedPath().isEmpty());

    // The same document saves once the folder is there, under the name as given.
    const QString file = dir.filePath(QStringLiteral("ПД-5 07.03.2011.doc"));
    QVERIFY(w.WordSaveAs(file));
    QVERIFY(!w.LastSaveFailure());
    QCOMPARE(w.SavedPath(), file);
    // The file ends in .doc but holds a zip package, which begins with the bytes "PK".
    QVERIFY(ReadAll(file).startsWith("PK"));
    // The file is the only entry, under the name exactly as given.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("ПД-5 07.03.2011.doc")});
}

void TestWordEngine::failedSaveKeepsOldFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ПД-1.doc"));
    {
        QFile old(file);
        // 11 is the length of "old content", so the check confirms the whole text was written.
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old content") == 11);
    }
    WordSession w;
    QVERIFY(Begin(w));
    // 2000 Cyrillic letters make the package larger than the 200 the limit below is set to.
    QVERIFY(w.WordWriteText(QString(2000, u'я'), 12, 0, false, false, true));
    {
        kvtest::FileSizeLimit limit(200);
        // If the limit cannot be set up, the save would not fail for the reason tested, so the
        // test stops here.
        QVERIFY(limit.ok());
        QVERIFY(!w.WordSaveAs(file));
    }
    // The limit's scope has ended by now, so only the recorded cause of the failed save is
    // checked.
    QCOMPARE(w.LastSaveFailure()->Why, kv::Cause::FileTooBig);
    QCOMPARE(ReadAll(file), QByteArray("old content"));
    // Hidden entries are listed as well, so a leftover temporary file would show up next to the
    // original.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("ПД-1.doc")});
    // Without the limit, the same session saves over the old file and the result is a readable
    // package.
    QVERIFY(w.WordSaveAs(file));
    QVERIFY(Unzip(ReadAll(file)).contains(QStringLiteral("word/document.xml")));
}

// A document saved where a link lies writes neither the link's target nor
// a new file: the link could lead onto an act, a private file or a device.
void TestWordEngine::saveNeverFollowsALink_data()
{
    // The placeholder words are turned into real paths in the test; any other value is used as the
    // link's target as it stands.
    QTest::addColumn<QString>("target"); // "file", "missing", "loop" or a device's path
    QTest::newRow("link to another file") << QStringLiteral("file");
    QTest::newRow("link to nothing") << QStringLiteral("missing");
    QTest::newRow("link to itself") << QStringLiteral("loop");
    QTest::newRow("link to a device") << QStringLiteral("/dev/null");
}

void TestWordEngine::saveNeverFollowsALink()
{
    QFETCH(QString, target);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ПД-1 05.03.2012.doc"));
    const QString other = dir.filePath(QStringLiteral("ПД-2 05.03.2012.cod"));
    // "file" points the link at an existing act holding "act", whose content must survive the
    // refused save.
    if (target == u"file") {
        QFile act(other);
        QVERIFY(act.open(QIODevice::WriteOnly) && act.write("act") == 3);
        target = other;
    } else if (target == u"missing") {
        target = other;
    } else if (target == u"loop") {
        target = file;
    }
    // The link is made at the very path the document will be saved to.
    QVERIFY(QFile::link(target, file));
    WordSession w;
    QVERIFY(Begin(w));
    QVERIFY(w.WordWriteText(QStringLiteral("АКТ\r"), 14, 1, true, false, true));
    QVERIFY(!w.WordSaveAs(file));
    const kv::Problem failure = w.LastSaveFailure();
    QVERIFY(failure);
    QCOMPARE(failure->Why, kv::Cause::IsLink);
    // The description begins with a fixed Russian sentence naming the file and the link found
    // there.
    QVERIFY2(kv::Describe(failure).startsWith(QStringLiteral("Документ не сохранён: не удалось записать файл «%1»: "
                                                             "на этом месте символическая ссылка").arg(file)),
             qPrintable(kv::Describe(failure)));
    QVERIFY(w.SavedPath().isEmpty());
    // The link itself is still in place and still points where it did.
    QCOMPARE(QFileInfo(file).symLinkTarget(), QFileInfo(target).absoluteFilePath());
    // The other file keeps "act" when it existed; when it did not, ReadAll is expected to give an
    // empty array.
    if (target == other)
        QCOMPARE(ReadAll(other), QFileInfo::exists(other) ? QByteArray("act") : QByteArray());
    // The folder may hold only the link and, when it exists, the other file.
    QStringList expected{QFileInfo(file).fileName()};
    if (QFileInfo::exists(other))
        expected << QFileInfo(other).fileName();
    expected.sort();
    // QDir::System lists broken links too, so the dangling and looping links are counted.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name), expected);
}

// The act's document is kept in the acts folder: a path that leads out of
// it, through a linked folder, is refused and nothing is written there.
void TestWordEngine::saveKeptWithinAFolder()
{
    // Two separate temporary folders; "out" inside acts is a link to the other one.
    QTemporaryDir acts, elsewhere;
    QVERIFY(QFile::link(elsewhere.path(), acts.filePath(QStringLiteral("out"))));
    WordSession w;
    QVERIFY(Begin(w));
    const QString outside = acts.filePath(QStringLiteral("out/ПД-1.doc"));
    // The options give acts.path() as the folder, and a path reaching elsewhere through the linked
    // "out" is refused with OutsideFolder.
    QVERIFY(!w.WordSaveAs(outside, kv::WriteOptions{true, acts.path(), {}}));
    QCOMPARE(w.LastSaveFailure()->Why, kv::Cause::OutsideFolder);
    // Nothing was written through the link into the other folder.
    QVERIFY(QDir(elsewhere.path()).isEmpty());
    const QString inside = acts.filePath(QStringLiteral("ПД-1.doc"));
    // A path directly inside the acts folder passes with the same options.
    QVERIFY(w.WordSaveAs(inside, kv::WriteOptions{true, acts.path(), {}}));
    QVERIFY(!w.LastSaveFailure());
    QVERIFY(ReadAll(inside).startsWith("PK"));
}

// oldSize and oldBold shape the cell's first text; typedInside adds italic 20-point text after it,
// so the cell holds mixed fonts before it is rewritten.
void TestWordEngine::setCellFontBeforeText_data()
{
    QTest::addColumn<int>("oldSize");
    QTest::addColumn<bool>("oldBold");
    QTest::addColumn<bool>("typedInside"); // more text typed into the cell in size 20
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("bold");
    QTest::newRow("bold 8 to plain 14") << 8 << true << false << 14 << false;
    QTest::newRow("plain 16 to bold 10") << 16 << false << false << 10 << true;
    QTest::newRow("mixed sizes to bold 12") << 8 << false << true << 12 << true;
    QTest::newRow("same font again") << 12 << false << false << 12 << false;
}

// The cell is written twice, and the second write must replace all of the first, fonts and
// paragraphs included.
void TestWordEngine::setCellFontBeforeText()
{
    QFETCH(int, oldSize);
    QFETCH(bool, oldBold);
    QFETCH(bool, typedInside);
    QFETCH(int, size);
    QFETCH(bool, bold);
    QTemporaryDir dir;
    WordSession w;
    QVERIFY(Prepare(w, State::OneTable));
    // The CR splits the old text into two paragraphs, written with alignment 2.
    QVERIFY(w.WordSetCell(1, 2, 2, oldSize, 2, oldBold, QStringLiteral("старое\rв два абзаца")));
    if (typedInside)
        QVERIFY(w.WordWriteText(QStringLiteral(" ещё"), 20, 0, false, true, true));
    QVERIFY(w.WordSetCell(1, 2, 2, size, 1, bold, QStringLiteral("новое")));

    const Cell &cell = CellAt(*w.ActiveDocument(), 1, 2, 2);
    // One paragraph with one run remains, so none of the old paragraphs or runs survive.
    QCOMPARE(cell.Paragraphs.size(), std::size_t(1));
    const Paragraph &p = cell.Paragraphs.front();
    QCOMPARE(p.Text(), QStringLiteral("новое"));
    QCOMPARE(p.Runs.size(), std::size_t(1));
    QCOMPARE(p.Runs.front().Format.Name, QStringLiteral("Times New Roman"));
    // The new size is stored as a double, so the int column is converted for the comparison.
    QCOMPARE(p.Runs.front().Format.Size, double(size));
    QCOMPARE(p.Runs.front().Format.Bold, bold);
    QCOMPARE(p.Alignment, 1);

    QString error;
    const Node body = SavedBody(w, dir.filePath(QStringLiteral("a.doc")), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The indices here are 0-based, so [1][1] is the cell at row 2, column 2.
    const Node *tc = body.child(QStringLiteral("w:tbl"))->children(QStringLiteral("w:tr"))[1]
                         ->children(QStringLiteral("w:tc"))[1];
    const auto runs = tc->all(QStringLiteral("w:r"));
    QCOMPARE(runs.size(), std::size_t(1));
    const Node *rPr = runs.front()->child(QStringLiteral("w:rPr"));
    // 12 points regular is the documents' default and needs no properties.
    const Node *sz = rPr ? rPr->child(QStringLiteral("w:sz")) : nullptr;
    // w:sz counts half-points, so size 14 must read "28"; a run with no w:sz falls back to the
    // default "24", which is why "same font again" at 12 passes.
    QCOMPARE(sz ? sz->attr(QStringLiteral("w:val")) : QStringLiteral("24"), QString::number(size * 2));
    // w:b is present exactly when the new text is bold.
    QCOMPARE(rPr && rPr->child(QStringLiteral("w:b")), bold);
    // A run that names its fonts must name Times New Roman for Latin text.
    QVERIFY(!rPr || !rPr->child(QStringLiteral("w:rFonts"))
            || rPr->child(QStringLiteral("w:rFonts"))->attr(QStringLiteral("w:hAnsi")) == QStringLiteral("Times New Roman"));
}

// Each row lists the writes, the expected Dump and the collapsed insertion point as {paragraph,
// offset}, both 0-based.
void TestWordEngine::writeText_data()
{
    QTest::addColumn<Writes>("writes");
    QTest::addColumn<QString>("dump");
    QTest::addColumn<Point>("cursor");

    // "АКТ\r" gives a centred bold title and a new empty paragraph, so the point ends at {1, 0}.
    QTest::newRow("title after") << Writes{{QStringLiteral("АКТ\r"), 14, 1, true, false, true}}
                                 << QStringLiteral("1:АКТ@14b|0:") << Point{1, 0};
    QTest::newRow("title before") << Writes{{QStringLiteral("АКТ\r"), 14, 1, true, false, false}}
                                  << QStringLiteral("1:АКТ@14b|0:") << Point{1, 0};
    // Each write's font covers only its own characters: "a" stays 12-point plain while "b" and "c"
    // become 10-point italic, and the point ends at offset 3 of paragraph 0.
    QTest::newRow("font on exactly the text")
        << Writes{{QStringLiteral("a"), 12, 0, false, false, true}, {QStringLiteral("b"), 10, 0, false, true, true},
                  {QStringLiteral("c"), 10, 0, false, true, false}}
        << QStringLiteral("0:a@12/bc@10i") << Point{0, 3};
    QTest::newRow("alignment on every paragraph touched")
        << Writes{{QStringLiteral("one\rtwo"), 12, 1, false, false, true}} << QStringLiteral("1:one@12|1:two@12")
        << Point{1, 3};
    // The CR closes the centred paragraph, so the second write's right alignment applies only to
    // "two".
    QTest::newRow("a break ends what is aligned")
        << Writes{{QStringLiteral("one\r"), 12, 1, false, false, true}, {QStringLiteral("two"), 12, 2, false, false, true}}
        << QStringLiteral("1:one@12|2:two@12") << Point{1, 3};
    QTest::newRow("empty paragraphs between")
        << Writes{{QStringLiteral("a\r\r\rb\r"), 12, 1, false, false, true}}
        << QStringLiteral("1:a@12|1:|1:|1:b@12|0:") << Point{4, 0};
    // CR LF counts as a single break, giving two paragraphs and not an extra empty one between
    // them.
    QTest::newRow("CR LF is one break") << Writes{{QStringLiteral("x\r\ny"), 12, 0, false, false, true}}
                                        << QStringLiteral("0:x@12|0:y@12") << Point{1, 1};
    // Empty text still sets the alignment of the current paragraph, but no run is added and the
    // point stays at {0, 0}.
    QTest::newRow("nothing to write") << Writes{{QString(), 14, 2, true, false, true}} << QStringLiteral("2:")
                                      << Point{0, 0};
}

void TestWordEngine::writeText()
{
    QFETCH(Writes, writes);
    QFETCH(QString, dump);
    QFETCH(Point, cursor);
    WordSession w;
    QVERIFY(Begin(w));
    // Every write must succeed, because the session has a document.
    for (const Write &t : writes)
        QVERIFY(w.WordWriteText(t.text, t.size, t.alignment, t.bold, t.italic, t.after));
    const Document &d = *w.ActiveDocument();
    QCOMPARE(Dump(d), dump);
    // After writing, the selection is back in the body, not in a table cell.
    QVERIFY(d.CurrentSelection().In.InBody());
    QCOMPARE(d.CurrentSelection().Start, cursor);
    QVERIFY(d.CurrentSelection().Collapsed());
    // At the end already, so going there changes nothing.
    QVERIFY(w.WordGoToEnd());
    QCOMPARE(d.CurrentSelection().Start, cursor);
}

void TestWordEngine::selectionGrowsOverInsertedText()
{
    // The Document is used here without a session, so its selection rules can be checked on their
    // own.
    Document d;
    // InsertAfter selects what it inserted: "abc" runs from {0, 0} to {0, 3}.
    d.InsertAfter(u"abc");
    QCOMPARE(d.CurrentSelection().Start, (Point{0, 0}));
    QCOMPARE(d.CurrentSelection().End, (Point{0, 3}));
    // Text inserted before the start shifts the end: "X" moves it from {0, 3} to {0, 4}.
    d.InsertBefore(u"X");
    QCOMPARE(std::get<Paragraph>(d.Blocks()[0]).Text(), QStringLiteral("Xabc"));
    QCOMPARE(d.CurrentSelection().End, (Point{0, 4}));
    // A CR in the inserted text opens a new paragraph, so the end moves to offset 1 of paragraph
    // 1.
    d.InsertAfter(u"Y\rZ");
    QCOMPARE(d.CurrentSelection().Start, (Point{0, 0}));
    QCOMPARE(d.CurrentSelection().End, (Point{1, 1}));
    // Inserting a paragraph break before the start pushes the whole selection down one paragraph,
    // to end at {2, 1}.
    d.InsertBefore(u"1\r");
    QCOMPARE(d.CurrentSelection().End, (Point{2, 1}));
    // The font and alignment reach every paragraph the selection spans, all three in the expected
    // Dump.
    d.SetSelectionFont(Font{DefaultFontName(), 9, true, false});
    d.SetSelectionAlignment(AlignRight);
    QCOMPARE(Dump(d), QStringLiteral("2:1@9b|2:XabcY@9b|2:Z@9b"));
    // Collapse(1) is expected to collapse onto the start, so the end comes back to {0, 0}.
    d.Collapse(1);
    QCOMPARE(d.CurrentSelection().End, (Point{0, 0}));
}

// Table 1 has 3 rows and table 2 one row; the table written last is where WordAddRow adds rows.
void TestWordEngine::addRow_data()
{
    QTest::addColumn<int>("table");  // the table whose cell is written last
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("adds");
    QTest::newRow("heading of the defect table, three rows") << 2 << 1 << 3;
    QTest::newRow("first table, one row") << 1 << 2 << 1;
    QTest::newRow("first row of a longer table") << 1 << 1 << 2;
}

void TestWordEngine::addRow()
{
    QFETCH(int, table);
    QFETCH(int, row);
    QFETCH(int, adds);
    WordSession w;
    int t = 0;
    // Row 3 of the first table is given height 50, so the rows copied from it can be told apart.
    QVERIFY(Begin(w) && w.WordAddTable(3, 3, t) && w.WordSetRowHeight(1, 3, 50));
    // A centred bold paragraph between the tables keeps the second table separate from the first.
    QVERIFY(w.WordGoToEnd() && w.WordWriteText(QStringLiteral("\r"), 14, 1, true, false, true) && w.WordGoToEnd());
    QVERIFY(w.WordAddTable(1, 5, t));
    const double widths[] = {28, 270, 70, 75, 70};
    for (int c = 1; c <= 5; ++c)
        QVERIFY(w.WordSetColumnWidth(2, c, widths[c - 1]));
    w.WordCenterRow(2, 1);
    QVERIFY(w.WordSetRowHeight(2, 1, 20));
    const Document &d = *w.ActiveDocument();
    // Indexed by table number minus one.
    const std::size_t rowsBefore[] = {3, 1};

    // Writing column 2 of the chosen row puts the insertion point inside that table.
    QVERIFY(w.WordSetCell(table, row, 2, 12, 1, true, QStringLiteral("Станция")));
    for (int i = 0; i < adds; ++i)
        w.WordAddRow();

    // Only the table holding the insertion point grows: with "first row of a longer table", table
    // 1 goes from 3 to 5 rows and table 2 stays at 1.
    for (int n = 1; n <= 2; ++n)
        QCOMPARE(d.TableAt(n).Rows.size(), rowsBefore[n - 1] + std::size_t(n == table ? adds : 0));
    // New rows are formatted like the last one and are empty.
    const Table &grown = d.TableAt(table);
    // New rows copy the table's last row, not the row that was written: in table 1 they take row
    // 3's height 50 even when row 1 was written.
    const Row &last = grown.Rows[rowsBefore[table - 1] - 1];
    for (std::size_t r = rowsBefore[table - 1]; r < grown.Rows.size(); ++r) {
        const Row &added = grown.Rows[r];
        QCOMPARE(added.Height, last.Height);
        QCOMPARE(added.Rule, last.Rule);
        QCOMPARE(added.Cells.size(), last.Cells.size());
        for (std::size_t c = 0; c < added.Cells.size(); ++c) {
            QCOMPARE(added.Cells[c].Width, last.Cells[c].Width);
            QCOMPARE(added.Cells[c].CenterVertically, last.Cells[c].CenterVertically);
            QCOMPARE(added.Cells[c].Paragraphs.size(), std::size_t(1));
            QVERIFY(added.Cells[c].Paragraphs.front().Runs.empty());
        }
    }
    // The builders then fill the row just added.
    const int newRow = int(rowsBefore[table - 1]) + adds;
    QVERIFY(w.WordSetCell(table, newRow, 1, 12, 1, false, QString::number(newRow)));
    QVERIFY(!w.WordSetCell(table, newRow + 1, 1, 12, 1, false, QStringLiteral("x")));
}

void TestWordEngine::paragraphBetweenTables_data()
{
    // The QString() rows write nothing in that place.
    QTest::addColumn<QString>("before");  // written first, then the insertion point goes to the end
    QTest::addColumn<QString>("between"); // written between the tables, the same way
    QTest::addColumn<QString>("body");
    // The sequence of element names in w:body: even with nothing written between them, a paragraph
    // separates the two tables and another follows the last.
    QTest::newRow("tables only") << QString() << QString() << QStringLiteral("w:tbl w:p w:tbl w:p w:sectPr");
    QTest::newRow("one break between") << QString() << QStringLiteral("\r")
                                       << QStringLiteral("w:tbl w:p w:tbl w:p w:sectPr");
    // One CR between the tables gives the same body as none; only a second CR adds a paragraph.
    QTest::newRow("two breaks between") << QString() << QStringLiteral("\r\r")
                                        << QStringLiteral("w:tbl w:p w:p w:tbl w:p w:sectPr");
    QTest::newRow("title ending in a break") << QStringLiteral("АКТ\r") << QStringLiteral("\r")
                                             << QStringLiteral("w:p w:tbl w:p w:tbl w:p w:sectPr");
    QTest::newRow("title without a break") << QStringLiteral("АКТ") << QString()
                                           << QStringLiteral("w:p w:tbl w:p w:tbl w:p w:sectPr");
}

void TestWordEngine::paragraphBetweenTables()
{
    QFETCH(QString, before);
    QFETCH(QString, between);
    QFETCH(QString, body);
    QTemporaryDir dir;
    WordSession w;
    int t = 0;
    QVERIFY(Begin(w));
    if (!before.isEmpty())
        QVERIFY(w.WordWriteText(before, 14, 1, true, false, true) && w.WordGoToEnd());
    // The first table's number lands in t and is used for its borders.
    QVERIFY(w.WordAddTable(1, 2, t));
    w.WordEnableBorders(t);
    // Collapsing and going to the end moves the insertion point below the first table, so the
    // second table is not put inside it.
    w.WordCollapseSelection();
    QVERIFY(w.WordGoToEnd());
    if (!between.isEmpty())
        QVERIFY(w.WordWriteText(between, 14, 1, true, false, true) && w.WordGoToEnd());
    QVERIFY(w.WordAddTable(2, 2, t));
    // t now holds the second table's number.
    QCOMPARE(t, 2);
    w.WordEnableBorders(t);

    QString error;
    const Node saved = SavedBody(w, dir.filePath(QStringLiteral("t.doc")), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(saved.childNames(), body);
    // Every cell must hold at least one paragraph, empty cells included.
    for (const Node *tc : saved.all(QStringLiteral("w:tc")))
        QVERIFY(tc->child(QStringLiteral("w:p")));
}

void TestWordEngine::controlCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("inCell");
    QTest::addColumn<QStringList>("texts"); // the w:t elements, in order
    QTest::addColumn<int>("tabs");
    QTest::addColumn<int>("breaks");
    // Letters with C0 control characters between them: 0x01, 0x1F, form feed 0x0C and a NUL.
    const QString ctl = QStringLiteral("a") + QChar(0x01) + QChar(0x1F) + QStringLiteral("b") + QChar(0x0C)
        + QChar(0x00) + QStringLiteral("c");
    // All four controls are dropped in running text, leaving one w:t "abc" with no tabs or breaks.
    QTest::newRow("C0 dropped") << ctl << false << QStringList{QStringLiteral("abc")} << 0 << 0;
    QTest::newRow("C0 dropped in a cell") << ctl << true << QStringList{QStringLiteral("abc")} << 0 << 0;
    // A vertical tab becomes a w:br line break, splitting the text into two w:t elements.
    QTest::newRow("vertical tab is a line break")
        << QStringLiteral("строка\vещё") << false << QStringList{QStringLiteral("строка"), QStringLiteral("ещё")}
        << 0 << 1;
    // A tab becomes a w:tab element between the two pieces of text.
    QTest::newRow("tab") << QStringLiteral("№\tтекст") << true << QStringList{QStringLiteral("№"), QStringLiteral("текст")}
                         << 1 << 0;
    // A high surrogate with no low one after it is not a character and is dropped.
    QTest::newRow("lone surrogate dropped") << QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y") << false
                                            << QStringList{QStringLiteral("xy")} << 0 << 0;
    // A single space is kept as a w:t of its own.
    QTest::newRow("spaces kept") << QStringLiteral(" ") << true << QStringList{QStringLiteral(" ")} << 0 << 0;
    // Markup characters are stored as text and come back unchanged once the XML is parsed.
    QTest::newRow("markup characters") << QStringLiteral("<a & \"b\">") << false
                                       << QStringList{QStringLiteral("<a & \"b\">")} << 0 << 0;
}

void TestWordEngine::controlCharacters()
{
    QFETCH(QString, text);
    QFETCH(bool, inCell);
    QFETCH(QStringList, texts);
    QFETCH(int, tabs);
    QFETCH(int, breaks);
    QTemporaryDir dir;
    WordSession w;
    int t = 0;
    QVERIFY(Begin(w));
    if (inCell)
        QVERIFY(w.WordAddTable(1, 1, t) && w.WordSetCell(1, 1, 1, 12, 0, false, text));
    else
        QVERIFY(w.WordWriteText(text, 12, 0, false, false, true));

    QString error;
    const Node body = SavedBody(w, dir.filePath(QStringLiteral("c.doc")), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QStringList found;
    // The w:t elements are gathered in document order, so the expected list also fixes their
    // order.
    for (const Node *n : body.all(QStringLiteral("w:t")))
        found << n->text;
    QCOMPARE(found, texts);
    QCOMPARE(int(body.all(QStringLiteral("w:tab")).size()), tabs);
    QCOMPARE(int(body.all(QStringLiteral("w:br")).size()), breaks);
}

// A document laid out the way the act is, checked in the saved file.
void TestWordEngine::savedPackage()
{
    // Built the way the act is: a title, an introduction, a commission table without borders and a
    // bordered defect table.
    QTemporaryDir dir;
    WordSession w;
    int t = 0;
    QVERIFY(Begin(w));
    // Hidden before anything is written, so nothing is shown while the document is built.
    w.WordSetVisible(false);
    // The indent reaches the title written next, as the w:ind check below shows.
    w.WordSetFirstLineIndent(20);
    QVERIFY(w.WordWriteText(QStringLiteral("АКТ от 07 марта 2011 года.\r"), 14, 1, true, false, true));
    QVERIFY(w.WordGoToEnd());
    QVERIFY(w.WordWriteText(QStringLiteral("Вступление.\r\r"), 12, 1, false, false, true));
    QVERIFY(w.WordGoToEnd());
    QVERIFY(w.WordAddTable(3, 3, t));
    QCOMPARE(t, 1);
    // Column widths in points; the file stores twentieths of a point, so 145 becomes 2900.
    const double commission[] = {145, 70, 270};
    for (int c = 1; c <= 3; ++c)
        QVERIFY(w.WordSetColumnWidth(1, c, commission[c - 1]));
    for (int r = 1; r <= 3; ++r)
        QVERIFY(w.WordSetRowHeight(1, r, 15));
    QVERIFY(w.WordSetCell(1, 1, 1, 12, 0, false, QStringLiteral("Под председательством:")));
    // Collapsing and going to the end leave the commission table, so the CR below goes under it.
    w.WordCollapseSelection();
    QVERIFY(w.WordGoToEnd());
    QVERIFY(w.WordWriteText(QStringLiteral("\r"), 14, 1, true, false, true));
    QVERIFY(w.WordGoToEnd());
    QVERIFY(w.WordAddTable(1, 5, t));
    QCOMPARE(t, 2);
    w.WordEnableBorders(2);
    const double defects[] = {28, 270, 70, 75, 70};
    for (int c = 1; c <= 5; ++c)
        QVERIFY(w.WordSetColumnWidth(2, c, defects[c - 1]));
    w.WordCenterRow(2, 1);
    QVERIFY(w.WordSetRowHeight(2, 1, 20));
    // Only the defect table's cell padding is cleared; the commission table keeps the default
    // padding of 108.
    w.WordClearPadding(2);
    QVERIFY(w.WordSetCell(2, 1, 1, 12, 1, true, QStringLiteral("№ п/п")));
    // The added row copies the heading row, so it is also centred vertically and 20 points high.
    w.WordAddRow();
    QVERIFY(w.WordSetCell(2, 2, 2, 12, 0, false, QStringLiteral("Отсутствие закладных болтов")));
    QVERIFY(w.WordSetCell(2, 2, 4, 12, 2, false, QStringLiteral("ПД-3")));
    const QString file = dir.filePath(QStringLiteral("ПД-3 07.03.2011.doc"));
    QVERIFY(w.WordSaveAs(file));

    const QMap<QString, QByteArray> parts = Unzip(ReadAll(file));
    // The five parts of a minimal Word package must exist and each must parse as XML.
    for (const char *name : {"[Content_Types].xml", "_rels/.rels", "word/document.xml",
                             "word/_rels/document.xml.rels", "word/styles.xml"}) {
        QVERIFY2(parts.contains(QString::fromUtf8(name)), name);
        QString error;
        ParseXml(parts.value(QString::fromUtf8(name)), &error);
        QVERIFY2(error.isEmpty(), qPrintable(QString::fromUtf8(name) + QStringLiteral(": ") + error));
    }
    QString error;
    const Node styles = ParseXml(parts.value(QStringLiteral("word/styles.xml")), &error);
    const Node *defaults = styles.child(QStringLiteral("w:docDefaults"));
    QVERIFY(defaults);
    // The defaults name the font once, for the whole document.
    const auto defaultFonts = defaults->all(QStringLiteral("w:rFonts"));
    QCOMPARE(defaultFonts.size(), std::size_t(1));
    QCOMPARE(defaultFonts.front()->attr(QStringLiteral("w:ascii")), QStringLiteral("Times New Roman"));
    QCOMPARE(defaultFonts.front()->attr(QStringLiteral("w:hAnsi")), QStringLiteral("Times New Roman"));
    // 24 half-points is the 12-point default size.
    QCOMPARE(defaults->all(QStringLiteral("w:sz")).front()->attr(QStringLiteral("w:val")), QStringLiteral("24"));

    const Node doc = ParseXml(parts.value(QStringLiteral("word/document.xml")), &error);
    const Node *body = doc.child(QStringLiteral("w:body"));
    QVERIFY(body);
    // The two tables each follow a paragraph and are followed by one, and the section properties
    // come last.
    QCOMPARE(body->childNames(), QStringLiteral("w:p w:p w:p w:tbl w:p w:tbl w:p w:sectPr"));

    // Page: margins 60, 20, 36, 36 points, all seven attributes.
    const Node *pgMar = body->child(QStringLiteral("w:sectPr"))->child(QStringLiteral("w:pgMar"));
    QVERIFY(pgMar);
    // Twentieths of a point: 60 points is 1200, 20 is 400 and 36 is 720; the header, footer and
    // gutter below are checked only for being present.
    const QMap<QString, QString> margins{
        {QStringLiteral("w:left"), QStringLiteral("1200")}, {QStringLiteral("w:right"), QStringLiteral("400")},
        {QStringLiteral("w:top"), QStringLiteral("720")},   {QStringLiteral("w:bottom"), QStringLiteral("720")}};
    for (auto it = margins.begin(); it != margins.end(); ++it)
        QCOMPARE(pgMar->attr(it.key()), it.value());
    for (const char16_t *a : {u"w:header", u"w:footer", u"w:gutter"})
        QVERIFY(pgMar->has(QString::fromUtf16(a)));

    // Title: first-line indent 20 points, centred, bold 14.
    const Node *title = body->children(QStringLiteral("w:p")).front();
    const Node *pPr = title->child(QStringLiteral("w:pPr"));
    // A 20-point first-line indent is 400 twentieths of a point.
    QCOMPARE(pPr->child(QStringLiteral("w:ind"))->attr(QStringLiteral("w:firstLine")), QStringLiteral("400"));
    QCOMPARE(pPr->child(QStringLiteral("w:jc"))->attr(QStringLiteral("w:val")), QStringLiteral("center"));
    const Node *titleRun = title->child(QStringLiteral("w:r"));
    QCOMPARE(titleRun->child(QStringLiteral("w:t"))->text, QStringLiteral("АКТ от 07 марта 2011 года."));
    const Node *titleFont = titleRun->child(QStringLiteral("w:rPr"));
    QVERIFY(titleFont->child(QStringLiteral("w:b")));
    // 28 half-points is the title's 14 points.
    QCOMPARE(titleFont->child(QStringLiteral("w:sz"))->attr(QStringLiteral("w:val")), QStringLiteral("28"));

    const auto tables = body->children(QStringLiteral("w:tbl"));
    // The expected layout of one table, compared with the saved XML below.
    struct Expected {
        const double *widths;
        int columns;
        int rows;
        QString height;
        bool borders;
        QString padding;
    };
    // Heights 15 and 20 points are 300 and 400 twentieths; the commission table has "nil" borders
    // and padding 108, the defect table single borders and padding 0.
    const Expected expected[] = {{commission, 3, 3, QStringLiteral("300"), false, QStringLiteral("108")},
                                 {defects, 5, 2, QStringLiteral("400"), true, QStringLiteral("0")}};
    for (std::size_t n = 0; n < 2; ++n) {
        const Node *tbl = tables[n];
        const Expected &e = expected[n];
        const Node *tblPr = tbl->child(QStringLiteral("w:tblPr"));
        QCOMPARE(tblPr->child(QStringLiteral("w:tblLayout"))->attr(QStringLiteral("w:type")), QStringLiteral("fixed"));
        const Node *top = tblPr->child(QStringLiteral("w:tblBorders"))->child(QStringLiteral("w:top"));
        QCOMPARE(top->attr(QStringLiteral("w:val")), e.borders ? QStringLiteral("single") : QStringLiteral("nil"));
        // w:sz on a border counts eighths of a point, so 4 is a half-point line.
        if (e.borders)
            QCOMPARE(top->attr(QStringLiteral("w:sz")), QStringLiteral("4"));
        const Node *mar = tblPr->child(QStringLiteral("w:tblCellMar"));
        QCOMPARE(mar->child(QStringLiteral("w:left"))->attr(QStringLiteral("w:w")), e.padding);
        QCOMPARE(mar->child(QStringLiteral("w:right"))->attr(QStringLiteral("w:w")), e.padding);
        const auto grid = tbl->child(QStringLiteral("w:tblGrid"))->children(QStringLiteral("w:gridCol"));
        QCOMPARE(int(grid.size()), e.columns);
        const auto rows = tbl->children(QStringLiteral("w:tr"));
        QCOMPARE(int(rows.size()), e.rows);
        for (const Node *tr : rows) {
            const Node *h = tr->child(QStringLiteral("w:trPr"))->child(QStringLiteral("w:trHeight"));
            QCOMPARE(h->attr(QStringLiteral("w:val")), e.height);
            // Row heights are minimums, so a row can still grow to fit its text.
            QCOMPARE(h->attr(QStringLiteral("w:hRule")), QStringLiteral("atLeast"));
            const auto cells = tr->children(QStringLiteral("w:tc"));
            QCOMPARE(int(cells.size()), e.columns);
            for (int c = 0; c < e.columns; ++c) {
                // Rounded twentieths of a point: 28 points gives 560 and 270 gives 5400, the same
                // in the grid and in each cell.
                const QString twips = QString::number(qRound(e.widths[c] * 20));
                QCOMPARE(grid[std::size_t(c)]->attr(QStringLiteral("w:w")), twips);
                const Node *tcW = cells[std::size_t(c)]->child(QStringLiteral("w:tcPr"))->child(QStringLiteral("w:tcW"));
                QCOMPARE(tcW->attr(QStringLiteral("w:w")), twips);
                QCOMPARE(tcW->attr(QStringLiteral("w:type")), QStringLiteral("dxa"));
                QVERIFY(cells[std::size_t(c)]->child(QStringLiteral("w:p")));
            }
        }
    }

    // The defect table's heading row is centred vertically, and so is the row
    // added below it; its heading is bold, its defect text plain and its
    // fourth cell right-aligned.
    const auto defectRows = tables[1]->children(QStringLiteral("w:tr"));
    // Both rows of the defect table, the added one included, are centred vertically in every cell.
    for (const Node *tr : defectRows) {
        for (const Node *tc : tr->children(QStringLiteral("w:tc"))) {
            const Node *vAlign = tc->child(QStringLiteral("w:tcPr"))->child(QStringLiteral("w:vAlign"));
            QVERIFY(vAlign);
            QCOMPARE(vAlign->attr(QStringLiteral("w:val")), QStringLiteral("center"));
        }
    }
    const Node *heading = defectRows[0]->children(QStringLiteral("w:tc"))[0]->child(QStringLiteral("w:p"));
    QVERIFY(heading->child(QStringLiteral("w:r"))->child(QStringLiteral("w:rPr"))->child(QStringLiteral("w:b")));
    QCOMPARE(heading->child(QStringLiteral("w:r"))->child(QStringLiteral("w:t"))->text, QStringLiteral("№ п/п"));
    const Node *defect = defectRows[1]->children(QStringLiteral("w:tc"))[1]->child(QStringLiteral("w:p"));
    QCOMPARE(defect->child(QStringLiteral("w:r"))->child(QStringLiteral("w:t"))->text,
             QStringLiteral("Отсутствие закладных болтов"));
    QVERIFY(defect->all(QStringLiteral("w:b")).empty());
    // Alignment 0 is written as no w:jc at all.
    QVERIFY(!defect->child(QStringLiteral("w:pPr")) || !defect->child(QStringLiteral("w:pPr"))->child(QStringLiteral("w:jc")));
    // The fourth cell, index 3, was written with alignment 2, saved as "right".
    const Node *responsible = defectRows[1]->children(QStringLiteral("w:tc"))[3]->child(QStringLiteral("w:p"));
    QCOMPARE(responsible->child(QStringLiteral("w:pPr"))->child(QStringLiteral("w:jc"))->attr(QStringLiteral("w:val")),
             QStringLiteral("right"));
    // Every run names Times New Roman or leaves it to the defaults above.
    for (const Node *fonts : body->all(QStringLiteral("w:rFonts")))
        QCOMPARE(fonts->attr(QStringLiteral("w:hAnsi")), QStringLiteral("Times New Roman"));
}

void TestWordEngine::showHook_data()
{
    // The hook gets the saved path only when the shown document still matches the file on disk.
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("editAfterSave");
    QTest::addColumn<bool>("expectPath");
    QTest::newRow("report, never saved") << false << false << false;
    QTest::newRow("act, saved") << true << false << true;
    QTest::newRow("changed after saving") << true << true << false;
}

void TestWordEngine::showHook()
{
    QFETCH(bool, save);
    QFETCH(bool, editAfterSave);
    QFETCH(bool, expectPath);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ПД-2.doc"));
    WordSession w;
    QStringList shown;
    // The hook records each document it receives as its dump and path joined with "#".
    w.SetShowHook([&](const Document &d, const QString &path) { shown << Dump(d) + u'#' + path; });
    QVERIFY(Begin(w));
    w.WordSetVisible(false);
    QVERIFY(w.WordWriteText(QStringLiteral("Отчёт"), 14, 1, true, false, true));
    if (save)
        QVERIFY(w.WordSaveAs(file));
    if (editAfterSave)
        QVERIFY(w.WordWriteText(QStringLiteral("!"), 14, 1, true, false, true));
    // Writing and saving while hidden never call the show hook.
    QVERIFY(shown.isEmpty());
    // Making the application visible shows the document once, through the hook.
    w.WordSetVisible(true);
    QVERIFY(w.Visible());
    const QString text = editAfterSave ? QStringLiteral("1:Отчёт!@14b") : QStringLiteral("1:Отчёт@14b");
    // A change after saving means the file no longer matches, so the path passed is empty.
    QCOMPARE(shown, QStringList{text + u'#' + (expectPath ? file : QString())});
    // A new application leaves the shown document to its viewer.
    QVERIFY(w.StartWord());
    // The new application starts hidden and without a document.
    QVERIFY(!w.Visible() && !w.ActiveDocument());
}

void TestWordEngine::printAndQuit_data()
{
    // The hook column chooses what the print hook does; with none, printing throws.
    QTest::addColumn<int>("hook"); // 0 none, 1 prints, 2 fails
    QTest::addColumn<bool>("throws");
    QTest::newRow("printed") << 1 << false;
    QTest::newRow("printer fails") << 2 << true;
    QTest::newRow("no printer configured") << 0 << true;
}

void TestWordEngine::printAndQuit()
{
    QFETCH(int, hook);
    QFETCH(bool, throws);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ПД-4.doc"));
    WordSession w;
    QStringList printed;
    // Hook 1 records the document and the path it is given.
    if (hook == 1)
        w.SetPrintHook([&](const Document &d, const QString &path) { printed << Dump(d) + u'#' + path; });
    // Hook 2 throws its own WordError, whose message must reach the caller unchanged.
    if (hook == 2)
        w.SetPrintHook([](const Document &, const QString &) { throw WordError(QStringLiteral("Принтер недоступен.")); });
    // The document is saved first, so the print hook receives the saved file's path.
    QVERIFY(Begin(w) && w.WordWriteText(QStringLiteral("Акт"), 12, 0, false, false, true) && w.WordSaveAs(file));
    w.WordSetVisible(false);
    QString message;
    try {
        w.WordPrintAndQuit();
    } catch (const WordError &e) {
        message = e.Message();
    }
    QCOMPARE(!message.isEmpty(), throws);
    if (hook == 2)
        QCOMPARE(message, QStringLiteral("Принтер недоступен."));
    // Only hook 1 records a print, of the single plain 12-point paragraph.
    QCOMPARE(printed, hook == 1 ? QStringList{QStringLiteral("0:Акт@12#") + file} : QStringList{});
    // Quit either way: nothing more reaches the old application.
    QVERIFY(!w.Started());
    QVERIFY(!w.ActiveDocument());
    // After quitting the wrappers fail again, while Begin can start a fresh session.
    QVERIFY(!w.WordGoToEnd());
    QVERIFY(Begin(w));
}

KV_TEST_MAIN(TestWordEngine, QCoreApplication)
#include "tst_wordengine.moc"
