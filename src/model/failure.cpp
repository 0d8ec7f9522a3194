#include "failure.h"

#include <QDir>

#include <cerrno>

namespace kv {

Cause CauseOfErrno(int code)
{
    switch (code) {
    case ENOENT: return Cause::NotFound;
    case EISDIR: return Cause::IsFolder;
    case EACCES:
    case EPERM: return Cause::NoPermission;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return Cause::DiskFull;
    case EROFS: return Cause::ReadOnly;
    case ENAMETOOLONG: return Cause::NameTooLong;
    case ENOTDIR: return Cause::NoFolder;
    default: return Cause::Other;
    }
}

namespace {

QString CauseText(Cause c)
{
    switch (c) {
    case Cause::Other: return {};
    case Cause::NotFound: return QStringLiteral("файл не найден");
    case Cause::IsFolder: return QStringLiteral("это папка");
    case Cause::NotRegular: return QStringLiteral("это не обычный файл");
    case Cause::TooLarge: return QStringLiteral("файл слишком велик");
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
    }
    return {};
}

// ": cause (system text)", ": cause", " (system text)" or nothing.
QString Why(const Failure &f)
{
    const QString cause = CauseText(f.Why);
    QString out = cause.isEmpty() ? QString() : QStringLiteral(": ") + cause;
    if (!f.Detail.isEmpty())
        out += QStringLiteral(" (") + f.Detail + u')';
    return out;
}

} // namespace

QString Describe(const Failure &f)
{
    // " «path»", or nothing when the bytes came from no file.
    const QString file = f.File.isEmpty() ? QString()
                                          : QStringLiteral(" «") + QDir::toNativeSeparators(f.File) + u'»';
    switch (f.What) {
    case Operation::DecodeAct:
        return QStringLiteral("Акт повреждён: %1.").arg(f.Detail);
    case Operation::ReadAct:
        if (f.Why == Cause::Damaged)
            return QStringLiteral("Файл%1 повреждён: %2.").arg(file, f.Detail);
        return QStringLiteral("Не удалось открыть файл%1%2.").arg(file, Why(f));
    case Operation::ReadSettings:
        if (f.Why == Cause::Damaged)
            return QStringLiteral("Файл настроек%1 повреждён: %2; прочитанное до повреждения сохранено.")
                .arg(file, f.Detail);
        return QStringLiteral("Не удалось открыть файл настроек%1%2.").arg(file, Why(f));
    case Operation::WriteAct:
        return QStringLiteral("Акт не сохранён: не удалось записать файл%1%2. Прежний файл не изменён.")
            .arg(file, Why(f));
    case Operation::WriteSettings:
        return QStringLiteral("Настройки не сохранены: не удалось записать файл%1%2. Прежний файл не изменён.")
            .arg(file, Why(f));
    case Operation::NameAct:
        return QStringLiteral("%1, поэтому акт нельзя сохранить в файл.").arg(f.Detail);
    case Operation::FindDocuments:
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
    case Operation::AppendAct:
        return QStringLiteral("Недостатки не добавлены: акт%1 не удалось прочитать целиком%2. "
                              "Файл оставлен без изменений, введённые недостатки не потеряны.")
            .arg(file, Why(f));
    case Operation::TypeField:
        return f.Detail + u'.';
    case Operation::WriteDocument:
        return QStringLiteral("Документ не сохранён: не удалось записать файл%1%2.").arg(file, Why(f));
    case Operation::ShowDocument:
        // A saved document is named: the user can open it by hand.
        if (f.File.isEmpty())
            return QStringLiteral("Документ не открыт%1.").arg(Why(f));
        return QStringLiteral("Документ%1 сохранён, но не открыт%2.").arg(file, Why(f));
    case Operation::PrintDocument:
        if (f.File.isEmpty())
            return QStringLiteral("Документ не напечатан%1.").arg(Why(f));
        return QStringLiteral("Документ%1 сохранён, но не напечатан%2.").arg(file, Why(f));
    case Operation::ConvertDocument:
        return QStringLiteral("Документ%1 не преобразован в PDF%2.").arg(file, Why(f));
    case Operation::ScanFolder:
        return QStringLiteral("Не удалось прочитать папку%1%2.").arg(file, Why(f));
    case Operation::ActDate:
        return QStringLiteral("В акте%1 дата проверки «%2» не является датой: выполненные замечания "
                              "этого акта без срока устранения считаются выполненными не в срок.")
            .arg(file, f.Detail);
    }
    return {};
}

} // namespace kv
