/*
 * Turns a Failure value (operation, file, cause, detail) into the one Russian sentence the user
 * reads, and words a few notices that are not failures. Describe picks a sentence shape for each
 * Operation and fills it with two pieces: Quoted, which shortens the path with Elided and wraps it
 * in guillemets, and Why, which appends the clause from CauseText and the Detail in brackets.
 * CauseText words some causes differently depending on the operation, so it is always given both
 * fields. CauseOfErrno maps C library error numbers to a Cause for callers that only have errno.
 * None of the functions keeps state, so they can be called in any order.
 */
#include "failure.h"

#include "model/actnames.h"
#include "storage.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace kv {

// Several error numbers share one cause: ENXIO and ENODEV both become NotRegular, EACCES and EPERM
// become NoPermission, and ENOSPC and EDQUOT become DiskFull. Any number not listed, zero
// included, gives Other, whose text says only that the system failed.
Cause CauseOfErrno(int code)
{
    switch (code) {
    case ENOENT: return Cause::NotFound;
    case EISDIR: return Cause::IsFolder;
    case ENXIO:
    case ENODEV: return Cause::NotRegular;
    case EACCES:
    case EPERM: return Cause::NoPermission;
    case ENOSPC:
    case EDQUOT: return Cause::DiskFull;
    case EFBIG: return Cause::FileTooBig;
    case EROFS: return Cause::ReadOnly;
    case ENAMETOOLONG: return Cause::NameTooLong;
    case ENOTDIR: return Cause::NoFolder;
    case EEXIST: return Cause::Exists;
    case ELOOP: return Cause::LinkLoop;
    default: return Cause::Other;
    }
}

