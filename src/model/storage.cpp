#include "storage.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>

namespace kv {

PathResult GetActsFolder()
{
    PathResult r;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) {
        r.Error = QStringLiteral("Не удалось найти папку документов пользователя.");
        return r;
    }
    const QString folder = WithTrailingSeparator(documents) + QStringLiteral("Карвелон");
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        r.Error = QStringLiteral("Не удалось создать папку актов «%1».").arg(QDir::toNativeSeparators(folder));
        return r;
    }
    r.Path = folder;
    return r;
}

QString SettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/karvelon/Nastr.ini");
}

QString WithTrailingSeparator(const QString &path)
{
    return path.isEmpty() || path.endsWith(u'/') ? path : path + u'/';
}

namespace {

// Why the text cannot be part of a file name, or an empty text.
QString NameFault(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("не заполнено");
    if (text.contains(QStringLiteral("..")))
        return QStringLiteral("содержит «..»");
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return QStringLiteral("содержит управляющий символ");
        if (QStringView(u"/\\:*?\"<>|").contains(c))
            return QStringLiteral("содержит знак «%1»").arg(c);
    }
    return {};
}

} // namespace

ActNameResult ActBaseName(const QString &section, const QString &date)
{
    ActNameResult r;
    struct Field {
        QString label;
        const QString &text;
        const char16_t *control;
    };
    const Field fields[] = {
        {QStringLiteral("Номер околотка"), section, u"ComboBoxNO"},
        {QStringLiteral("Дата проверки"), date, u"DateEdit1"},
    };
    for (const Field &f : fields) {
        const QString fault = NameFault(f.text);
        if (!fault.isEmpty()) {
            r.Error = QStringLiteral("Поле «%1» %2, поэтому акт нельзя сохранить в файл.").arg(f.label, fault);
            r.Control = QString::fromUtf16(f.control);
            return r;
        }
    }
    r.Name = QStringLiteral("ПД-") + section + u' ' + date;
    return r;
}

ActNameResult ActFileName(const QString &section, const QString &date)
{
    ActNameResult r = ActBaseName(section, date);
    if (r.Error.isEmpty())
        r.Name += QStringLiteral(".cod");
    return r;
}

bool WriteFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    const QString shown = QDir::toNativeSeparators(path);
    auto fail = [&](const QString &what, const QString &why) {
        if (error)
            *error = QStringLiteral("%1 «%2» (%3). Прежний файл не изменён.").arg(what, shown, why);
        return false;
    };
    QSaveFile file(path);
    // Unbuffered: with Qt's write buffer a short write at commit() (file too
    // large, disk full) is not reported and the truncated file replaces the old one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(QStringLiteral("Не удалось создать файл"), file.errorString());
    errno = 0;
    // A short write sets no error on the device: check the count.
    if (file.write(bytes) != bytes.size()) {
        const int code = errno;
        const QString why = file.error() != QFileDevice::NoError ? file.errorString()
                                                                 : code ? qt_error_string(code)
                                                                        : QStringLiteral("записано не всё");
        file.cancelWriting();
        return fail(QStringLiteral("Не удалось записать файл"), why);
    }
    if (!file.commit())
        return fail(QStringLiteral("Не удалось записать файл"), file.errorString());
    return true;
}

} // namespace kv
