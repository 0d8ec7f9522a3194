// What went wrong, as data: the operation, the file and the cause. Only
// Describe turns it into the sentence the user reads, so every message of the
// program is worded in one place and never wrapped twice.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace kv {

enum class Operation : std::uint8_t {
    ReadAct,       // opening or reading an act file
    DecodeAct,     // act bytes without a file (the fuzzers, the tests)
    WriteAct,
    ReadSettings,
    WriteSettings,
    NameAct,       // building an act's file name from the header
    FindDocuments, // locating the user's documents folder
    CreateFolder,
    ArchiveCopy,   // copying a worked-out act or its document into "Отработанные" across disks
    ArchiveRemove, // removing the original once the copy is whole
    ArchiveAct,    // moving a worked-out act with its document into "Отработанные"; File: the act,
                   // Detail: which file and why, in Russian (the system's text after a colon)
    AppendAct,     // adding the act's defects to an existing act of the same name
    TypeField,     // a text typed into a field that cannot hold it (Detail: the field and why)
    WriteDocument, // saving a built document (the act's .doc)
    ShowDocument,  // opening a document in the word processor
    PrintDocument, // sending a document to the default printer
    ConvertDocument, // turning a document into PDF through the word processor
    ScanFolder,    // listing a folder of acts for an analysis
    ActDate,       // an analysed act whose inspection date is no date; Detail: that text
    KeepActCopy,      // keeping a damaged act's bytes before it is written over
    KeepSettingsCopy, // the same for Nastr.ini
    WriteRecovery,    // keeping the unsaved act in the user's state folder, for after a crash
    ReadRecovery,     // reading that kept act back at the next start; File: the recovery file
    RestoreAct,    // bringing an archived act with its document back into the acts folder (an undone
                   // entry); File: the act in "Отработанные", Detail: which file and why
    ConnectArchive, // reaching the road's archive database; File: its address (never a password)
    WriteArchive,   // loading acts into the archive database; File: the act or the acts folder
    ReadArchive,    // reading a report's records from the archive database; File: its address
    LockAct,          // marking an act as open here (its lock file beside it)
    SavePicture,      // writing a chart as a picture file (PNG, SVG, PDF)
};

enum class Cause : std::uint8_t {
    Other,        // only the system's text in Detail says more
    NotFound,
    IsFolder,
    NotRegular,   // a device, a pipe, a socket, a link to nothing
    TooLarge,     // larger than MaxFileSize: more than any file the program writes or reads
    NoPermission,
    DiskFull,
    ReadOnly,
    NameTooLong,
    NoFolder,
    Damaged,      // Detail: where, in Russian
    BadName,      // Detail: the field and what it holds, in Russian
    NoWordProcessor, // LibreOffice Writer (or a desktop application for the type) is not installed
    NoPrinter,    // no default printer; Detail: what the print system said
    NotStarted,   // a program could not be started; Detail: the program
    NotQueued,    // the print job never reached the queue; Detail: the printer
    NoOutput,     // the word processor ran but wrote no file
    TimedOut,     // a program did not finish in time; Detail: the program
    FileTooBig,   // EFBIG: past the file-size limit of the disk or of the process
    Exists,       // a write that must not replace found the file there
    OutsideFolder, // the file, its links resolved, lies outside the acts folder; Detail: where, in Russian
    ExtraData,    // more bytes than the file's counts declare; Detail: how many, in Russian
    IsLink,       // a symbolic link where a file is to be written; Detail: where it leads, in Russian
    LinkLoop,     // ELOOP: links that lead round in a circle
    InsideActsFolder, // the tool's output would land in the acts folder; Detail: where, in Russian
    SameFile,     // source and destination of a move are one file; Detail: where, in Russian
    IsFile,       // a file (or a device) where a folder is wanted
    Cancelled,    // the user stopped a program run (the word processor, the print system)
    NoWordProcessorWindow, // only a LibreOffice without windows is installed: it converts and prints, never shows
    WrongPassword,    // the database refused the password
    NoPassword,       // the database wants a password and none was found (service file, PGPASSFILE)
    PasswordInAddress, // the database address holds a password, which would show in the process list
    NewerSchema,      // the archive was made by a newer program; Detail: the versions, in Russian
    NoArchive,        // the database holds no archive of acts yet
    NotActsFolder,    // the folder holds no act (*.cod), not even in "Отработанные"
    NoDivision,       // the archive holds no act of the division; Detail: its name
    Held,         // another program holds the act open; Detail: who and since when («Иванов@PC-3 с 09:41»)
    OlderSchema,  // the archive was made by an older program and no sync has brought it up yet; Detail: the versions
    SyncRunning,  // another program is loading the same division into the archive; Detail: where and since when
};

struct Failure {
    Operation What = Operation::ReadAct;
    QString File;     // the file or folder concerned; empty when there is none
    Cause Why = Cause::Other;
    QString Detail;   // a Russian clause for Damaged and BadName, else the system's own text
    bool operator==(const Failure &) const = default;
};

// Nothing, or the failure that stopped an operation.
using Problem = std::optional<Failure>;

// The cause behind a C library error number.
Cause CauseOfErrno(int code);

// The user's Russian sentence for the failure; the system's own text, if any,
// comes last in brackets.
QString Describe(const Failure &f);
inline QString Describe(const Problem &p) { return p ? Describe(*p) : QString(); }

// Notices that are no failure, worded here with the failures.
// A file that was read incompletely (damaged, longer than its counts, texts
// cut) had its bytes kept under `copy` before the first write over it.
// `what` is WriteAct or WriteSettings.
QString DescribeKeptCopy(Operation what, const QString &original, const QString &copy);
// An act read from outside the acts folder: it is saved into the folder under
// the name its header gives, never back to where it was read.
QString DescribeOpenedOutside(const QString &file, const QString &actsFolder);
// What the status bar says while the word processor or the print system runs
// for `what` (ShowDocument, PrintDocument, ConvertDocument).
QString DescribeWaiting(Operation what);
// An act moved into "Отработанные": "АКТ " + its file name without ".cod" + "  отработан.".
QString DescribeArchived(const QString &actFile);
// Files of the same names that were in "Отработанные" and are kept there under these names.
QString DescribeKeptInArchive(const QStringList &kept);
// The unsaved act kept after a crash could not be read whole (`why`, a
// ReadRecovery failure); its file is kept under `copy` for whoever can read it.
QString DescribeRecoveryKeptAside(const Failure &why, const QString &copy);

// The outcome of an operation that gives nothing back but success.
struct [[nodiscard]] Result {
    Problem Fault;
    Result() = default;
    Result(Failure f) : Fault(std::move(f)) {}
    bool ok() const { return !Fault; }
    explicit operator bool() const { return ok(); }
    QString message() const { return Describe(Fault); }
};

} // namespace kv
