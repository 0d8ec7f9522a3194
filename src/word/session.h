// The Word automation layer over the program's own document engine. The
// builders call the same operations, in the same order, as they would call
// Word; "the application" is an engine instance that StartWord creates.
//
// The guarded operations return false on any failure and keep whatever they
// had already done; the unguarded ones throw WordError with a Russian message.
#pragma once

#include "model/storage.h"
#include "word/document.h"

#include <QString>

#include <functional>
#include <memory>

namespace kv::word {

// Shows or prints a document. savedPath is the file the document was last
// saved to, or empty when it was never saved or has changed since.
using DocumentHook = std::function<void(const Document &document, const QString &savedPath)>;

class WordSession {
public:
    WordSession();
    ~WordSession();
    WordSession(const WordSession &) = delete;
    WordSession &operator=(const WordSession &) = delete;

    // Guarded.
    bool StartWord();
    bool WordNewDocument();
    bool WordWriteText(const QString &text, int size, int alignment, bool bold, bool italic, bool after);
    bool WordAddTable(int rows, int columns, int &count); // count untouched on failure
    bool WordSetRowHeight(int table, int row, double height);
    bool WordSetColumnWidth(int table, int column, double width);
    bool WordSetCell(int table, int row, int column, int size, int alignment, bool bold, const QString &text);
    // Saves through the one writer (SaveDocx), never through a link; `options`
    // can keep the file in, or out of, a folder. False on failure, which
    // LastSaveFailure then tells.
    bool WordSaveAs(const QString &fileName, const WriteOptions &options = {});
    bool WordGoToEnd();
    // InlineShapes.AddPicture at the insertion point (Document::AddPicture).
    bool WordAddPicture(const Picture &picture);

    // Unguarded: throw WordError.
    void WordSetVisible(bool visible);
    void WordSetFirstLineIndent(int indent);
    void WordCollapseSelection();
    void WordAddRow();
    void WordEnableBorders(int table);
    void WordCenterRow(int table, int row);
    void WordRepeatHeading(int table, int rows);
    void WordKeepRowsWhole(int table);
    void WordKeepTableTogether(int table);
    void WordClearPadding(int table);
    // Prints through the print hook, then quits even when printing failed,
    // and then lets the printing error through.
    void WordPrintAndQuit();

    // Setting Visible to true shows the active document through this hook;
    // without one, it fails.
    void SetShowHook(DocumentHook hook);
    void SetPrintHook(DocumentHook hook);

    // For looking at the state, never needed by the builders.
    bool Started() const;  // StartWord succeeded and the application has not quit
    bool Visible() const;
    const Document *ActiveDocument() const; // null when there is none
    QString SavedPath() const;              // as the hooks get it
    // Why the last WordSaveAs failed, as Describe words it for the user (the
    // Word layer itself only says false); nothing when it succeeded or when
    // there was none yet.
    Problem LastSaveFailure() const;

private:
    struct Application;
    Application &App() const;
    Document &Doc() const;

    std::unique_ptr<Application> m_app;
    DocumentHook m_show;
    DocumentHook m_print;
    Problem m_saveFailure;
};

// The session the program's document builders share.
WordSession &ProcessWordSession();

} // namespace kv::word
