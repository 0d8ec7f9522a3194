/*
 * Runs any command from its arguments and formats both the per-command help and the tool's general
 * help. `Command::execute` sets up `QCommandLineParser` with each command's options plus a shared
 * -h/--help. It turns a parse failure into a Russian message (`ParseMistake`) and then checks
 * values the parser lets through (`ValueMistake`). Only then does it hand the parser to `run`
 * through an `Invocation`. Every stderr line goes through `Say` with `kPrefix`. `UsageError` and
 * `FailedWith` pair a message with the Usage or Failed exit status. `Commands()` is the one
 * registry that both the help and `FindCommand` walk.
 */
#include "command.h"

#include "commands.h"

#include "model/clock.h"
#include "model/dates.h"
#include "model/failure.h"

#include <algorithm>

namespace tool {

namespace {

// Decodes the UTF-8 literals so the Russian texts come through intact.
QString Text(const char *utf8) { return QString::fromUtf8(utf8); }

// The two languages' headings.
QString UsageHeading(Language l) { return l == Language::Russian ? Text("Использование: ") : Text("Usage: "); }
QString OptionsHeading(Language l) { return l == Language::Russian ? Text("Параметры:") : Text("Options:"); }

// One static instance, so the address `OptionNamed` returns stays valid and every command shares
// the same -h/--help.
const Option &HelpOption()
{
    static const Option help{{QStringLiteral("h"), QStringLiteral("help")},
                             {},
                             {"эта справка.", "this help."},
                             {},
                             false};
    return help;
}

// Lines after the first one indented to `column`.
QString Indented(const QString &text, qsizetype column)
{
    QString out = text;
    out.replace(u'\n', u'\n' + QString(column, u' '));
    return out;
}

// Rows of two columns: what is given, and what it does.
QString Table(const std::vector<std::pair<QString, QString>> &rows)
{
    // `width` is the longest left cell. Each left cell is padded to `width` + 3, so the right
    // column starts after 2 + width + 3 characters. For left cells "list" and "report", the width
    // is 6 and descriptions start at column 11.
    qsizetype width = 0;
    for (const auto &[left, right] : rows)
        width = std::max(width, left.size());
    QString out;
    for (const auto &[left, right] : rows) {
        const qsizetype column = 2 + width + 3;
        out += QStringLiteral("  ") + left.leftJustified(width + 3) + Indented(right, column) + u'\n';
    }
    return out;
}

// Looks up a name without its dashes, checking help first and then the command's own options. It
// returns null when nothing matches.
const Option *OptionNamed(const Command &command, const QString &name)
{
    if (HelpOption().Names.contains(name))
        return &HelpOption();
    for (const Option &o : command.Options)
        if (o.Names.contains(name))
            return &o;
    return nullptr;
}

// QCommandLineParser says what went wrong in English only; the tool says it
// itself, naming the argument, from what the parser found and the arguments.
QString ParseMistake(const Command &command, const QStringList &arguments, const QCommandLineParser &parser)
{
    // An unknown option is reported first and outranks every later check.
    if (const QStringList unknown = parser.unknownOptionNames(); !unknown.isEmpty())
        return QStringLiteral("у команды %1 нет параметра «%2»").arg(command.Name, Dashed(unknown.front()));
    // Only "--name=value" forms are examined, and scanning stops at "--", after which nothing is
    // an option. For example, "--acts=DIR" splits at index 6, giving the name "acts".
    for (const QString &a : arguments) {
        if (a == u"--")
            break;
        const qsizetype equals = a.indexOf(u'=');
        if (!a.startsWith(u"--") || equals < 0)
            continue;
        const QString name = a.mid(2, equals - 2);
        // A switch such as --help given as "--help=x" is refused by name here.
        if (const Option *o = OptionNamed(command, name); o && !o->takesValue())
            return QStringLiteral("параметр «--%1» не принимает значения (дано «%2»)").arg(name, a);
    }
    // A value is missing only after the last argument.
    if (!arguments.isEmpty()) {
        const QString &last = arguments.back();
        QString name;
        // A short form takes its last letter, so a trailing "-o", or a compacted "-xo", is read as
        // option o.
        if (last.startsWith(u"--"))
            name = last.mid(2);
        else if (last.startsWith(u'-') && last.size() > 1)
            name = last.right(1);
        if (const Option *o = OptionNamed(command, name); o && o->takesValue())
            return QStringLiteral("параметру «%1» нужно значение %2").arg(last, o->Value.in(Language::Russian));
    }
    // The fallback when none of the specific causes matched: it names the command and repeats its
    // arguments.
    return QStringLiteral("неверные аргументы команды %1: %2").arg(command.Name, arguments.join(u' '));
}

// What QCommandLineParser lets through but no command takes: an option given
// twice, an empty value, a value its own check refuses.
QString ValueMistake(const Command &command, const QCommandLineParser &parser)
{
    const QStringList given = parser.optionNames();
    for (const Option &o : command.Options) {
        if (!o.takesValue())
            continue;
        // Drops the value placeholder from the spelling, so "-o, --output ВЫХОД" becomes "-o,
        // --output".
        const QString spelling = o.spelling(Language::Russian).section(u' ', 0, -2);
        // Occurrences under any of the option's names count together, so "-o a --output b" counts
        // 2.
        const auto times = std::count_if(given.begin(), given.end(), [&](const QString &n) { return o.Names.contains(n); });
        if (times > 1 && !o.Repeatable)
            return QStringLiteral("параметр «%1» указан больше одного раза").arg(spelling);
        // Values that are blank or only whitespace are refused for every option. The option's own
        // `Refuses` check then runs on each value; the first problem found, in `Options` order, is
        // the one returned.
        for (const QString &value : parser.values(o.Names.front())) {
            if (value.trimmed().isEmpty())
                return QStringLiteral("у параметра «%1» пустое значение").arg(spelling);
            if (o.Refuses) {
                if (const QString why = o.Refuses(value); !why.isEmpty())
                    return QStringLiteral("«%1 %2»: %3").arg(spelling, value, why);
            }
        }
    }
    return {};
}

} // namespace

// One-letter names get a single dash; all others get two.
QString Dashed(const QString &name) { return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name; }

void Print(std::FILE *to, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // Writes the UTF-8 bytes as given; no newline is added.
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), to);
}