namespace {

// True for the operations that write a file or make a folder. CauseText uses it to word TooLarge
// for writes. WriteDocument is not in this list, because CauseText words it separately before
// asking.
bool IsWrite(Operation what)
{
    return what == Operation::WriteAct || what == Operation::WriteSettings || what == Operation::KeepActCopy
        || what == Operation::KeepSettingsCopy || what == Operation::CreateFolder || what == Operation::WriteRecovery;
}

// Gives the lower-case cause clause that Why puts after a colon. Only TooLarge and IsLink depend
// on the operation; every other cause has a single text. A value outside the enumeration falls out
// of the switch and gives an empty string.
QString CauseText(Cause c, Operation what)
{
    switch (c) {
    case Cause::Other: return QStringLiteral("ошибка системы");
    case Cause::NotFound: return QStringLiteral("файл не найден");
    case Cause::IsFolder: return QStringLiteral("это папка");
    case Cause::NotRegular: return QStringLiteral("это не обычный файл, а устройство, канал или ссылка в никуда");
    case Cause::TooLarge:
        // A document is never read back by the program: only its size is against it.
        if (what == Operation::WriteDocument)
            return QStringLiteral("данных больше %1, а файлы такого размера программа не записывает")
                .arg(MaxFileSizeText());
        // For other writes the limit matters because the program could not read the file back. For
        // reads it matters because the program never makes a file that large.
        return IsWrite(what) ? QStringLiteral("данных больше %1, а файл такого размера программа не смогла бы "
                                              "прочитать")
                                   .arg(MaxFileSizeText())
                             : QStringLiteral("файл больше %1, а программа таких файлов не создаёт")
                                   .arg(MaxFileSizeText());
    case Cause::NoPermission: return QStringLiteral("нет прав доступа");
    case Cause::DiskFull: return QStringLiteral("нет места на диске");
    case Cause::ReadOnly: return QStringLiteral("диск доступен только для чтения");
    case Cause::NameTooLong: return QStringLiteral("слишком длинное имя");
    case Cause::NoFolder: return QStringLiteral("папка не существует");
    case Cause::Damaged: return QStringLiteral("файл повреждён");
    case Cause::BadName: return QStringLiteral("недопустимое имя");
    case Cause::NoWordProcessor: return QStringLiteral("не установлен LibreOffice Writer");
    case Cause::NoPrinter: return QStringLiteral("не настроен принтер по умолчанию");
    case Cause::NotStarted: return QStringLiteral("программа не запустилась");
    case Cause::NotQueued: return QStringLiteral("задание не появилось в очереди принтера");
    case Cause::NoOutput: return QStringLiteral("LibreOffice не создал файл");
    case Cause::TimedOut: return QStringLiteral("программа не закончила работу за отведённое время");
    case Cause::FileTooBig: return QStringLiteral("файл слишком велик для диска");
    case Cause::Exists: return QStringLiteral("файл с таким именем уже есть");
    case Cause::OutsideFolder:
        return QStringLiteral("файл лежит вне папки актов, а программа записывает акты только в неё");
    case Cause::ExtraData: return QStringLiteral("в файле больше данных, чем указано в нём");
    case Cause::IsLink:
        // A move goes along a whole path, so the link may be anywhere on it. For other writes the
        // link is at the target itself.
        if (what == Operation::ArchiveAct)
            return QStringLiteral("на пути переноса символическая ссылка, а программа не переносит файлы через ссылки");
        return QStringLiteral("на этом месте символическая ссылка, а программа не пишет через ссылки");
    case Cause::LinkLoop: return QStringLiteral("символические ссылки ведут по кругу");
    case Cause::InsideActsFolder:
        return QStringLiteral("файл оказался бы в папке актов, а туда пишет только программа");
    case Cause::SameFile: return QStringLiteral("источник и место назначения — один и тот же файл");
    case Cause::IsFile: return QStringLiteral("это файл, а не папка");
    case Cause::Cancelled: return QStringLiteral("отменено пользователем");
    case Cause::NoWordProcessorWindow:
        return QStringLiteral("установлен только LibreOffice без окон, а чтобы показать документ, нужен "
                              "LibreOffice Writer с окном (пакет libreoffice-writer)");
    case Cause::WrongPassword: return QStringLiteral("сервер не принял пароль");
    case Cause::NoPassword:
        return QStringLiteral("сервер требует пароль, а его нет ни в файле служб PostgreSQL, ни в файле PGPASSFILE");
    case Cause::PasswordInAddress:
        return QStringLiteral("в адресе указан пароль, а его видят все пользователи компьютера; храните пароль в "
                              "файле PGPASSFILE или в файле служб PostgreSQL");
    case Cause::NewerSchema: return QStringLiteral("архив создан более новой версией программы");
    case Cause::NoArchive: return QStringLiteral("в базе ещё нет архива актов: сначала загрузите акты (sync)");
    case Cause::NoDivision: return QStringLiteral("в архиве нет актов этого подразделения");
    case Cause::NotActsFolder: return QStringLiteral("это не папка актов: в ней и во вложенных папках нет ни одного акта (*.cod)");
    case Cause::Held: return QStringLiteral("акт открыт в программе на другом месте");
    case Cause::OlderSchema:
        return QStringLiteral("архив создан прежней версией программы, и его ещё не обновила загрузка (sync)");
    case Cause::SyncRunning: return QStringLiteral("это подразделение сейчас загружает другая программа");
    }
    return {};
}

// ": cause (detail)", ": cause" or nothing (a cause not known, with nothing
// more said). The detail is the system's own text, or a Russian clause for the
// causes that carry one.
QString Why(const Failure &f)
{
    // Other with no Detail adds nothing useful, so the sentence ends right after the file. Other
    // with a Detail still gives the generic clause, followed by the system's text in brackets.
    if (f.Why == Cause::Other && f.Detail.isEmpty())
        return {};
    QString out = QStringLiteral(": ") + CauseText(f.Why, f.What);
    if (!f.Detail.isEmpty())
        out += QStringLiteral(" (") + f.Detail + u')';
    return out;
}

// A path longer than a line of a notice loses its middle: what a reader
// needs is where it begins and the file's name. Laid out whole, a path of
// megabytes (a second start may hand one over) would hold the window for
// seconds to minutes.
constexpr qsizetype kLineOfNotice = 100;  // characters
constexpr qsizetype kLeastBeginning = 30; // kept before «…» even when the name is long

QString Elided(const QString &path)
{
    // Paths of up to 100 characters are shown whole.
    if (path.size() <= kLineOfNotice)
        return path;
    // Length of the last path segment. With no slash, lastIndexOf gives -1, so the whole path
    // counts as the name.
    const qsizetype name = path.size() - (path.lastIndexOf(u'/') + 1);
    // The name with the separator before it, or the end of a name too long for the line.
    qsizetype end = qMin(name + 1, kLineOfNotice - kLeastBeginning - 1);
    qsizetype begin = kLineOfNotice - 1 - end;
    // Never half a character that takes two UTF-16 units.
    if (path.at(begin - 1).isHighSurrogate())
        --begin;
    if (path.at(path.size() - end).isLowSurrogate())
        --end;
    return path.left(begin) + u'…' + path.right(end);
}

// " «path»", or nothing when there is no file.
QString Quoted(const QString &path)
{
    // Separators are made native before eliding, so the length counted is the length shown. The
    // leading space lets callers glue the result directly after a word in the sentence.
    return path.isEmpty() ? QString() : QStringLiteral(" «") + Elided(QDir::toNativeSeparators(path)) + u'»';
}

} // namespace

