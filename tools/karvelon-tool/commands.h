// The commands of karvelon-tool, one class each: the constructor says what
// the command takes and what its help says, run does it.
#pragma once

#include "command.h"

namespace tool {

// "list FILE.cod": the act's rows, tab-separated.
class ListCommand final : public Command {
public:
    ListCommand();

protected:
    int run(const Invocation &call) const override;
};

// "stats FILE.cod..." or "stats --acts DIR": the counts of the dispatcher panel.
class StatsCommand final : public Command {
public:
    StatsCommand();

protected:
    int run(const Invocation &call) const override;
};

// "document FILE.cod -o OUT": the act's document as "В Word" builds it.
class DocumentCommand final : public Command {
public:
    DocumentCommand();

protected:
    int run(const Invocation &call) const override;
};

// "report KIND --acts DIR|--db ADDRESS -o OUT": a report of the menu "Работа".
class ReportCommand final : public Command {
public:
    ReportCommand();

protected:
    int run(const Invocation &call) const override;
};

// "chart KIND --acts DIR|--db ADDRESS -o OUT": a chart as a picture.
class ChartCommand final : public Command {
public:
    ChartCommand();

protected:
    int run(const Invocation &call) const override;
};

// "sync --acts DIR --division NAME --db ADDRESS": a division's folder into the road's archive.
class SyncCommand final : public Command {
public:
    SyncCommand();

protected:
    int run(const Invocation &call) const override;
};

// "help [COMMAND]": the tool's help or a command's.
class HelpCommand final : public Command {
public:
    HelpCommand();

protected:
    int run(const Invocation &call) const override;
};

} // namespace tool