void Say(const QString &line)
{
    QString text = line;
    // Each line of a multi-line message gets the prefix too, not only the first.
    text.replace(u'\n', u'\n' + Text(kPrefix));
    Print(stderr, Text(kPrefix) + text + u'\n');
}

int FailedWith(const kv::Failure &f)
{
    Say(kv::Describe(f));
    return Failed;
}

QString Option::spelling(Language language) const
{
    QStringList names;
    for (const QString &n : Names)
        names << Dashed(n);
    QString out = names.join(QStringLiteral(", "));
    if (takesValue())
        out += u' ' + Value.in(language);
    return out;
}

int Command::execute(const QStringList &arguments) const
{
    QCommandLineParser parser;
    // Compacted short options read "-abc" as -a -b -c.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    // Options after a positional argument are still parsed as options, so "chart months -o x.png"
    // works.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    for (const Option &o : Options)
        parser.addOption(QCommandLineOption(o.Names, o.Description.in(Language::Russian), o.Value.in(Language::Russian)));
    parser.addOption(QCommandLineOption(HelpOption().Names, HelpOption().Description.in(Language::Russian)));
    // The parser skips the first argument, the program's name.
    if (!parser.parse(QStringList{Text("karvelon-tool")} + arguments))
        return UsageError(Name, ParseMistake(*this, arguments, parser));
    // Help is checked before `ValueMistake`, so --help prints the help even when other values
    // would be refused.
    if (parser.isSet(HelpOption().Names.front())) {
        Print(stdout, help(Language::Russian));
        return Ok;
    }
    if (const QString mistake = ValueMistake(*this, parser); !mistake.isEmpty())
        return UsageError(Name, mistake);
    // The `Invocation` holds references to this local parser and to the command. It is only valid
    // during this `run` call.
    return run(Invocation(*this, parser));
}

