/*
 * Keeps at most one application, created by StartWord, which owns the active Document, whether it
 * is shown, whether it has quit, and the path and revision of its last save. Every document call
 * goes through App and Doc, which throw WordError when StartWord was never called, after a quit,
 * or when no document is open. The guarded operations wrap their steps in Guarded and turn any
 * exception into false. The unguarded ones let the WordError through. The show and print hooks get
 * the document and SavedPath. That path is empty once the document has changed since its last
 * save, so the hooks then work from the document itself.
 */
#include "word/session.h"

#include "word/docx.h"

#include <exception>
#include <utility>

namespace kv::word {

struct WordSession::Application {
    std::unique_ptr<Document> document;
    bool visible = false;
    bool quit = false;
    QString savedPath;
    // The document's Revision at the last successful save; SavedPath gives savedPath only while
    // the document still has this revision.
    std::uint64_t savedRevision = 0;
};

namespace {

// Passed to Document::Collapse by both WordWriteText and WordCollapseSelection, so both leave the
// selection the same way.
constexpr int kCollapseEnd = 0;

// Every failure of a guarded operation is only a false result; what was
// already done stays done.
template <typename F>
bool Guarded(F &&steps) noexcept
{
    // Any exception counts, not only WordError; noexcept holds because nothing leaves this block.
    try {
        steps();
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

WordSession::WordSession() = default;
WordSession::~WordSession() = default;

WordSession::Application &WordSession::App() const
{
    // A session that was never started is reported before one that has quit.
    if (!m_app)
        throw WordError(QStringLiteral("Модуль документов не запущен."));
    if (m_app->quit)
        throw WordError(QStringLiteral("Модуль документов уже завершил работу."));
    return *m_app;
}

Document &WordSession::Doc() const
{
    Application &app = App();
    if (!app.document)
        throw WordError(QStringLiteral("Нет открытого документа."));
    return *app.document;
}

bool WordSession::StartWord()
{
    // The previous application is dropped, not asked to quit: a document it
    // showed stays with its viewer.
    return Guarded([this] { m_app = std::make_unique<Application>(); });
}

bool WordSession::WordNewDocument()
{
    return Guarded([this] {
        Application &app = App();
        app.document = std::make_unique<Document>();
        // Cleared so a new document is never taken for a saved one: SavedPath needs a non-empty
        // path.
        app.savedPath.clear();
        app.document->SetMargins(60, 20, 36, 36);
    });
}

bool WordSession::WordWriteText(const QString &text, int size, int alignment, bool bold, bool italic,
                                bool after)
{
    return Guarded([&] {
        // Each Doc() call checks the application again. If the insert succeeds and formatting then
        // throws, the text stays in the document and the result is false.
        if (after)
            Doc().InsertAfter(text);
        else
            Doc().InsertBefore(text);
        Doc().SetSelectionFont(Font{DefaultFontName(), double(size), bold, italic});
        Doc().SetSelectionAlignment(alignment);
        Doc().Collapse(kCollapseEnd);
    });
}

bool WordSession::WordAddTable(int rows, int columns, int &count)
{
    return Guarded([&] {
        Doc().AddTable(rows, columns);
        // TableCount after the add, so with two tables already present count becomes 3.
        count = Doc().TableCount();
    });
}

bool WordSession::WordSetRowHeight(int table, int row, double height)
{
    return Guarded([&] { Doc().SetRowHeight(table, row, height); });
}

bool WordSession::WordSetColumnWidth(int table, int column, double width)
{
    return Guarded([&] { Doc().SetColumnWidth(table, column, width); });
}

bool WordSession::WordSetCell(int table, int row, int column, int size, int alignment, bool bold,
                              const QString &text)
{
    return Guarded([&] { Doc().SetCell(table, row, column, double(size), alignment, bold, text); });
}

bool WordSession::WordSaveAs(const QString &fileName, const WriteOptions &options)
{
    // Guarded like the others, but the cause is kept for the caller to tell.
    m_saveFailure.reset();
    try {
        Document &doc = Doc();
        const Result saved = SaveDocx(doc, fileName, options);
        if (!saved) {
            m_saveFailure = saved.Fault;
            return false;
        }
        // m_app is not null here, since Doc() above returned without throwing.
        m_app->savedPath = fileName;
        // A later edit changes Revision and makes SavedPath empty again, so the hooks stop using
        // this file.
        m_app->savedRevision = doc.Revision();
        return true;
    } catch (const WordError &e) {
        // No application or no document: the engine's own reason.
        m_saveFailure = Failure{Operation::WriteDocument, fileName, Cause::Other, e.Message()};
    } catch (...) {
        m_saveFailure = Failure{Operation::WriteDocument, fileName, Cause::Other, {}};
    }
    return false;
}

bool WordSession::WordGoToEnd()
{
    return Guarded([this] { Doc().GoToEnd(); });
}

bool WordSession::WordAddPicture(const Picture &picture)
{
    return Guarded([&] { Doc().AddPicture(picture); });
}

void WordSession::WordSetVisible(bool visible)
{
    Application &app = App();
    // The hook runs only on a change from hidden to shown with a document open. If the hook
    // throws, the assignment below is skipped and visible keeps its old value.
    if (visible && !app.visible && app.document) {
        if (!m_show)
            throw WordError(QStringLiteral("Не настроен просмотр документов."));
        m_show(*app.document, SavedPath());
    }
    app.visible = visible;
}

void WordSession::WordSetFirstLineIndent(int indent)
{
    Doc().SetFirstLineIndent(1, double(indent));
}

void WordSession::WordCollapseSelection()
{
    Doc().Collapse(kCollapseEnd);
}

void WordSession::WordAddRow()
{
    Doc().AddRowAtSelection();
}

void WordSession::WordEnableBorders(int table)
{
    Doc().EnableBorders(table);
}

void WordSession::WordCenterRow(int table, int row)
{
    Doc().CenterRow(table, row);
}

void WordSession::WordRepeatHeading(int table, int rows)
{
    Doc().RepeatHeading(table, rows);
}

void WordSession::WordKeepRowsWhole(int table)
{
    Doc().KeepRowsWhole(table);
}

void WordSession::WordKeepTableTogether(int table)
{
    Doc().KeepTableTogether(table);
}

void WordSession::WordClearPadding(int table)
{
    Doc().ClearPadding(table);
}

void WordSession::WordPrintAndQuit()
{
    Application &app = App();
    // The failure is held so the quit below always happens; it is rethrown afterwards.
    std::exception_ptr failure;
    try {
        if (!app.document)
            throw WordError(QStringLiteral("Нет открытого документа."));
        if (!m_print)
            throw WordError(QStringLiteral("Не настроена печать документов."));
        m_print(*app.document, SavedPath());
    } catch (...) {
        failure = std::current_exception();
    }
    // Quitting closes the document; the session keeps pointing at the quit
    // application until the next StartWord.
    app.document.reset();
    app.visible = false;
    app.quit = true;
    if (failure)
        std::rethrow_exception(failure);
}

void WordSession::SetShowHook(DocumentHook hook) { m_show = std::move(hook); }

void WordSession::SetPrintHook(DocumentHook hook) { m_print = std::move(hook); }

bool WordSession::Started() const { return m_app && !m_app->quit; }

bool WordSession::Visible() const { return m_app && m_app->visible; }

const Document *WordSession::ActiveDocument() const
{
    return m_app ? m_app->document.get() : nullptr;
}

QString WordSession::SavedPath() const
{
    // Example: a save at revision 5 followed by a write that brings the revision to 6 gives an
    // empty path, so printing works from a copy of the document, not from the stale file.
    if (!m_app || !m_app->document || m_app->savedPath.isEmpty()
        || m_app->savedRevision != m_app->document->Revision())
        return QString();
    return m_app->savedPath;
}

Problem WordSession::LastSaveFailure() const { return m_saveFailure; }

WordSession &ProcessWordSession()
{
    // A function-local static, built on the first call and shared by every caller afterwards.
    static WordSession session;
    return session;
}

} // namespace kv::word
