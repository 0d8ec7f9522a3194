/*
 * Act-mode commands that work on the form and the session together. EnterActMode clears the list
 * and both act paths, so the title falls back to "Новый акт" until the act is saved. OpenAct
 * reloads from a file and only then locks the header. The title and the shown file name both read
 * CurrentActPath first and SavedActPath second.
 */
#include "actcommands.h"

#include "entry/entryrules.h"
#include "entry/filecommands.h"
#include "model/storage.h"
#include "model/version.h"

#include <QFileInfo>

namespace kv {

void EnterActMode(Form &form, Session &s, const QDate &today)
{
    ClearDefects(s);
    ResetEntryForm(form, false);
    s.State.ProgramMode = ActMode;
    form.setVisible(u"Panel1", false);
    form.setVisible(u"GroupBox_Put", false);
    form.setVisible(u"GroupBox_Str", true);
    EnableActHeader(form, true);
    EnableCommission(form, true);
    EnablePlace(form, true);
    EnableExtraDefect(form, true);
    form.setCaption(u"Dalee", QStringLiteral("Следующее место"));
    form.setText(u"DateEdit1", FormatDate(today));
    for (const char16_t *name : {u"ComboBoxNO", u"ComboBox2", u"Edit6", u"Edit7", u"Edit8", u"ComboBox7", u"ComboBox8"})
        form.setText(name, QString());
    form.clearItems(u"ComboBox2");
    // Clearing both paths here leaves ActFileNameShown empty, so WindowTitle shows "Новый акт"
    // once defects are added.
    s.State.ActOpen = true;
    s.State.CurrentActPath.clear();
    s.State.SavedActPath.clear();
}

bool NewAct(Form &form, Session &s)
{
    ResetEntryForm(form, false);
    // The result is SaveState's own, after the entry part of the form is reset.
    return SaveState(form, s, true);
}

void OpenAct(Form &form, Session &s, const QString &path)
{
    // A file that could not be read changes nothing on screen.
    if (!LoadActFile(form, s, path, true))
        return;
    // Reached only after a successful load, so a failed read leaves the form untouched.
    ResetEntryForm(form, true);
    EnableActHeader(form, false);
    EnableCommission(form, false);
    form.setEnabled(u"DateEdit1", true);
    form.setEnabled(u"ComboBox2", true);
}

QString ActFileNameShown(const Session &s)
{
    // A path set in this run takes precedence over the saved one; the saved path counts only while
    // the current one is empty.
    const QString &path = s.State.CurrentActPath.isEmpty() ? s.State.SavedActPath : s.State.CurrentActPath;
    // The merged-list marker is no file, so it yields no name.
    if (path.isEmpty() || path == MergedListMarker)
        return {};
    return QFileInfo(path).fileName();
}

QString WindowTitle(const Session &s)
{
    QString name = ActFileNameShown(s);
    // The merged list of an analysis is every act of the folder, not a new one.
    if (name.isEmpty() && !s.Defects.empty())
        name = s.State.CurrentActPath == MergedListMarker ? QStringLiteral("Все акты папки")
                                                          : QStringLiteral("Новый акт");
    if (name.isEmpty())
        return ProgramTitle();
    // With Modified set, the title reads "<name>* — <program title>".
    return name + (s.State.Modified ? QStringLiteral("*") : QString()) + QStringLiteral(" — ") + ProgramTitle();
}

QString OpenDialogFolder(Form &form, Session &s)
{
    const PathResult folder = GetActsFolder();
    if (folder.Fault) {
        form.showNotice(Describe(folder.Fault), true);
        return {};
    }
    // WorkPath changes only when the folder is found; on a fault it keeps its old value.
    s.State.WorkPath = folder.Path;
    return folder.Path;
}

void OpenActAt(Form &form, Session &s, const QString &path)
{
    // Set before loading, so it names the path even when the read fails.
    s.State.WorkPath = path;
    OpenAct(form, s, path);
}

} // namespace kv