QString Command::help(Language language) const
{
    QString out;
    const QString heading = UsageHeading(language);
    // Only the first synopsis gets the heading; the rest get blanks of the same width.
    // Continuation lines are indented past "karvelon-tool NAME " (14 + name + 1). With "Usage: "
    // and "chart", that is 7 + 15 + 5 = 27.
    for (std::size_t i = 0; i < Synopsis.size(); ++i)
        out += (i == 0 ? heading : QString(heading.size(), u' ')) + QStringLiteral("karvelon-tool ") + Name + u' ' +
               Indented(Synopsis[i].in(language), heading.size() + 15 + Name.size()) + u'\n';
    out += u'\n' + Description.in(language) + u'\n';
    std::vector<std::pair<QString, QString>> rows;
    for (const Option &o : Options)
        rows.emplace_back(o.spelling(language), o.Description.in(language));
    // Help is appended last, after the command's own options.
    rows.emplace_back(HelpOption().spelling(language), HelpOption().Description.in(language));
    out += u'\n' + OptionsHeading(language) + u'\n' + Table(rows);
    return out;
}

// The commands are statics built on first call, so the pointers stay valid for the rest of the
// program. The vector's order is the order shown in the general help.
const std::vector<const Command *> &Commands()
{
    static const ListCommand list;
    static const StatsCommand stats;
    static const DocumentCommand document;
    static const ReportCommand report;
    static const ChartCommand chart;
    static const SyncCommand sync;
    static const HelpCommand help;
    static const std::vector<const Command *> all{&list, &stats, &document, &report, &chart, &sync, &help};
    return all;
}

// Linear search with an exact, case-sensitive match on `Name`; returns null for an unknown name.
const Command *FindCommand(const QString &name)
{
    for (const Command *c : Commands())
        if (c->Name == name)
            return c;
    return nullptr;
}

QString GeneralHelp(Language language)
{
    const bool ru = language == Language::Russian;
    const QString heading = UsageHeading(language);
    const QString indent(heading.size(), u' ');
    QString out = heading + (ru ? Text("karvelon-tool КОМАНДА [ПАРАМЕТРЫ] [АРГУМЕНТЫ]\n")
                                : Text("karvelon-tool COMMAND [OPTIONS] [ARGUMENTS]\n"));
    out += indent + (ru ? Text("karvelon-tool help [КОМАНДА]\n") : Text("karvelon-tool help [COMMAND]\n"));
    out += indent + Text("karvelon-tool --version\n\n");
    out += ru ? Text("Читает акты Карвелона (файлы .cod) из командной строки: замечания акта,\n"
                     "счётчики режима «Диспетчер», документ акта, отчёты меню «Работа» по папке\n"
                     "актов и по архиву дороги в PostgreSQL. Акты только читаются: ни один не\n"
                     "записывается, не переносится и не удаляется; команда пишет только свой\n"
                     "ВЫХОД или архив дороги.\n")
              : Text("Reads Karvelon's inspection acts (.cod files) from the command line: an act's\n"
                     "defects, the dispatcher's counts, the act's document, the reports of the\n"
                     "\"Работа\" menu over an acts folder or over the road's PostgreSQL archive.\n"
                     "Acts are only read: none is ever written, moved or deleted; a command writes\n"
                     "its output file (OUT) or the road's archive and nothing else.\n");
    out += u'\n' + (ru ? Text("Команды:") : Text("Commands:")) + u'\n';
    std::vector<std::pair<QString, QString>> rows;
    for (const Command *c : Commands())
        rows.emplace_back(c->Name, c->Summary.in(language));
    out += Table(rows);
    out += ru ? Text("\nСправка о команде: karvelon-tool help КОМАНДА или karvelon-tool КОМАНДА --help.\n"
                     "\n"
                     "Значение параметра пишется через пробел или через «=»: --acts ПАПКА или\n"
                     "--acts=ПАПКА, -o ВЫХОД или --output=ВЫХОД. Параметры можно давать в любом\n"
                     "порядке, до и после файлов; после «--» параметров больше нет.\n"
                     "\n"
                     "Коды выхода (одни для всех команд, по папке актов и по архиву):\n"
                     "  0   успешно;\n"
                     "  1   акт не прочитан или повреждён (остальные учтены), или акт не прошёл\n"
                     "      проверку перед документом;\n"
                     "  2   неверные аргументы (сообщение называет неверный аргумент);\n"
                     "  3   не сделано: ВЫХОД не записан, папка актов не читается или\n"
                     "      архив недоступен;\n"
                     "  4   отчёту нечего перечислить, файл не записан.\n")
              : Text("\nA command's help: karvelon-tool help COMMAND or karvelon-tool COMMAND --help.\n"
                     "\n"
                     "An option's value follows a blank or \"=\": --acts DIR or --acts=DIR, -o OUT\n"
                     "or --output=OUT. Options come in any order, before or after the files; after\n"
                     "\"--\" no option is read.\n"
                     "\n"
                     "Exit status (the same for every command, over a folder or the archive):\n"
                     "  0   success;\n"
                     "  1   an act could not be read or is damaged (the others were taken), or an\n"
                     "      act failed its check before its document;\n"
                     "  2   bad arguments (the message names the argument at fault);\n"
                     "  3   not done: OUT was not written, the acts folder cannot be read or the\n"
                     "      archive cannot be reached;\n"
                     "  4   a report has nothing to list; no file was written.\n");
    const std::vector<std::pair<QString, QString>> options{
        {HelpOption().spelling(language), ru ? Text("эта справка; после команды - справка о команде.")
                                             : Text("this help; after a command, the command's help.")},
        {Text("--version"), ru ? Text("версия программы.") : Text("the program's version.")}};
    out += u'\n' + OptionsHeading(language) + u'\n' + Table(options);
    return out;
}

