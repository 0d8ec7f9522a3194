#include "dispatcher.h"

#include "model/actnames.h"
#include "entry/actcommands.h"
#include "entry/entryrules.h"
#include "entry/filecommands.h"
#include "model/actlock.h"
#include "model/archive.h"
#include "model/storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>
#include <optional>
#include <utility>

namespace kv {

namespace {

// The menu items whose use depends on the mode.
constexpr const char16_t *kDispatcherOnly[] = {u"Anal_KMO", u"V_Prosr", u"V_Pr",    u"Pois_Povtr",
                                               u"Ak_MO",    u"Sroki",   u"Grafiki", u"Otm_Vvod"};

Day InspectionDay(const Form &form)
{
    return ParseDate(form.text(u"DateEdit1")).value_or(std::numeric_limits<double>::quiet_NaN());
}

void EnterDispatcherMode(Form &form, Session &s, const QDate &today)
{
    s.State.ProgramMode = DispatcherMode;
    form.setVisible(u"Panel1", false);
    form.setVisible(u"GroupBox_Put", false);
    form.setVisible(u"GroupBox_Str", false);
    form.setVisible(u"GroupBox_Disp", true);
    form.setCaption(u"Dispr", QStringLiteral("Акт"));
    EnableActHeader(form, false);
    EnableCommission(form, false);
    EnablePlace(form, false);
    EnableExtraDefect(form, false);
    // The number entry waits for an act from the list.
    form.setEnabled(u"Edit155", false);
    form.setEnabled(u"Label156", false);
    form.setText(u"Edit155", QString());
    // The completion date starts at today and stays while the mode does.
    form.setEnabled(u"DateEdit155", false);
    form.setEnabled(u"Label158", false);
    form.setText(u"DateEdit155", FormatDate(today));
    RefreshDispatcherSummary(form, s, today);
    form.setCaption(u"Dalee", QStringLiteral("Далее"));
    form.setEnabled(u"Otk_Fail", false);
    form.setEnabled(u"Disp_Men", false);
    for (const char16_t *name : kDispatcherOnly)
        form.setEnabled(name, true);
}

void EnterActModeFromDispatcher(Form &form, Session &s, const QDate &today)
{
    EnterActMode(form, s, today);
    form.setVisible(u"GroupBox_Disp", false);
    form.setCaption(u"Dispr", QStringLiteral("Диспетчер"));
    form.setEnabled(u"Otk_Fail", true);
    for (const char16_t *name : kDispatcherOnly)
        form.setEnabled(name, false);
    form.setEnabled(u"Disp_Men", true);
}

// Moves the worked-out act, just saved to `path`, with its document into
// "Отработанные", and says so only once it is there. Every failure is told;
// the act then stays in the acts folder with its completion dates.
void Archive(Form &form, const QString &path, const Problem &readFault, const QString &lockToken,
             ArchivedAct *archived)
{
    const PathResult acts = GetActsFolder();
    if (acts.Fault) {
        form.showNotice(acts.message(), true);
        return;
    }
    const QFileInfo file(path);
    // Only an act of the acts folder itself: one opened from "Отработанные"
    // or below is archived already.
    const QString folder = QFileInfo(acts.Path).canonicalFilePath();
    if (folder.isEmpty() || QFileInfo(file.absolutePath()).canonicalFilePath() != folder)
        return;
    // By the name of the file the save just wrote, never rebuilt from "ПД-".
    const ArchiveResult moved =
        MoveActIntoArchive(acts.Path, QFile::encodeName(file.fileName()), readFault, lockToken);
    if (!moved) {
        form.showNotice(Describe(moved.Fault), true);
        return;
    }
    if (archived)
        *archived = ArchivedAct{true, acts.Path, QFile::encodeName(file.fileName()), moved.Kept,
                                StampOf(QDir(acts.Path).filePath(ArchiveFolderName() + u'/' + file.fileName()))};
    form.beep();
    form.showNotice(DescribeArchived(path), false);
    if (!moved.Kept.isEmpty())
        form.showNotice(DescribeKeptInArchive(moved.Kept), false);
    if (moved.Leftover)
        form.showNotice(Describe(moved.Leftover), true);
}

// The day of the completion date field, when it may be given: a whole date,
// not after today, not before the act's inspection. Otherwise the status bar
// says why and the field takes the focus.
std::optional<Day> CompletionDay(Form &form, const QDate &today)
{
    const QString text = form.text(u"DateEdit155");
    const std::optional<Day> day = ParseDate(text);
    QString why;
    if (!day) {
        why = QStringLiteral("Укажите дату выполнения (дд.мм.гггг): отметки не поставлены.");
    } else if (*day > DayFromDate(today)) {
        why = QStringLiteral("Дата выполнения %1 ещё не наступила: отметки не поставлены.").arg(text);
    } else if (const std::optional<Day> inspection = ParseDate(form.text(u"DateEdit1"));
               inspection && *day < *inspection) {
        why = QStringLiteral("Дата выполнения %1 раньше даты осмотра %2: отметки не поставлены.")
                  .arg(text, FormatDate(*inspection));
    }
    if (why.isEmpty())
        return day;
    form.beep();
    form.showStatus(why);
    form.setFocus(u"DateEdit155");
    return std::nullopt;
}

} // namespace

void ToggleMode(Form &form, Session &s, const QDate &today)
{
    // The list is discarded (the caller asked first): nothing of it is left
    // unsaved, and no later question asks about it again.
    ClearDefects(s);
    s.State.CurrentActPath.clear();
    s.State.SavedActPath.clear();
    s.State.KeepOriginalOf.clear();
    s.State.Modified = false;
    ResetEntryForm(form, false);
    if (s.State.ProgramMode == ActMode)
        EnterDispatcherMode(form, s, today);
    else
        EnterActModeFromDispatcher(form, s, today);
}

void EnterStoredMode(Form &form, Session &s, const QDate &today)
{
    s.State.ProgramMode = s.State.ProgramMode == DispatcherMode ? ActMode : DispatcherMode;
    ToggleMode(form, s, today);
}

QString ShortActName(const QString &path)
{
    // The file name, not the whole path: a folder whose name holds "ПД-" must
    // not decide the act's name.
    const QString name = QFileInfo(path).fileName();
    const qsizetype at = name.indexOf(ActNamePrefix());
    return at < 0 ? QString() : name.mid(at + ActNamePrefix().size());
}

ActStatistics ShowDispatcherCounts(Form &form, const Session &s, const QDate &today)
{
    const ActStatistics counts = ComputeActStatistics(s.Defects, DayFromDate(today), InspectionDay(form));
    const auto lines = StatisticsLines(counts);
    const char16_t *labels[] = {u"Label150", u"Label151", u"Label152", u"Label153", u"Label154", u"Label155"};
    for (std::size_t i = 0; i < lines.size(); ++i)
        form.setCaption(labels[i], lines[i]);

    QString shortName = ShortActName(s.State.CurrentActPath);
    form.setCaption(u"Label157", s.Defects.empty() ? QString() : ActNamePrefix() + shortName);
    return counts;
}

void EnableNumberEntry(Form &form)
{
    for (const char16_t *name : {u"Edit155", u"Label156", u"DateEdit155", u"Label158"})
        form.setEnabled(name, true);
}

ActStatistics RefreshDispatcherSummary(Form &form, Session &s, const QDate &today, ArchivedAct *archived)
{
    const ActStatistics counts = ShowDispatcherCounts(form, s, today);

    // The merged list of an analysis is no act: nothing of it is archived.
    if (!counts.WorkedOut() || s.State.CurrentActPath == MergedListMarker)
        return counts;
    // What the reader could not read of this act is not known to be done.
    const Problem readFault = s.State.ActReadFault;
    s.State.ActOpen = false;
    // The completion dates reach the file before it moves; an act that could
    // not be saved stays where it is, with its list.
    if (!SaveState(form, s, false)) {
        s.State.ActOpen = true;
        return counts;
    }
    // The file the save wrote is the act (an act read from outside the acts
    // folder was written into it under its header's name, perhaps added to
    // an act of that name: then the file holds both, and both must be done).
    const QString path = s.State.WorkPath;
    const bool workedOut = ComputeActStatistics(s.Defects, DayFromDate(today), InspectionDay(form)).WorkedOut();
    // The act stays this session's until it has moved: no one opens it meanwhile.
    const QString locked = std::exchange(s.State.LockedActPath, QString());
    ClearDefects(s);
    s.State.CurrentActPath.clear();
    s.State.SavedActPath.clear();
    if (workedOut)
        Archive(form, path, readFault, s.State.LockToken, archived);
    ReleaseActLock(locked, s.State.LockToken);
    return counts;
}

void OpenActFromList(Form &form, Session &s, const QString &path, const QDate &today)
{
    if (!s.Defects.empty() && s.State.CurrentActPath != MergedListMarker) {
        // The act shown until now is written back first; if that fails it stays.
        if (!SaveState(form, s, true))
            return;
    }
    // A file that cannot be read changes nothing (its failure is told).
    if (!LoadActFile(form, s, path, true)) {
        RefreshDispatcherSummary(form, s, today);
        return;
    }
    EnableNumberEntry(form);
    RefreshDispatcherSummary(form, s, today);
    form.setFocus(u"Edit155");
}

void DispatcherDalee(Form &form, Session &s, const QDate &today, NumberEntryStep *step)
{
    const QString text = form.text(u"Edit155");
    if (text.isEmpty() || s.Defects.empty())
        return;
    const std::optional<Day> date = CompletionDay(form, today);
    if (!date)
        return;
    s.State.Modified = true;
    // Which records this entry marks: the open ones before it.
    std::vector<bool> open(s.Defects.size());
    for (std::size_t i = 0; i < s.Defects.size(); ++i)
        open[i] = s.Defects[i].DoneDate == 0;
    const QString actPath = s.State.CurrentActPath;
    const NumberEntryOutcome o = ApplyNumberEntry(s.Defects, text, *date);
    if (step) {
        step->ActPath = actPath;
        step->Date = *date;
        for (std::size_t i = 0; i < s.Defects.size(); ++i) {
            if (open[i] && s.Defects[i].DoneDate != 0) {
                DefectRecord before = s.Defects[i];
                before.DoneDate = 0;
                step->Marked.push_back(std::move(before));
                step->Numbers.push_back(int(i + 1));
            }
        }
    }
    switch (o.Stopped) {
    case NumberEntryOutcome::Stop::None:
        form.setText(u"Edit155", QString());
        RefreshDispatcherSummary(form, s, today, step ? &step->Archive : nullptr);
        // Archived, the act is the file the save wrote: undo brings that back.
        if (step && step->Archive.Moved)
            step->ActPath = QDir(step->Archive.ActsFolder).filePath(QFile::decodeName(step->Archive.Name));
        return;
    case NumberEntryOutcome::Stop::TooLarge:
        form.showNotice(QStringLiteral("Число привышает количество пунктов."), true);
        form.setFocus(u"Edit155");
        return;
    case NumberEntryOutcome::Stop::BadItem:
        // An everyday typo ("3, 5", "5-"): said in the status bar, and the
        // unread rest selected for correction; no box to close.
        form.showStatus(NumberEntryStopText(o));
        form.selectText(u"Edit155", int(o.Position), int(text.size() - o.Position));
        return;
    }
}

bool MakeDueToday(Form &form, Session &s, int index, const QDate &today)
{
    const std::optional<Day> inspection = ParseDate(form.text(u"DateEdit1"));
    // Without an inspection date there is nothing to measure the four days from.
    if (!inspection || DayFromDate(today) > *inspection + 4)
        return false;
    if (index < 0 || std::size_t(index) >= s.Defects.size())
        return false;
    s.Defects[std::size_t(index)].DueDate = DayFromDate(today);
    s.State.Modified = true;
    RefreshDispatcherSummary(form, s, today);
    return true;
}

bool OpenActFromDeadlines(Form &form, Session &s, const QString &path, const QDate &today)
{
    if (s.State.ProgramMode != DispatcherMode)
        return false;
    OpenActFromList(form, s, path, today);
    return true;
}

} // namespace kv
