#include "storage.h"

#include <QDir>
#include <QFile>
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
        r.Fault = Failure{Operation::FindDocuments, {}, Cause::NotFound, {}};
        return r;
    }
    const QString folder = WithTrailingSeparator(documents) + QStringLiteral("Карвелон");
    errno = 0;
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        r.Fault = Failure{Operation::CreateFolder, folder, CauseOfErrno(errno), {}};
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
            r.Fault = Failure{Operation::NameAct, {}, Cause::BadName,
                              QStringLiteral("Поле «%1» %2").arg(f.label, fault)};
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
    if (!r.Fault)
        r.Name += QStringLiteral(".cod");
    return r;
}

FileBytes ReadWholeFile(const QString &path, Operation what)
{
    FileBytes r;
    const QFileInfo info(path);
    if (!info.exists()) {
        r.Missing = true;
        r.Fault = Failure{what, path, Cause::NotFound, {}};
        return r;
    }
    if (info.isDir()) {
        r.Fault = Failure{what, path, Cause::IsFolder, {}};
        return r;
    }
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        r.Fault = Failure{what, path, CauseOfErrno(errno), file.errorString()};
        return r;
    }
    r.Bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        r.Fault = Failure{what, path, Cause::Other, file.errorString()};
        r.Bytes.clear();
    }
    return r;
}

Result WriteFileAtomically(const QString &path, const QByteArray &bytes, Operation what)
{
    auto fail = [&](int code, const QString &system) {
        return Failure{what, path, CauseOfErrno(code), system};
    };
    QSaveFile file(path);
    // Unbuffered: with Qt's write buffer a short write at commit() (file too
    // large, disk full) is not reported and the truncated file replaces the old one.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(errno, file.errorString());
    errno = 0;
    // A short write sets no error on the device: check the count.
    if (file.write(bytes) != bytes.size()) {
        const int code = errno;
        const QString why = file.error() != QFileDevice::NoError ? file.errorString()
                                                                 : code ? qt_error_string(code)
                                                                        : QStringLiteral("записано не всё");
        file.cancelWriting();
        return fail(code, why);
    }
    errno = 0;
    if (!file.commit())
        return fail(errno, file.errorString());
    return {};
}

} // namespace kv
