#include "filecommands.h"

#include "form/formtable.h"
#include "entry/sharedacts.h"
#include "model/archive.h"
#include "model/settingsfile.h"
#include "model/storage.h"
#include "model/text.h"

#include <QDir>
#include <QFileInfo>

namespace kv {

namespace {

bool HasItem(const Form &form, QStringView combo, const QString &text)
{
    for (int i = 0, n = form.itemCount(combo); i < n; ++i)
        if (form.item(combo, i) == text)
            return true;
    return false;
}

} // namespace

ActHeader HeaderFromForm(const Form &form)
{
    ActHeader h;
    for (int i = 0; i < HeaderField::Count; ++i)
        h.Texts[std::size_t(i)] = form.text(HeaderControl(i));
    return h;
}

void RemoveLeftoversOfSaves(const QDateTime &writtenBefore)
{
    if (const PathResult folder = GetActsFolder(); !folder.Fault) {
        RemoveSaveLeftovers(folder.Path, writtenBefore);
        RemoveSaveLeftovers(folder.Path + u'/' + ArchiveFolderName(), writtenBefore);
    }
    RemoveSaveLeftovers(QFileInfo(SettingsPath()).absolutePath(), writtenBefore);
}

void ReadSettings(Form &form, Session &s)
{
    const QString path = SettingsPath();
    const SettingsReadResult r = ReadSettingsFile(path);
    if (!r.Found)
        return;
    // Whatever the first save would lose of this file is kept before it.
    s.State.KeepSettingsOriginal = r.NeedsCopy();
    if (!r.BytesRead) {
        form.showNotice(r.message(), true);
        return;
    }
    const Settings &v = r.Values;
    s.State.ProgramMode = v.Mode;
    form.setText(u"Edit4", v.ChairName);
    form.setText(u"Edit5", v.ChairTitle);
    for (const MemberEntry &m : v.Members) {
        if (!HasItem(form, u"ComboBox7", m.Name)) {
            form.addItem(u"ComboBox7", m.Name);
            form.addItem(u"ComboBox8", m.Name);
        }
        s.Members.push_back(m);
    }
    for (const StationEntry &st : v.Stations) {
        if (!HasItem(form, u"ComboBoxNO", st.SectionNo))
            form.addItem(u"ComboBoxNO", st.SectionNo);
        s.Stations.push_back(st);
    }
    s.ExtraDefects = v.ExtraDefects;
    if (v.Skin)
        s.State.SkinIndex = *v.Skin;
    SortExtraDefects(s.ExtraDefects);
    for (const ExtraDefectEntry &e : s.ExtraDefects)
        form.addItem(u"ComboBox_Dop", e.Text);
    if (r.Fault)
        form.showNotice(r.message(), true);
}

Result WriteSettings(Form &form, Session &s)
{
    const QString path = SettingsPath();
    if (s.State.KeepSettingsOriginal) {
        const CopyResult kept = KeepCopyBeside(path, Operation::KeepSettingsCopy);
        if (kept.Fault)
            return *kept.Fault;
        s.State.KeepSettingsOriginal = false;
        if (!kept.Copy.isEmpty())
            form.showNotice(DescribeKeptCopy(Operation::WriteSettings, path, kept.Copy), false);
    }
    CleanMembers(s.Members);
    CleanStations(s.Stations);
    Settings v;
    v.Mode = s.State.ProgramMode;
    v.ChairName = Cut(form.text(u"Edit4"), Cap::HeaderText);
    v.ChairTitle = Cut(form.text(u"Edit5"), Cap::HeaderText);
    v.Members = s.Members;
    v.Stations = s.Stations;
    v.ExtraDefects = s.ExtraDefects;
    v.Skin = s.State.SkinIndex;
    return WriteSettingsFile(path, v);
}

namespace {

// Where the act on screen is written: back to its own file, or under the name
// its header gives in the acts folder. Empty when the name is refused (told,
// and the focus put on the field).
QString SaveTarget(Form &form, const Session &s, const QString &actsFolder)
{
    if (!s.State.CurrentActPath.isEmpty())
        return s.State.CurrentActPath;
    const ActNameResult name = ActFileName(form.text(u"ComboBoxNO"), form.text(u"DateEdit1"));
    if (name.Fault) {
        form.showNotice(Describe(name.Fault), true);
        form.setFocus(HeaderControl(name.Field));
        return {};
    }
    return actsFolder + u'/' + name.Name;
}

} // namespace

QStringList DifferingHeaderFields(const ActHeader &a, const ActHeader &b)
{
    static const char16_t *const labels[HeaderField::Count] = {
        u"дата", u"номер околотка", u"станция", u"ПД", u"председатель", u"должность председателя",
        u"член комиссии", u"должность члена комиссии", u"второй член комиссии",
        u"должность второго члена комиссии"};
    QStringList out;
    for (int i = 0; i < HeaderField::Count; ++i)
        if (a.Texts[std::size_t(i)] != b.Texts[std::size_t(i)])
            out << QString::fromUtf16(labels[i]);
    return out;
}

bool SettleExistingAct(Form &form, Session &s)
{
    if (s.State.CurrentActPath == MergedListMarker || s.Defects.empty() || !s.State.CurrentActPath.isEmpty())
        return true;
    const PathResult folder = GetActsFolder();
    if (folder.Fault) {
        form.showNotice(Describe(folder.Fault), true);
        return false;
    }
    const QString target = SaveTarget(form, s, folder.Path);
    if (target.isEmpty())
        return false;
    // The next act of the same section and day meets the previous one:
    // nothing is replaced unasked. Its own earlier copy from this run is simply
    // written again; a name that leads out of the acts folder is refused by
    // the write itself, without a question.
    if (target == s.State.SavedActPath || !QFileInfo::exists(target) || !IsWithinFolder(target, folder.Path))
        return true;

    // The existing act is read first, so the question can say what adding keeps.
    DefectList existing;
    const FileStamp stamp = StampOf(target);
    const ActReadResult read = ReadActFile(target, existing);
    const ActHeader mine = HeaderFromForm(form);
    QString headerNote;
    if (read.HeaderRead) {
        const QStringList differ = DifferingHeaderFields(read.Header, mine);
        if (!differ.isEmpty())
            headerNote = QStringLiteral("Заголовок этого акта другой (%1). «Добавить» оставит заголовок акта из "
                                        "файла, «Добавить с новым заголовком» запишет заголовок с экрана.")
                             .arg(differ.join(QStringLiteral(", ")));
    }
    const ExistingActAnswer answer = form.askExistingAct(QFileInfo(target).fileName(), headerNote);
    switch (answer) {
    case ExistingActAnswer::Cancel:
        return false;
    case ExistingActAnswer::Replace:
        break;
    case ExistingActAnswer::Append:
    case ExistingActAnswer::AppendWithNewHeader: {
        if (read.Fault) {
            Failure f = *read.Fault;
            f.What = Operation::AppendAct;
            form.showNotice(Describe(f), true);
            return false;
        }
        // From here on the act in the program is the whole act on disk, so
        // its document, its save and any later save lose neither part. A
        // list already written to another act of this run adds only the rows
        // entered since: the others are that act's.
        const std::size_t entered = s.State.SavedActPath.isEmpty() ? 0 : std::min(s.State.SavedRows, s.Defects.size());
        existing.insert(existing.end(), s.Defects.begin() + qsizetype(entered), s.Defects.end());
        s.Defects = std::move(existing);
        if (answer == ExistingActAnswer::Append && !headerNote.isEmpty())
            for (int i = 0; i < HeaderField::Count; ++i)
                form.setText(HeaderControl(i), read.Header.Texts[std::size_t(i)]);
        // Written back, it would lose what the reader cut: keep it first.
        if (!read.Exact())
            s.State.KeepOriginalOf = target;
        break;
    }
    }
    // Answered: the file is this act's own from now on, as it was read.
    s.State.SavedActPath = target;
    s.State.SavedRows = 0;
    s.State.StampedPath = target;
    s.State.ReadStamp = stamp;
    s.State.Modified = true;
    return true;
}

bool SaveState(Form &form, Session &s, bool clear)
{
    // A merged list of many acts is never saved, and neither are the settings then.
    if (s.State.CurrentActPath == MergedListMarker)
        return true;

    if (const Result settings = WriteSettings(form, s))
        form.beep();
    else
        form.showNotice(settings.message(), true);
    // An empty list is written only when rows of an act on disk were deleted:
    // the file must not keep them.
    const bool emptied = s.Defects.empty() && s.State.Modified
        && (!s.State.CurrentActPath.isEmpty() || !s.State.SavedActPath.isEmpty());
    if (s.Defects.empty() && !emptied)
        return true;

    const PathResult folder = GetActsFolder();
    if (folder.Fault) {
        form.showNotice(Describe(folder.Fault), true);
        return false;
    }
    const bool fromFile = !s.State.CurrentActPath.isEmpty();
    if (!emptied && !SettleExistingAct(form, s))
        return false;
    const QString target = emptied && !fromFile ? s.State.SavedActPath : SaveTarget(form, s, folder.Path);
    if (target.isEmpty())
        return false;
    s.State.WorkPath = target;
    const QString fileName = QFileInfo(target).fileName();
    const bool mayReplace = fromFile || target == s.State.SavedActPath;

    // An act read incompletely never replaces its file's bytes: they are kept
    // first (but never outside the acts folder, where the write is refused anyway).
    if (!s.State.KeepOriginalOf.isEmpty() && s.State.KeepOriginalOf == target && IsWithinFolder(target, folder.Path)) {
        const CopyResult kept = KeepCopyBeside(target, Operation::KeepActCopy);
        if (kept.Fault) {
            form.showNotice(Describe(kept.Fault), true);
            return false;
        }
        s.State.KeepOriginalOf.clear();
        if (!kept.Copy.isEmpty())
            form.showNotice(DescribeKeptCopy(Operation::WriteAct, target, kept.Copy), false);
    }

    // Never over an act another program holds, nor over changes made to
    // the file since it was read here.
    switch (CheckBeforeSave(form, s, target, folder.Path)) {
    case SaveCheck::Write:
        break;
    case SaveCheck::Done:
        if (clear) {
            ClearDefects(s);
            s.State.CurrentActPath.clear();
            s.State.SavedActPath.clear();
        }
        return true;
    case SaveCheck::Stop:
        return false;
    }

    // Only into the acts folder; and a file that appeared under a new act's
    // name since the look above is not replaced unasked either.
    const Result saved = WriteActFile(target, HeaderFromForm(form), s.Defects, ActWrite{mayReplace, folder.Path});
    if (!saved) {
        form.showNotice(saved.message(), true);
        return false;
    }
    s.State.Modified = false;
    if (!fromFile) {
        s.State.SavedActPath = target;
        s.State.SavedRows = s.Defects.size();
    }
    AfterActWritten(s, target, folder.Path);
    form.showStatus(QStringLiteral("Акт сохранён: ") + fileName);
    if (clear) {
        ClearDefects(s);
        s.State.CurrentActPath.clear();
        s.State.SavedActPath.clear();
    }
    return true;
}

bool ConfirmDropUnsaved(Form &form, Session &s)
{
    if (!HasUnsavedWork(s))
        return true;
    switch (form.askSaveFirst()) {
    case SaveAnswer::Save:
        return SaveState(form, s, false);
    case SaveAnswer::Drop:
        return true;
    case SaveAnswer::Cancel:
        break;
    }
    return false;
}

bool LoadActFile(Form &form, Session &s, const QString &path, bool clear)
{
    // Read into a list of its own, which then becomes the act's list: no
    // record is copied. The file's stamp is the one read when it is the same
    // before and after the reading.
    DefectList items;
    FileStamp stamp = StampOf(path);
    ActReadResult r = ReadActFile(path, clear ? items : s.Defects);
    for (int attempt = 0; clear && attempt < 10 && StampOf(path) != stamp; ++attempt) {
        items.clear();
        stamp = StampOf(path);
        r = ReadActFile(path, items);
    }
    // A file whose header cannot be read changes nothing: the act on screen
    // stays bound to its own file (or to none), never to the one that failed.
    if (!r.HeaderRead) {
        form.showNotice(r.message(), true);
        return false;
    }
    for (int i = 0; i < HeaderField::Count; ++i)
        form.setText(HeaderControl(i), r.Header.Texts[std::size_t(i)]);
    if (clear) {
        ClearDefects(s);
        s.Defects = std::move(items);
    }
    // The list now holds what could not be read whole: it is never archived,
    // wherever it is saved (ClearDefects forgets this with the list).
    if (r.Fault)
        s.State.ActReadFault = r.Fault;
    if (!s.Defects.empty())
        s.PendingDefect = s.Defects.back();
    s.State.ListHandled = true;
    s.State.ActOpen = true;
    // Acts read from files are not edited by deleting lines.
    form.setEnabled(u"UDal_L1", false);
    s.State.Modified = false;
    s.State.SavedActPath.clear();

    // The reader's message names the file and says how much was read.
    QString notice = r.message();
    const PathResult folder = GetActsFolder();
    if (!folder.Fault && IsWithinFolder(path, folder.Path)) {
        s.State.CurrentActPath = path;
        s.State.KeepOriginalOf = r.Exact() ? QString() : path;
        if (clear)
            TakeActForEditing(form, s, path, folder.Path, stamp);
    } else {
        // Acts are written only into the acts folder: this one goes there under
        // its header's name when saved, and its own file stays as it is.
        s.State.CurrentActPath.clear();
        s.State.KeepOriginalOf.clear();
        const QString outside = DescribeOpenedOutside(path, folder.Path);
        notice = notice.isEmpty() ? outside : notice + QStringLiteral("\n\n") + outside;
    }
    if (!notice.isEmpty())
        form.showNotice(notice, r.Fault.has_value());
    return true;
}

Result ChooseLook(Form &form, Session &s, int look)
{
    s.State.SkinIndex = look;
    s.State.Modified = true;
    return WriteSettings(form, s);
}

int StoredLook()
{
    const SettingsReadResult read = ReadSettingsFile(SettingsPath());
    return read.Values.Skin.value_or(ProgramState{}.SkinIndex);
}

} // namespace kv