QString Describe(const Failure &f)
{
    // Computed once for every branch. It is empty when f.File is empty, so each sentence reads
    // naturally with or without a path.
    const QString file = Quoted(f.File);
    // Most patterns take the file and the cause clause in one two-argument arg call. That call
    // fills every marker in a single pass, so a percent sign inside a path or a system text is
    // never taken for a marker.
    switch (f.What) {
    case Operation::DecodeAct:
        // Decoded bytes have no file, so only Detail, the place of the damage, is shown, and no
        // cause clause is added.
        if (f.Why == Cause::ExtraData)
            return QStringLiteral("В акте больше данных, чем указано в нём: %1.").arg(f.Detail);
        return QStringLiteral("Акт повреждён: %1.").arg(f.Detail);
    case Operation::ReadAct:
        // For Damaged and ExtraData, Detail holds a Russian clause that stands in for the cause
        // itself. Every other cause goes through Why.
        if (f.Why == Cause::Damaged)
            return QStringLiteral("Файл%1 повреждён: %2.").arg(file, f.Detail);
        if (f.Why == Cause::ExtraData)
            return QStringLiteral("В файле%1 больше данных, чем указано в нём: %2.").arg(file, f.Detail);
        return QStringLiteral("Не удалось открыть файл%1%2.").arg(file, Why(f));
    case Operation::ReadSettings:
        // The sentence says that what was read before the damage is kept, which matches
        // DecodeSettings filling Values up to the damaged field.
        if (f.Why == Cause::Damaged)
            return QStringLiteral("Файл настроек%1 повреждён: %2; прочитанное до повреждения сохранено.")
                .arg(file, f.Detail);
        if (f.Why == Cause::ExtraData)
            return QStringLiteral("В файле настроек%1 больше данных, чем указано в нём: %2; прочитанное сохранено.")
                .arg(file, f.Detail);
        return QStringLiteral("Не удалось открыть файл настроек%1%2.").arg(file, Why(f));
    case Operation::WriteAct:
        // For Held, Detail says who holds the act, and it fills the second marker instead of a
        // cause clause.
        if (f.Why == Cause::Held)
            return QStringLiteral("Акт не сохранён: акт%1 открыт у %2, а здесь он открыт только для чтения. "
                                  "Файл не изменён, изменения остались на экране.")
                .arg(file, f.Detail);
        return QStringLiteral("Акт не сохранён: не удалось записать файл%1%2. Прежний файл не изменён.")
            .arg(file, Why(f));
    case Operation::WriteSettings:
        return QStringLiteral("Настройки не сохранены: не удалось записать файл%1%2. Прежний файл не изменён.")
            .arg(file, Why(f));
    case Operation::KeepActCopy:
        return QStringLiteral("Акт не сохранён: не удалось сохранить копию прочитанного не полностью файла%1%2. "
                              "Файл не изменён.")
            .arg(file, Why(f));
    case Operation::KeepSettingsCopy:
        return QStringLiteral("Настройки не сохранены: не удалось сохранить копию прочитанного не полностью "
                              "файла настроек%1%2. Файл не изменён.")
            .arg(file, Why(f));
    case Operation::WriteRecovery:
        return QStringLiteral("Не удалось сохранить несохранённый акт для восстановления после сбоя: файл%1%2.")
            .arg(file, Why(f));
    case Operation::ReadRecovery:
        if (f.Why == Cause::Damaged)
            return QStringLiteral("Несохранённый акт, оставшийся после сбоя, повреждён%1: %2.").arg(file, f.Detail);
        return QStringLiteral("Не удалось прочитать несохранённый акт, оставшийся после сбоя: файл%1%2.")
            .arg(file, Why(f));
    case Operation::NameAct:
        // Detail is the opening clause, already worded by the caller; this only adds that the act
        // cannot be saved.
        return QStringLiteral("%1, поэтому акт нельзя сохранить в файл.").arg(f.Detail);
    case Operation::FindDocuments:
        // No file and no cause are used: the sentence stands alone.
        return QStringLiteral("Не удалось найти папку документов пользователя.");
    case Operation::CreateFolder:
        return QStringLiteral("Не удалось создать папку%1%2.").arg(file, Why(f));
    case Operation::ArchiveCopy:
        return QStringLiteral("Файл%1 не перенесён в папку «Отработанные»: не удалось записать копию%2. "
                              "Файл остался на месте.")
            .arg(file, Why(f));
    case Operation::ArchiveRemove:
        return QStringLiteral("Файл%1 скопирован в папку «Отработанные», но не удалён из папки актов%2.")
            .arg(file, Why(f));
    case Operation::ArchiveAct:
        // What was not read cannot be known to be done.
        if (f.Why == Cause::Damaged || f.Why == Cause::ExtraData)
            return QStringLiteral("Акт%1 не перенесён в папку «Отработанные»%2, а прочитанный не полностью акт "
                                  "не считается отработанным. Акт остался в папке актов.")
                .arg(file, Why(f));
        return QStringLiteral("Акт%1 не перенесён в папку «Отработанные»%2. Акт и его документ остались в папке "
                              "актов.")
            .arg(file, Why(f));
    case Operation::RestoreAct:
        return QStringLiteral("Акт%1 не возвращён из папки «Отработанные»%2. Акт и его документ остались там.")
            .arg(file, Why(f));
    case Operation::AppendAct:
        return QStringLiteral("Недостатки не добавлены: акт%1 не удалось прочитать целиком%2. "
                              "Файл оставлен без изменений, введённые недостатки не потеряны.")
            .arg(file, Why(f));
    case Operation::LockAct:
        return QStringLiteral("Акт%1 открыт только для чтения: не удалось отметить его как открытый здесь%2.")
            .arg(file, Why(f));
    case Operation::TypeField:
        // Detail is the whole message; only the full stop is added.
        return f.Detail + u'.';
    case Operation::WriteDocument:
        return QStringLiteral("Документ не сохранён: не удалось записать файл%1%2.").arg(file, Why(f));
    case Operation::SavePicture:
        return QStringLiteral("Картинка не сохранена: не удалось записать файл%1%2.").arg(file, Why(f));
    case Operation::ShowDocument:
        // A saved document is named: the user can open it by hand.
        if (f.File.isEmpty())
            return QStringLiteral("Документ не открыт%1.").arg(Why(f));
        return QStringLiteral("Документ%1 сохранён, но не открыт%2.").arg(file, Why(f));
    case Operation::PrintDocument:
        // Without a file the document was never saved, so only the failure itself is told.
        if (f.File.isEmpty())
            return QStringLiteral("Документ не напечатан%1.").arg(Why(f));
        return QStringLiteral("Документ%1 сохранён, но не напечатан%2.").arg(file, Why(f));
    case Operation::ConvertDocument:
        return QStringLiteral("Документ%1 не преобразован в PDF%2.").arg(file, Why(f));
    case Operation::ScanFolder:
        return QStringLiteral("Не удалось прочитать папку%1%2.").arg(file, Why(f));
    case Operation::ConnectArchive:
        return QStringLiteral("Не удалось подключиться к базе архива актов%1%2.").arg(file, Why(f));
    case Operation::WriteArchive:
        return QStringLiteral("Не удалось загрузить в архив актов%1%2.").arg(file, Why(f));
    case Operation::ReadArchive:
        return QStringLiteral("Не удалось прочитать архив актов%1%2.").arg(file, Why(f));
    case Operation::ActDate:
        // Detail is the date text as found in the act, and it fills the second marker.
        return QStringLiteral("В акте%1 дата проверки «%2» не является датой: выполненные замечания "
                              "этого акта без срока устранения считаются выполненными не в срок.")
            .arg(file, f.Detail);
    }
    // Reached only for a value outside the enumeration.
    return {};
}

