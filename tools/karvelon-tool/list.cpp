#include "commands.h"

#include "model/actfile.h"
#include "model/dates.h"
#include "model/storage.h"
#include "texts/rowtexts.h"

#include <cstdio>
#include <limits>

namespace tool {

namespace {

// One field of a line: tabs and line breaks from a damaged or odd file must
// not break the columns.
QString Field(QString text)
{
    for (QChar &c : text)
        if (c.unicode() < 0x20)
            c = u' ';
    return text;
}

} // namespace

ListCommand::ListCommand()
{
    Name = QStringLiteral("list");
    Summary = {"замечания акта, по одному в строке.", "the act's defects, one per line."};
    Synopsis = {{"ФАЙЛ.cod", "FILE.cod"}};
    const Words text{"Выводит замечания акта, по одному в строке, поля через табуляцию (UTF-8):\n"
                   "№, станция, текст замечания, срок («немедленно», если он совпадает с датой\n"
                   "проверки), ответственный, дата устранения (пусто, если не устранено).\n"
                   "Если файл повреждён или в нём больше данных, чем указано, выводятся\n"
                   "прочитанные строки, сообщение уходит в поток ошибок, код выхода 1.\n"
                   "Читаются только обычные файлы не больше %1 (больше программа не пишет).",
                   "Prints the act's defects, one per line, tab-separated (UTF-8): number,\n"
                   "station, defect text, due date (\"немедленно\" when it is the inspection\n"
                   "date), responsible, done date (empty while open). A damaged file, or one\n"
                   "holding more than its count, prints the rows read, a message on stderr,\n"
                   "and exits with 1. Only regular files of at most %1 MiB are read (the\n"
                   "program writes no larger)."};
    Description = {text.Ru.arg(kv::MaxFileSizeText()), text.En.arg(kv::MaxFileSize / (1024 * 1024))};
    Arguments = {Completion::Files, {QStringLiteral("cod")}};
}

// Streams the rows: each line is written as its item is read, so the tool
// holds the file's bytes and one record, never the list nor the whole output.
int ListCommand::run(const Invocation &call) const
{
    const QStringList files = call.arguments();
    if (files.isEmpty())
        return call.usageError(QStringLiteral("не указан файл акта (ФАЙЛ.cod)"));
    if (files.size() > 1)
        return call.usageError(QStringLiteral("лишний аргумент «%1»: list читает один акт").arg(files[1]));
    qsizetype number = 0;
    bool first = true;
    kv::Day inspection = 0;
    QString line;
    const kv::ActReadResult act =
        kv::ReadActFile(files.front(), [&](const kv::ActHeader &header, const kv::DefectRecord &r) {
            if (first) {
                // Not a date: the due dates are then all shown as dates.
                inspection = kv::ParseDate(header.Texts[kv::HeaderField::Date])
                                 .value_or(std::numeric_limits<double>::quiet_NaN());
                first = false;
            }
            const auto fields = kv::RowTexts(r, ++number, inspection);
            line.clear();
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (i)
                    line += u'\t';
                line += Field(fields[i]);
            }
            line += u'\n';
            Print(stdout, line);
        });
    std::fflush(stdout);
    if (act.Fault) {
        Say(act.message());
        return Damaged;
    }
    return Ok;
}

} // namespace tool
