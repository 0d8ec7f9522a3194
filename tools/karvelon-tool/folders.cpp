/*
 * Reads acts folders and checks where a report or a chart is made from. ScanFolder runs the scan
 * of the folder or its tree, stops on a folder that cannot be listed at all, and otherwise passes
 * every failure to TellFailures, whose answer becomes the scan's Lost flag. SourceMistake only
 * checks the call's options and reads nothing.
 */
#include "folders.h"

#include "command.h"

namespace tool {

bool TellFailures(const std::vector<kv::Failure> &failures)
{
    bool lost = false;
    for (const kv::Failure &f : failures) {
        Say(kv::Describe(f));
        // Only ActDate failures leave this false: failures ActDate then ScanFolder give true.
        lost = lost || f.What != kv::Operation::ActDate;
    }
    return lost;
}

std::optional<FolderScan> ScanFolder(const QString &folder, bool wholeTree)
{
    FolderScan out;
    out.Scan = wholeTree ? kv::ScanActsTree(folder) : kv::ScanActsFolder(folder);
    // The scan's first word is on the folder itself when it cannot be listed.
    const std::vector<kv::Failure> &failures = out.Scan.Failures;
    // All three tests must hold; a failure on a subfolder, or on the root while acts were still
    // found, is told line by line instead.
    if (!failures.empty() && failures.front().What == kv::Operation::ScanFolder && failures.front().File == folder &&
        out.Scan.Acts.empty()) {
        kv::Failure root = failures.front();
        // Said of the folder asked for, "not found" is that no such folder exists.
        if (root.Why == kv::Cause::NotFound)
            root.Why = kv::Cause::NoFolder;
        Say(kv::Describe(root));
        return std::nullopt;
    }
    out.Lost = TellFailures(failures);
    return out;
}

QString SourceMistake(const Invocation &call, const QString &made)
{
    const bool folder = call.isSet(QStringLiteral("acts"));
    const bool archive = call.isSet(QStringLiteral("db"));
    if (folder && archive)
        return QStringLiteral("--acts и --db вместе не указываются: %1 делается по одному из них").arg(made);
    if (!folder && !archive)
        return QStringLiteral("не указано, откуда %1: --acts ПАПКА или --db АДРЕС").arg(made);
    if (const QStringList divisions = call.values(QStringLiteral("division")); folder && !divisions.isEmpty())
        return QStringLiteral("«--division %1» указывается только с --db").arg(divisions.front());
    if (!call.isSet(QStringLiteral("output")))
        return QStringLiteral("не указан ВЫХОД (-o ВЫХОД)");
    return {};
}

} // namespace tool
