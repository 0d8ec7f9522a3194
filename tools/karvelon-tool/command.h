// karvelon-tool's commands: each is a class that holds its options, its help
// and its run. The command line is read by QCommandLineParser ("--acts DIR"
// and "--acts=DIR" alike, options anywhere among the arguments); every
// mistake is told on one line that names the argument at fault. The help,
// the manual pages and the bash completion are all made from these classes.
#pragma once

#include <QCommandLineParser>
#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <vector>

namespace kv {
struct Failure;
}

namespace tool {

// The one table of exit statuses, whatever the command and the source of its acts.
enum Exit { Ok = 0, Damaged = 1, Usage = 2, Failed = 3, Nothing = 4 };

// The prefix of every line the tool writes on stderr.
inline constexpr char kPrefix[] = "karvelon-tool: ";

void Print(std::FILE *to, const QString &text);
// An option's name as it is typed: "-o", "--output".
QString Dashed(const QString &name);
// A message on stderr, each of its lines after the prefix.
void Say(const QString &line);
// A failure: worded by Describe; exit status Failed.
int FailedWith(const kv::Failure &f);

// The tool speaks Russian; the English texts are read only by the English
// manual page, which stands in man1 beside the program's own.
enum class Language { Russian, English };

struct Words {
    QString Ru;
    QString En;
    Words() = default;
    Words(const char *ru, const char *en) : Ru(QString::fromUtf8(ru)), En(QString::fromUtf8(en)) {}
    Words(QString ru, QString en) : Ru(std::move(ru)), En(std::move(en)) {}
    const QString &in(Language language) const { return language == Language::Russian ? Ru : En; }
    bool isEmpty() const { return Ru.isEmpty(); }
};

// What bash offers for an option's value or a command's arguments.
struct Completion {
    enum Kind { None, Files, Folders, Date, Choices, Commands };
    Kind What = None;
    QStringList Items; // Files: the suffixes; Choices: the words
};

struct Option {
    QStringList Names;   // "o", "output": -o and --output
    Words Value;         // what the value is called in the help; empty: a switch
    Words Description;
    Completion Completes;
    bool Repeatable = false; // given once at most, unless repeatable
    // Why a value is refused, or an empty text; none: any value but an empty one.
    QString (*Refuses)(const QString &value) = nullptr;

    bool takesValue() const { return !Value.isEmpty(); }
    // "-o, --output ФАЙЛ"
    QString spelling(Language language) const;
};

class Invocation;

class Command {
public:
    virtual ~Command() = default;

    QString Name;
    Words Summary;                // one line for the list of commands
    std::vector<Words> Synopsis;  // the forms of the command, after "karvelon-tool NAME "
    Words Description;            // paragraphs, lines already broken
    std::vector<Option> Options;  // -h, --help is every command's and not listed here
    Completion Arguments;         // what the arguments that are no options are

    // Runs the command on the arguments that follow its name.
    int execute(const QStringList &arguments) const;
    // The command's help: its synopsis, description and options.
    QString help(Language language) const;

protected:
    virtual int run(const Invocation &call) const = 0;
};

// The commands in the order the help lists them.
const std::vector<const Command *> &Commands();
const Command *FindCommand(const QString &name);

// The tool's own help: the commands, how options are written, the exit statuses.
QString GeneralHelp(Language language);
// A mistake on the command line: one line naming the argument and where the
// help is; exit status Usage. `command` is empty before a command was named.
int UsageError(const QString &command, const QString &what);

// A parsed command line, as a command's run sees it.
class Invocation {
public:
    Invocation(const Command &command, const QCommandLineParser &parser) : command_(command), parser_(parser) {}

    bool isSet(const QString &name) const { return parser_.isSet(name); }
    QString value(const QString &name) const { return parser_.value(name); }
    QStringList values(const QString &name) const { return parser_.values(name); }
    // The arguments that are no options, in order.
    QStringList arguments() const { return parser_.positionalArguments(); }
    // --today's day (checked when the line was read), the system date without it.
    QDate today() const;
    // A mistake in this command's arguments.
    int usageError(const QString &what) const { return UsageError(command_.Name, what); }

private:
    const Command &command_;
    const QCommandLineParser &parser_;
};

// The options several commands share, spelt alike everywhere.
Option ActsOption(const Words &description);
// The road's archive to read or fill, and the divisions read from it.
Option ArchiveOption(const Words &description);
Option DivisionsOption();
Option TodayOption();
Option OutputOption(const Words &description, const QStringList &suffixes);

} // namespace tool
