#include "exportcommands.h"

#include "form/formtable.h"
#include "entry/filecommands.h"
#include "model/storage.h"
#include "model/text.h"
#include "word/actdocument.h"

namespace kv {

namespace {

// The hooks of the session point at this command's locals while it runs and
// at nothing afterwards, so a later builder that forgets its own fails loudly.
class HookScope {
public:
    explicit HookScope(word::WordSession &w) : m_w(w) {}
    ~HookScope()
    {
        m_w.SetShowHook({});
        m_w.SetPrintHook({});
    }
    HookScope(const HookScope &) = delete;
    HookScope &operator=(const HookScope &) = delete;

private:
    word::WordSession &m_w;
};

// The header's names get their capital letter on the form itself, in this order.
constexpr const char16_t *kCapitalised[] = {u"Edit4", u"ComboBox2", u"ComboBox7", u"Edit6", u"ComboBox8"};

// After the document: the act and the settings are saved whatever became of
// the document, and the user hears what did not work. Returns whether the act
// was saved; `all` whether the document was too.
bool SaveActAfterDocument(Form &form, Session &s, const ActDocumentOutcome &doc, bool *all)
{
    const bool actSaved = SaveState(form, s, false);
    if (!doc.Saved)
        form.showNotice(Describe(doc.SaveFault), true);
    *all = actSaved && doc.Saved;
    return actSaved;
}

} // namespace

ActDocumentOutcome BuildActDocument(Form &form, Session &s, bool show, word::WordSession &w, Progress &progress)
{
    auto refused = [&] {
        const auto refusal = word::CheckActDocument(HeaderFromForm(form), s);
        if (refusal && !refusal->Notice.isEmpty()) {
            form.showNotice(refusal->Notice, true);
            form.setFocus(HeaderControl(refusal->Field));
        }
        return refusal.has_value();
    };
    if (refused())
        return {};
    // The folder first: when it cannot be had, nothing has changed yet.
    const PathResult folder = GetActsFolder();
    if (folder.Fault) {
        form.showNotice(folder.message(), true);
        return {};
    }
    for (const char16_t *name : kCapitalised)
        form.setText(name, CapitalizeFirstLetter(form.text(name)));
    // A new act whose name another act has: asked before anything is written,
    // so "Отмена" writes, prints and shows nothing, and after "Добавить" the
    // document is the whole act's.
    const ActHeader typed = HeaderFromForm(form);
    if (!SettleExistingAct(form, s))
        return {};
    // "Добавить" may have put the older act's header on the form: checked as
    // well. (The form's own header is not checked twice: names that differ only
    // by the capital letter read alike from here on.)
    if (HeaderFromForm(form) != typed && refused())
        return {};

    ActHeader header = HeaderFromForm(form);
    word::PrepareActDocument(header, s);

    ActDocumentOutcome out;
    out.Path = word::ActDocumentPath(folder.Path, s.State.CurrentActPath, header);
    s.State.WorkPath = out.Path;
    // Replacing, and only within the acts folder.
    out.Saved = word::WriteActDocument(w, header, s.Defects, out.Path, show, progress,
                                       WriteOptions{true, folder.Path, {}});
    out.SaveFault = w.LastSaveFailure();
    out.Built = true;
    if (show)
        form.beep();
    return out;
}

bool V_WordClick(Form &form, Session &s, Progress &progress, word::WordSession &w, const word::Office &office)
{
    HookScope scope(w);
    // The document is opened once the act is saved as well, not while it is built.
    w.SetShowHook([](const word::Document &, const QString &) {});
    const ActDocumentOutcome doc = BuildActDocument(form, s, true, w, progress);
    if (!doc.Built)
        return false;
    bool ok = false;
    // An act that could not be saved is not shown as if it were: the user
    // reads why, and the window stays.
    if (!SaveActAfterDocument(form, s, doc, &ok))
        return false;
    const word::Document *document = w.ActiveDocument();
    const Result shown = doc.Saved || !document ? office.Show(doc.Path) : office.ShowUntitled(*document);
    if (!shown) {
        form.showNotice(shown.message(), shown.Fault->Why != Cause::Cancelled);
        ok = false;
    }
    return ok && s.State.ProgramMode == ActMode;
}

bool Na_PrintClick(Form &form, Session &s, Progress &progress, word::WordSession &w, const word::Office &office)
{
    HookScope scope(w);
    const ActDocumentOutcome doc = BuildActDocument(form, s, false, w, progress);
    if (!doc.Built)
        return false;
    bool ok = false;
    // Nothing is printed of an act that is not on disk.
    if (!SaveActAfterDocument(form, s, doc, &ok))
        return false;
    Result printed;
    w.SetPrintHook(office.PrintHook(printed));
    w.WordPrintAndQuit();
    if (!printed) {
        // A cancel was the user's own wish: said, not warned about.
        form.showNotice(printed.message(), printed.Fault->Why != Cause::Cancelled);
        ok = false;
    }
    return ok && s.State.ProgramMode == ActMode;
}

} // namespace kv
