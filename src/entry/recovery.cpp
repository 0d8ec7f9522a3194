#include "entry/recovery.h"

#include "form/formtable.h"
#include "entry/entryrules.h"
#include "entry/filecommands.h"
#include "entry/sharedacts.h"
#include "model/storage.h"

#include <QDir>
#include <QFile>

namespace kv {

namespace {

// The file: a first line naming the format, lines of UTF-8 (the time kept as
// ISO text, the mode, the act's file, the file a new act was saved to, and
// from the second format on the file last read or written with its stamp:
// "missing size modified-ns hash"), then the act in its own .cod bytes.
constexpr QByteArrayView kFormat1 = "karvelon-recovery 1\n";
constexpr QByteArrayView kFormat2 = "karvelon-recovery 2\n";
constexpr QByteArrayView kAnyFormat = "karvelon-recovery ";

QString StampLine(const FileStamp &stamp)
{
    return QStringLiteral("%1 %2 %3 %4")
        .arg(stamp.Missing ? 1 : 0)
        .arg(stamp.Size)
        .arg(stamp.ModifiedNs)
        .arg(QString::fromLatin1(stamp.Hash.toHex()));
}

std::optional<FileStamp> StampFromLine(const QString &line)
{
    const QStringList parts = line.split(u' ');
    if (parts.size() != 4)
        return std::nullopt;
    bool sizeOk = false, timeOk = false;
    FileStamp stamp;
    stamp.Missing = parts[0] == u"1";
    stamp.Size = parts[1].toLongLong(&sizeOk);
    stamp.ModifiedNs = parts[2].toLongLong(&timeOk);
    stamp.Hash = QByteArray::fromHex(parts[3].toLatin1());
    if (!sizeOk || !timeOk)
        return std::nullopt;
    return stamp;
}

Failure Damaged(const QString &where)
{
    return Failure{Operation::ReadRecovery, RecoveryFilePath(), Cause::Damaged, where};
}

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
    QByteArray bytes = kFormat2.toByteArray();
    bytes += Line(now.toString(Qt::ISODate));
    bytes += Line(QString::number(s.State.ProgramMode));
    bytes += Line(s.State.CurrentActPath);
    bytes += Line(s.State.SavedActPath);
    bytes += Line(s.State.StampedPath);
    bytes += Line(StampLine(s.State.ReadStamp));
    bytes += EncodeAct(HeaderFromForm(form), s.Defects);
    // The unsaved act is the user's own: private.
    WriteOptions how;
    how.Permissions = 0600;
    return WriteFileAtomically(RecoveryFilePath(), bytes, Operation::WriteRecovery, how);
}

RecoveryRead ReadRecoveryFile()
{
    RecoveryRead out;
    const FileBytes file = ReadWholeFile(RecoveryFilePath(), Operation::ReadRecovery);
    if (file.Missing)
        return out;
    out.Missing = false;
    if (file.Fault) {
        out.Fault = file.Fault;
        return out;
    }
    int lineCount = 0;
    if (file.Bytes.startsWith(kFormat1))
        lineCount = 4;
    else if (file.Bytes.startsWith(kFormat2))
        lineCount = 6;
    if (lineCount == 0) {
        out.Fault = Damaged(file.Bytes.startsWith(kAnyFormat)
                                ? QStringLiteral("он записан более новой версией программы")
                                : QStringLiteral("это не файл несохранённого акта или он пуст"));
        return out;
    }
    QByteArrayView rest = QByteArrayView(file.Bytes).sliced(file.Bytes.indexOf('\n') + 1);
    QStringList lines;
    while (lines.size() < lineCount) {
        const qsizetype end = rest.indexOf('\n');
        if (end < 0) {
            out.Fault = Damaged(QStringLiteral("файл обрывается до данных акта"));
            return out;
        }
        lines << QString::fromUtf8(rest.first(end));
        rest = rest.sliced(end + 1);
    }
    Recovery r;
    r.Written = QDateTime::fromString(lines[0], Qt::ISODate);
    r.Mode = lines[1] == u"1" ? DispatcherMode : ActMode;
    r.CurrentActPath = lines[2];
    r.SavedActPath = lines[3];
    if (lineCount == 6) {
        r.StampedPath = lines[4];
        const std::optional<FileStamp> stamp = StampFromLine(lines[5]);
        r.StampKnown = stamp.has_value();
        r.Stamp = stamp.value_or(FileStamp{});
    } else {
        r.StampedPath = r.CurrentActPath;
        r.StampKnown = false;
    }
    const ActReadResult act = DecodeAct(rest);
    if (!act.HeaderRead) {
        out.Fault = Damaged(QStringLiteral("заголовок акта не прочитан"));
        return out;
    }
    r.Header = act.Header;
    r.Defects = act.Defects;
    if (act.Fault)
        out.Fault = Damaged(act.Fault->Detail.isEmpty() ? Describe(act.Fault) : act.Fault->Detail);
    out.Kept = std::move(r);
    return out;
}

std::optional<Recovery> ReadRecovery()
{
    RecoveryRead read = ReadRecoveryFile();
    if (read.Fault)
        return std::nullopt;
    return std::move(read.Kept);
}

void RemoveRecovery() { QFile::remove(RecoveryFilePath()); }

QString SetRecoveryAside()
{
    const QString from = RecoveryFilePath();
    QString to = from + QStringLiteral(".повреждён");
    for (int n = 2; QFileInfo::exists(to) || QFileInfo(to).isSymLink(); ++n)
        to = from + QStringLiteral(".повреждён %1").arg(n);
    return QFile::rename(from, to) ? to : QString();
}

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
    // Taken again as when it was read: another program may hold it, or have
    // saved it since; its save then asks, as for an act opened here.
    if (const QString &path = r.StampedPath; !path.isEmpty()) {
        FileStamp stamp = r.Stamp;
        // Unknown: no file can equal it, so any file there counts as changed.
        if (!r.StampKnown)
            stamp = FileStamp{false, -2, 0, {}};
        if (const PathResult acts = GetActsFolder(); !acts.Fault && onDisk)
            TakeActForEditing(form, s, path, acts.Path, stamp);
        s.State.StampedPath = path;
        s.State.ReadStamp = stamp;
    }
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
