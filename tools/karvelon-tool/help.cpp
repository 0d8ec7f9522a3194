/*
 * Makes the help command: the constructor fills the texts the help pages show, and run prints, in
 * Russian, the tool's general help or one command's help, found by name through FindCommand.
 */
#include "commands.h"

namespace tool {

HelpCommand::HelpCommand()
{
    Name = QStringLiteral("help");
    Summary = {"справка о программе или о команде.", "the tool's help or a command's."};
    Synopsis = {{"[КОМАНДА]", "[COMMAND]"}};
    Description = {"Без команды - справка о программе: команды, запись параметров, коды выхода.\n"
                   "С командой - только справка о ней, как и karvelon-tool КОМАНДА --help.",
                   "Without a command: the tool's help (its commands, how options are written,\n"
                   "the exit statuses). With one: that command's help alone, as\n"
                   "karvelon-tool COMMAND --help gives it."};
    // The argument completes to command names, so bash offers them after "help".
    Arguments = {Completion::Commands, {}};
}

int HelpCommand::run(const Invocation &call) const
{
    const QStringList arguments = call.arguments();
    // Two or more names are refused before any lookup, so "help list stats" prints nothing on
    // stdout.
    if (arguments.size() > 1)
        return call.usageError(QStringLiteral("лишний аргумент «%1»: справка о командах даётся по одной").arg(arguments[1]));
    if (arguments.isEmpty()) {
        Print(stdout, GeneralHelp(Language::Russian));
        return Ok;
    }
    const Command *command = FindCommand(arguments.front());
    // An unknown name is a usage error too, not an empty page.
    if (!command)
        return UsageError({}, QStringLiteral("неизвестная команда «%1»").arg(arguments.front()));
    Print(stdout, command->help(Language::Russian));
    return Ok;
}

} // namespace tool
