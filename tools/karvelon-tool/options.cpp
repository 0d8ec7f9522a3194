/*
 * Helpers the commands share: printing as UTF-8, the two error endings that also give the exit
 * status, and checks of option values. ParseOptions splits the arguments into valued options, each
 * handed with its value to a callback, and the rest, which CheckReportKind or CheckReportRequest
 * then judge. Every check returns an empty text when all is well, or the message for a usage
 * error.
 */
#include "options.h"

#include "model/dates.h"

#include <QFileInfo>

namespace tool {

void Print(std::FILE *to, const QString &text)
{
    // Always UTF-8, whatever the locale; nothing is flushed here.
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), to);
}

int UsageError(const QString &what)
{
    Print(stderr, QStringLiteral("karvelon-tool: ") + what + QStringLiteral("\nkarvelon-tool --help\n"));
    return Usage;
}

int FailedWith(const kv::Failure &f)
{
    Print(stderr, QStringLiteral("karvelon-tool: ") + kv::Describe(f) + u'\n');
    return Failed;
}

QString ParseOptions(const QStringList &args, const QStringList &valued,
                     const std::function<QString(const QString &option, const QString &value)> &take,
                     QStringList &rest)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // Only exact matches take a value: "-o=x.pdf" is not in valued and goes to rest as it
        // stands.
        if (!valued.contains(a)) {
            rest << a;
            continue;
        }
        // A valued option as the last argument, as in {"x", "-o"}, has nothing to take.
        if (i + 1 >= args.size())
            return a + QStringLiteral(": нет значения / no value");
        // ++i consumes the value, so it never reaches rest, even when it looks like an option.
        if (const QString refused = take(a, args[++i]); !refused.isEmpty())
            return refused;
    }
    return {};
}

QString CheckReportKind(const QStringList &rest)
{
    static const QStringList kinds{QStringLiteral("overdue"), QStringLiteral("late"), QStringLiteral("analysis"),
                                   QStringLiteral("repeats")};
    // Exactly one argument: none, or two such as "late overdue", get the same message.
    if (rest.size() != 1 || !kinds.contains(rest[0]))
        return QStringLiteral("ждётся вид отчёта: overdue, late, analysis или repeats / "
                              "expected a report: overdue, late, analysis or repeats");
    return {};
}

QString CheckReportRequest(const QStringList &rest, const QString &out, QString &suffix)
{
    if (QString kind = CheckReportKind(rest); !kind.isEmpty())
        return kind;
    if (out.isEmpty())
        return QStringLiteral("не указан файл отчёта (-o) / no output file given (-o)");
    // suffix is set only after the kind and OUT pass; the suffix is lowered, so "R.PDF" counts as
    // pdf.
    suffix = QFileInfo(out).suffix().toLower();
    if (suffix != u"doc" && suffix != u"docx" && suffix != u"pdf" && suffix != u"csv")
        return QStringLiteral("файл отчёта должен оканчиваться на .doc, .docx, .pdf или .csv / "
                              "OUT must end in .doc, .docx, .pdf or .csv");
    return {};
}

QString ParseToday(const QString &value, QDate &today)
{
    const std::optional<kv::Day> day = kv::ParseDate(value);
    if (!day)
        return QStringLiteral("--today ждёт дату дд.мм.гггг / --today needs DD.MM.YYYY");
    // today is changed only when the date parses.
    today = kv::DateFromDay(*day);
    return {};
}

} // namespace tool