// Before a command is named, the pointer goes to the tool's --help; afterwards it goes to "help
// COMMAND".
int UsageError(const QString &command, const QString &what)
{
    const QString help = command.isEmpty() ? Text("karvelon-tool --help") : Text("karvelon-tool help ") + command;
    Say(what + QStringLiteral(" (справка: ") + help + u')');
    return Usage;
}

QDate Invocation::today() const
{
    // Without --today the deadlines are counted against the system clock's day.
    if (!parser_.isSet(QStringLiteral("today")))
        return kv::SystemClock().today();
    // Checked when the command line was read.
    return kv::DateFromDay(*kv::ParseDate(parser_.value(QStringLiteral("today"))));
}

Option ActsOption(const Words &description)
{
    return Option{{QStringLiteral("acts")}, {"ПАПКА", "DIR"}, description, {Completion::Folders, {}}, false};
}

Option ArchiveOption(const Words &description)
{
    // With no `Refuses` check, any non-blank address is accepted at parse time.
    return Option{{QStringLiteral("db")}, {"АДРЕС", "ADDRESS"}, description, {}, false};
}

Option DivisionsOption()
{
    // Repeatable, so --division may be given many times. Commands read all the values with
    // `values`.
    return Option{{QStringLiteral("division")},
                  {"ИМЯ", "NAME"},
                  {"с --db: подразделение; можно указать несколько.", "with --db: a division; may be given several times."},
                  {},
                  true};
}

Option TodayOption()
{
    return Option{{QStringLiteral("today")},
                  {"ДД.ММ.ГГГГ", "DD.MM.YYYY"},
                  {"день, на который считаются сроки (по умолчанию сегодня).",
                   "the day the deadlines are counted for (default: today)."},
                  {Completion::Date, {}},
                  false,
                  [](const QString &value) {
                      // A capture-less lambda, so it converts to the plain function pointer that
                      // `Refuses` holds.
                      return kv::ParseDate(value) ? QString() : QStringLiteral("это не дата ДД.ММ.ГГГГ");
                  }};
}

Option OutputOption(const Words &description, const QStringList &suffixes)
{
    // Bash completion for the output offers files with the given suffixes.
    return Option{{QStringLiteral("o"), QStringLiteral("output")}, {"ВЫХОД", "OUT"}, description,
                  {Completion::Files, suffixes}, false};
}

} // namespace tool