QString DescribeKeptCopy(Operation what, const QString &original, const QString &copy)
{
    // Any operation other than WriteSettings gets the act wording.
    const QString sentence = what == Operation::WriteSettings
        ? QStringLiteral("Файл настроек%1 был прочитан не полностью, поэтому перед записью его прежнее содержимое "
                         "сохранено в файле%2.")
        : QStringLiteral("Файл%1 был прочитан не полностью, поэтому перед сохранением акта его прежнее содержимое "
                         "сохранено в файле%2.");
    // Both paths go through Quoted, so they are shortened and bracketed the same way as in
    // Describe.
    return sentence.arg(Quoted(original), Quoted(copy));
}

QString DescribeRecoveryKeptAside(const Failure &why, const QString &copy)
{
    // The ReadRecovery sentence comes first, then where the unread file now lies. Describe ends
    // with a full stop, hence the leading space.
    return Describe(why) + QStringLiteral(" Файл не удалён: он сохранён как%1.").arg(Quoted(copy));
}

QString DescribeOpenedOutside(const QString &file, const QString &actsFolder)
{
    // The first marker appears twice in the pattern, and arg fills both places with the same
    // quoted file.
    return QStringLiteral("Акт%1 лежит вне папки актов%2. Программа записывает акты только в эту папку, поэтому "
                          "при сохранении он будет записан туда под именем по его заголовку, а файл%1 не изменится.")
        .arg(Quoted(file), Quoted(actsFolder));
}

QString DescribeWaiting(Operation what)
{
    switch (what) {
    case Operation::PrintDocument: return QStringLiteral("Печать: LibreOffice готовит документ…");
    case Operation::ConvertDocument: return QStringLiteral("LibreOffice преобразует документ в PDF…");
    case Operation::ShowDocument: return QStringLiteral("Открытие документа…");
    // Every other operation has no waiting text and gives an empty string.
    default: return {};
    }
}

QString DescribeArchived(const QString &actFile)
{
    QString name = QFileInfo(actFile).fileName();
    // The suffix is removed only when present, so any other file name is shown whole. The two
    // spaces before the last word are part of the notice.
    if (HasActSuffix(name))
        name.chop(ActSuffix().size());
    return QStringLiteral("АКТ ") + name + QStringLiteral("  отработан.");
}

QString DescribeKeptInArchive(const QStringList &kept)
{
    QStringList quoted;
    for (const QString &path : kept)
        quoted << Quoted(path).mid(1);
    return QStringLiteral("Файлы с теми же именами, что уже были в папке «Отработанные», не заменены, а сохранены "
                          "под новыми именами: %1.")
        .arg(quoted.join(QStringLiteral(", ")));
}

} // namespace kv
