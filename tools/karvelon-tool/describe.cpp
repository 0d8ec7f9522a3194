// karvelon-tool-describe: the tool's manual pages and its bash completion
// table, made from the commands' own classes at build time, so that neither
// can fall behind the tool. Built, never installed.
//
//   karvelon-tool-describe manual ru|en   the manual page, in roff
//   karvelon-tool-describe completion     the table the completion script reads
#include "command.h"

#include "model/version.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

using namespace tool;

namespace {

// Text as roff shows it, kept as it is laid out.
QString Roff(QString text)
{
    text.replace(u'\\', QStringLiteral("\\e"));
    text.replace(u'-', QStringLiteral("\\-"));
    static const QRegularExpression control(QStringLiteral("^([.'])"), QRegularExpression::MultilineOption);
    text.replace(control, QStringLiteral("\\&\\1"));
    return text.trimmed();
}

QString Preformatted(const QString &text) { return QStringLiteral(".nf\n") + Roff(text) + QStringLiteral("\n.fi\n"); }

QString Manual(Language language)
{
    const bool ru = language == Language::Russian;
    QString page = ru ? QStringLiteral(".TH KARVELON-TOOL 1 \"\" \"Карвелон %1\" \"Команды пользователя\"\n"
                                       ".SH ИМЯ\n"
                                       "karvelon-tool \\- чтение актов Карвелона из командной строки\n"
                                       ".SH ОПИСАНИЕ\n")
                      : QStringLiteral(".TH KARVELON-TOOL 1 \"\" \"Karvelon %1\" \"User Commands\"\n"
                                       ".SH NAME\n"
                                       "karvelon-tool \\- read Karvelon inspection acts from the command line\n"
                                       ".SH DESCRIPTION\n");
    page = page.arg(kv::ProgramVersion());
    page += Preformatted(GeneralHelp(language));
    page += ru ? QStringLiteral(".SH КОМАНДЫ\n") : QStringLiteral(".SH COMMANDS\n");
    for (const Command *c : Commands())
        page += QStringLiteral(".SS ") + c->Name + u'\n' + Preformatted(c->help(language));
    page += ru ? QStringLiteral(".SH СМ. ТАКЖЕ\n") : QStringLiteral(".SH SEE ALSO\n");
    page += QStringLiteral(".BR karvelon (1)\n");
    return page;
}

QStringList CommandNames()
{
    QStringList names;
    for (const Command *c : Commands())
        names << c->Name;
    return names;
}

// What bash offers: a kind, then its items ("files doc docx pdf").
QString Offer(const Completion &c)
{
    switch (c.What) {
    case Completion::None: return QStringLiteral("text");
    case Completion::Files: return (QStringList{QStringLiteral("files")} + c.Items).join(u' ');
    case Completion::Folders: return QStringLiteral("folders");
    case Completion::Date: return QStringLiteral("date");
    case Completion::Choices: return (QStringList{QStringLiteral("choices")} + c.Items).join(u' ');
    case Completion::Commands: return (QStringList{QStringLiteral("choices")} + CommandNames()).join(u' ');
    }
    return {};
}

// A bash function answering "commands", "options:CMD", "value:CMD:OPTION" and
// "arguments:CMD"; nothing for a switch or what takes no argument.
QString CompletionTable()
{
    const auto entry = [](const QString &key, const QString &answer) {
        return QStringLiteral("        '%1') echo '%2' ;;\n").arg(key, answer);
    };
    QString table = QStringLiteral("_karvelon_tool_table()\n{\n    case $1 in\n");
    table += entry(QStringLiteral("commands"), CommandNames().join(u' '));
    for (const Command *c : Commands()) {
        QStringList options;
        for (const Option &o : c->Options)
            for (const QString &name : o.Names) {
                options << Dashed(name);
                if (o.takesValue())
                    table += entry(QStringLiteral("value:%1:%2").arg(c->Name, Dashed(name)), Offer(o.Completes));
            }
        table += entry(QStringLiteral("options:") + c->Name,
                       (options << QStringLiteral("-h") << QStringLiteral("--help")).join(u' '));
        if (c->Arguments.What != Completion::None)
            table += entry(QStringLiteral("arguments:") + c->Name, Offer(c->Arguments));
    }
    table += QStringLiteral("    esac\n}\n");
    return table;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args == QStringList{QStringLiteral("manual"), QStringLiteral("ru")})
        Print(stdout, Manual(Language::Russian));
    else if (args == QStringList{QStringLiteral("manual"), QStringLiteral("en")})
        Print(stdout, Manual(Language::English));
    else if (args == QStringList{QStringLiteral("completion")})
        Print(stdout, CompletionTable());
    else {
        Print(stderr, QStringLiteral("usage: karvelon-tool-describe manual ru|en | completion\n"));
        return Usage;
    }
    return Ok;
}
