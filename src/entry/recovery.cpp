#include "entry/recovery.h"

#include "form/formtable.h"
#include "entry/entryrules.h"
#include "entry/filecommands.h"
#include "model/storage.h"

#include <QDir>
#include <QFile>

namespace kv {

namespace {

// The file: a first line naming the format, three lines of UTF-8 (the time
// kept as ISO text, the mode, the act's file, the file a new act was saved
// to), then the act in its own .cod bytes.
constexpr QByteArrayView kMagic = "karvelon-recovery 1\n";

QString StateFolder()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/karvelon");
}

QByteArray Line(const QString &text) { return text.toUtf8().replace('\n', ' ') + '\n'; }

} // namespace

QString RecoveryFilePath() { return StateFolder() + QStringLiteral("/несохранённый акт.recovery"); }

Result KeepRecovery(const Form &form, const Session &s, const QDateTime &now)
{
    // Written to its file since the last change (a new act saved keeps its
    // list on screen, still "unhandled" for the close question): nothing to recover.
    const bool onDisk =
        !s.State.Modified && (!s.State.CurrentActPath.isEmpty() || !s.State.SavedActPath.isEmpty());
    if (!HasUnsavedWork(s) || onDisk) {
        RemoveRecovery();
        return {};
    }
    if (!QDir().mkpath(StateFolder()))
        return Failure{Operation::CreateFolder, StateFolder(), Cause::Other, {}};
    QByteArray bytes = kMagic.toByteArray();
    bytes += Line(now.toString(Qt::ISODate));
    bytes += Line(QString::number(s.State.ProgramMode));
    bytes += Line(s.State.CurrentActPath);
    bytes += Line(s.State.SavedActPath);
    bytes += EncodeAct(HeaderFromForm(form), s.Defects);
    // The unsaved act is the user's own: private.
    WriteOptions how;
    how.Permissions = 0600;
    return WriteFileAtomically(RecoveryFilePath(), bytes, Operation::WriteRecovery, how);
}

std::optional<Recovery> ReadRecovery()
{
    const FileBytes file = ReadWholeFile(RecoveryFilePath(), Operation::WriteRecovery);
    if (file.Missing || file.Fault || !file.Bytes.startsWith(kMagic))
        return std::nullopt;
    QByteArrayView rest = QByteArrayView(file.Bytes).sliced(kMagic.size());
    QString lines[4];
    for (QString &line : lines) {
        const qsizetype end = rest.indexOf('\n');
        if (end < 0)
            return std::nullopt;
        line = QString::fromUtf8(rest.first(end));
        rest = rest.sliced(end + 1);
    }
    const ActReadResult act = DecodeAct(rest);
    if (!act.HeaderRead)
        return std::nullopt;
    Recovery r;
    r.Written = QDateTime::fromString(lines[0], Qt::ISODate);
    r.Mode = lines[1] == u"1" ? DispatcherMode : ActMode;
    r.CurrentActPath = lines[2];
    r.SavedActPath = lines[3];
    r.Header = act.Header;
    r.Defects = act.Defects;
    return r;
}

void RemoveRecovery() { QFile::remove(RecoveryFilePath()); }

QString RecoveryQuestion(const Recovery &r)
{
    return QStringLiteral("Восстановить несохранённый акт от %1?")
        .arg(r.Written.toString(QStringLiteral("dd.MM.yyyy hh:mm")));
}

void RestoreRecovery(Form &form, Session &s, const Recovery &r)
{
    for (int i = 0; i < HeaderField::Count; ++i)
        form.setText(HeaderControl(i), r.Header.Texts[std::size_t(i)]);
    ClearDefects(s);
    s.Defects = r.Defects;
    if (!s.Defects.empty())
        s.PendingDefect = s.Defects.back();
    s.State.CurrentActPath = r.CurrentActPath;
    s.State.SavedActPath = r.SavedActPath;
    const bool onDisk = !r.CurrentActPath.isEmpty();
    s.State.ActOpen = onDisk;
    s.State.ListHandled = onDisk;
    s.State.Modified = true;
    if (r.Mode == ActMode && onDisk) {
        // As "Открыть" leaves an act read from its file.
        ResetEntryForm(form, true);
        EnableActHeader(form, false);
        EnableCommission(form, false);
        form.setEnabled(u"DateEdit1", true);
        form.setEnabled(u"ComboBox2", true);
        form.setEnabled(u"UDal_L1", false);
    }
}

bool CloseCommand(Form &form, Session &s)
{
    if (!ConfirmDropUnsaved(form, s))
        return false;
    RemoveRecovery();
    return true;
}

} // namespace kv
