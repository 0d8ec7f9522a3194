// karvelon-tool: looks into act files from the command line. It only reads
// acts: none is ever written, moved or deleted (a command writes its own
// OUT, or the road's archive). The commands are in commands.h, one class each.
#include "command.h"

#include "model/version.h"
#include "word/office.h"

#include <QCommandLineParser>
#include <QApplication>
#include <QCoreApplication>

#include <csignal>
#include <cstring>
#include <memory>

using namespace tool;

int main(int argc, char **argv)
{
    // Past a file-size limit (ulimit -f) the system would kill the tool with
    // SIGXFSZ in the middle of writing OUT, without a word. Ignored, the write
    // fails with EFBIG instead, and the tool says so (exit status 3).
    std::signal(SIGXFSZ, SIG_IGN);
    // A chart, and the analysis report's pictures, are drawn on Qt Charts'
    // graphics scene, which needs an application of Qt Widgets; the tool
    // shows no window, so it draws offscreen wherever it runs.
    bool draws = false;
    for (int i = 1; i < argc && !draws; ++i)
        draws = std::strcmp(argv[i], "chart") == 0 || std::strcmp(argv[i], "report") == 0;
    std::unique_ptr<QCoreApplication> application;
    if (draws) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication &app = *application;
    // Ctrl+C must not leave a LibreOffice of a PDF conversion behind.
    kv::word::EndProgramRunsOnSignals();

    // The tool's own options come before the command; everything from the
    // command on is the command's to read.
    QCommandLineParser parser;
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version(QStringLiteral("version"), QString());
    parser.addOption(help);
    parser.addOption(version);
    if (!parser.parse(app.arguments())) {
        const QStringList unknown = parser.unknownOptionNames();
        return UsageError({}, unknown.isEmpty()
                                  ? QStringLiteral("неверные аргументы: %1").arg(app.arguments().mid(1).join(u' '))
                                  : QStringLiteral("неизвестный параметр «%1»").arg(Dashed(unknown.front())));
    }
    const QStringList rest = parser.positionalArguments();
    if (parser.isSet(help)) {
        // "--help COMMAND" as "help COMMAND".
        return FindCommand(QStringLiteral("help"))->execute(rest);
    }
    if (parser.isSet(version)) {
        if (!rest.isEmpty())
            return UsageError({}, QStringLiteral("лишний аргумент «%1»: --version указывается один").arg(rest.front()));
        Print(stdout, QStringLiteral("karvelon-tool ") + kv::ProgramVersion() + u'\n');
        return Ok;
    }
    if (rest.isEmpty())
        return UsageError({}, QStringLiteral("не указана команда"));
    if (const Command *command = FindCommand(rest.front()))
        return command->execute(rest.mid(1));
    return UsageError({}, QStringLiteral("неизвестная команда «%1»").arg(rest.front()));
}
