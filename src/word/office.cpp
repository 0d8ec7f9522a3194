#include "word/office.h"

#include "model/storage.h"
#include "word/docx.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace kv::word {

namespace {

// LibreOffice starting with a fresh profile takes seconds; a long document
// more. A program that takes longer than this is taken to hang.
constexpr int kOfficeTimeoutMs = 180'000;
constexpr int kQueryTimeoutMs = 20'000;
// How long a stopped program's processes get to go after SIGTERM, then after SIGKILL.
constexpr int kEndGraceMs = 3000;
constexpr int kEndPollMs = 50;

struct Ran {
    bool Started = false;
    bool Finished = false;
    bool Cancelled = false;
    int Exit = -1;
    QString Out;
    QString Err;
};

// The process groups of the runs in progress, for the signal handlers.
constexpr int kMaxGroups = 8;
std::atomic<pid_t> g_groups[kMaxGroups];

void Remember(pid_t group)
{
    for (std::atomic<pid_t> &slot : g_groups) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, group))
            return;
    }
}

void Forget(pid_t group)
{
    for (std::atomic<pid_t> &slot : g_groups) {
        pid_t expected = group;
        if (slot.compare_exchange_strong(expected, 0))
            return;
    }
}

extern "C" void EndGroupsAndDie(int sig)
{
    for (std::atomic<pid_t> &slot : g_groups)
        if (const pid_t group = slot.load(); group > 0)
            ::kill(-group, SIGKILL);
    // The handler was reset on entry: the signal now does what it would have.
    ::raise(sig);
}

// Whether a process of the group still runs. Zombies do not count: an
// orphan's zombie stays until its reaper collects it, which in a container
// may be never.
bool GroupAlive(pid_t group)
{
    if (::kill(-group, 0) != 0)
        return false;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return true;
    bool alive = false;
    while (const dirent *entry = ::readdir(proc)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        char path[300];
        std::snprintf(path, sizeof path, "/proc/%s/stat", entry->d_name);
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char buf[512];
        const ssize_t n = ::read(fd, buf, sizeof buf - 1);
        ::close(fd);
        if (n <= 0)
            continue;
        buf[n] = '\0';
        // "pid (name) state ppid pgrp ...": the name may hold anything, so
        // the fields are read after its last bracket.
        const char *end = std::strrchr(buf, ')');
        char state = 0;
        long ppid = 0;
        long pgrp = 0;
        if (!end || std::sscanf(end + 1, " %c %ld %ld", &state, &ppid, &pgrp) != 3)
            continue;
        if (pgrp == group && state != 'Z' && state != 'X') {
            alive = true;
            break;
        }
    }
    ::closedir(proc);
    return alive;
}

// Ends every process of the group: politely first, then for sure.
void EndGroup(pid_t group, Waiter &waiter)
{
    for (const int sig : {SIGTERM, SIGKILL}) {
        if (!GroupAlive(group))
            return;
        ::kill(-group, sig);
        for (int waited = 0; waited < kEndGraceMs && GroupAlive(group); waited += kEndPollMs)
            waiter.Pause(kEndPollMs);
    }
}

// Answers are read in the C locale's words, whatever the user's language.
// The character set is UTF-8 all the same: in the C locale LibreOffice hangs
// on a profile folder whose path holds Cyrillic letters.
QProcessEnvironment ProgramEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.remove(QStringLiteral("LANGUAGE"));
    return env;
}

// Runs a program to its end, arguments as a list (never through a shell), in
// a session of its own; whatever of it is left when the wait ends goes.
Ran RunProgram(const QString &program, const QStringList &args, int timeoutMs, Waiter &waiter)
{
    QProcess p;
    p.setProcessEnvironment(ProgramEnvironment());
    p.setStandardInputFile(QProcess::nullDevice());
    p.setChildProcessModifier([] { ::setsid(); });
    p.start(program, args);
    Ran r;
    r.Started = p.waitForStarted(timeoutMs);
    if (!r.Started)
        return r;
    const auto group = static_cast<pid_t>(p.processId());
    Remember(group);
    const WaitEnd end = waiter.WaitForFinished(p, timeoutMs);
    r.Finished = end == WaitEnd::Finished;
    r.Cancelled = end == WaitEnd::Cancelled;
    EndGroup(group, waiter);
    Forget(group);
    if (p.state() != QProcess::NotRunning)
        p.waitForFinished(kEndGraceMs);
    r.Exit = r.Finished && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.Out = QString::fromUtf8(p.readAllStandardOutput());
    r.Err = QString::fromUtf8(p.readAllStandardError()).trimmed();
    return r;
}

// Temporary folders under plain ASCII names (the default template would use
// the application's name, Cyrillic), named as RemoveOldCopies looks for them.
QString TemporaryTemplate() { return QDir::tempPath() + QStringLiteral("/karvelon-XXXXXX"); }

// A LibreOffice without windows (Debian's -nogui packages) has no VCL plug-in
// beside soffice.bin: it converts and prints, but a document "shown" by it
// appears nowhere and stays locked while it runs. A starter we cannot see
// through is taken to have windows.
bool HasWindows(const QString &soffice)
{
    const QString real = QFileInfo(soffice).canonicalFilePath();
    if (real.isEmpty())
        return true;
    const QDir program = QFileInfo(real).dir();
    if (!program.exists(QStringLiteral("soffice.bin")))
        return true;
    return !program.entryList({QStringLiteral("libvclplug_*")}, QDir::Files).isEmpty();
}

Failure Fail(Operation what, const QString &file, Cause why, const QString &detail = {})
{
    return Failure{what, file, why, detail};
}

// A private profile for every headless run: runs side by side do not
// disturb each other nor a LibreOffice the user has open.
QString ProfileArgument(const QTemporaryDir &dir)
{
    return QStringLiteral("-env:UserInstallation=")
        + QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString(QUrl::FullyEncoded);
}

const QString kCopyName = QStringLiteral("Документ.docx");

// The document written to a file of its own in a new folder of the
// temporary folder, under a name with the extension of its content. A
// failure is told as `what` without the copy's name, which is ours, not the user's.
Result SaveCopy(const Document &document, const QString &path, Operation what)
{
    Result saved = SaveDocx(document, path);
    if (saved.Fault) {
        saved.Fault->What = what;
        saved.Fault->File.clear();
    }
    return saved;
}

// The copies shown untitled stay behind, since the viewer reads them after
// we return; one an hour old was read long ago. Only our own folders that
// hold nothing but the copy go.
void RemoveOldCopies(const QDateTime &now)
{
    const QDir temp(QDir::tempPath());
    const QDateTime before = now.toUTC().addSecs(-3600);
    const QFileInfoList folders =
        temp.entryInfoList({QStringLiteral("karvelon-??????")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                           QDir::NoSort);
    for (const QFileInfo &folder : folders) {
        if (folder.ownerId() != ::getuid())
            continue;
        const QDir dir(folder.filePath());
        if (dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System) !=
            QStringList{kCopyName})
            continue;
        const QFileInfo copy(dir.filePath(kCopyName));
        if (!copy.isFile() || copy.isSymLink() || copy.lastModified().toUTC() > before)
            continue;
        if (QFile::remove(copy.filePath()))
            temp.rmdir(folder.fileName());
    }
}

} // namespace

Office::Office() : m_ownPath(true) {}

Office::Office(QStringList searchPath) : m_path(std::move(searchPath)) {}

QString Office::Find(const QString &program) const
{
    return m_ownPath ? QStandardPaths::findExecutable(program) : QStandardPaths::findExecutable(program, m_path);
}

Waiter &Office::Wait() const
{
    static BlockingWaiter blocking;
    return m_waiter ? *m_waiter : blocking;
}

QString Office::WordProcessor() const
{
    for (const QString &name : {QStringLiteral("soffice"), QStringLiteral("libreoffice")}) {
        const QString path = Find(name);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

Result Office::Show(const QString &file) const
{
    QString program = WordProcessor();
    const bool windowless = !program.isEmpty() && !HasWindows(program);
    if (windowless)
        program.clear();
    if (program.isEmpty()) {
        // The desktop's own choice for the type, if it has one; not a
        // LibreOffice when ours has no windows, for it would be that one.
        const QString mime = Find(QStringLiteral("xdg-mime"));
        const QString open = Find(QStringLiteral("xdg-open"));
        if (!mime.isEmpty() && !open.isEmpty()) {
            WaitScope job(Wait(), Operation::ShowDocument);
            const Ran type = RunProgram(mime, {QStringLiteral("query"), QStringLiteral("filetype"), file},
                                        kQueryTimeoutMs, Wait());
            if (type.Cancelled)
                return Fail(Operation::ShowDocument, file, Cause::Cancelled);
            const QString mimeType = type.Out.trimmed();
            const Ran app = mimeType.isEmpty() ? Ran{}
                                               : RunProgram(mime, {QStringLiteral("query"), QStringLiteral("default"),
                                                                   mimeType},
                                                            kQueryTimeoutMs, Wait());
            if (app.Cancelled)
                return Fail(Operation::ShowDocument, file, Cause::Cancelled);
            const QString desktop = app.Out.trimmed();
            if (!desktop.isEmpty() && !(windowless && desktop.startsWith(QStringLiteral("libreoffice"))))
                program = open;
        }
    }
    if (program.isEmpty())
        return Fail(Operation::ShowDocument, file, windowless ? Cause::NoWordProcessorWindow : Cause::NoWordProcessor);
    // Shown means the viewer started; it then belongs to the user, in the
    // user's own language.
    if (!QProcess::startDetached(program, {file}))
        return Fail(Operation::ShowDocument, file, Cause::NotStarted, program);
    return {};
}

Result Office::ShowUntitled(const Document &document) const
{
    const QString program = WordProcessor();
    if (program.isEmpty())
        return Fail(Operation::ShowDocument, {}, Cause::NoWordProcessor);
    if (!HasWindows(program))
        return Fail(Operation::ShowDocument, {}, Cause::NoWordProcessorWindow);
    static const SystemClock system;
    RemoveOldCopies((m_clock ? *m_clock : static_cast<const Clock &>(system)).now());
    // The copy must outlive this call: the viewer reads it after we return.
    QTemporaryDir dir(TemporaryTemplate());
    if (!dir.isValid())
        return Fail(Operation::ShowDocument, {}, Cause::Other, dir.errorString());
    const QString copy = dir.filePath(kCopyName);
    if (Result saved = SaveCopy(document, copy, Operation::ShowDocument); !saved)
        return saved;
    if (!QProcess::startDetached(program, {QStringLiteral("-n"), copy}))
        return Fail(Operation::ShowDocument, {}, Cause::NotStarted, program);
    dir.setAutoRemove(false);
    return {};
}

Office::Printer Office::DefaultPrinter() const
{
    const QString lpstat = Find(QStringLiteral("lpstat"));
    if (lpstat.isEmpty())
        return {{}, Fail(Operation::PrintDocument, {}, Cause::NoPrinter,
                         QStringLiteral("не установлена система печати CUPS"))};
    WaitScope job(Wait(), Operation::PrintDocument);
    const Ran d = RunProgram(lpstat, {QStringLiteral("-d")}, kQueryTimeoutMs, Wait());
    if (d.Cancelled)
        return {{}, Fail(Operation::PrintDocument, {}, Cause::Cancelled)};
    static const QRegularExpression named(QStringLiteral("^system default destination: (\\S+)\\s*$"),
                                          QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = named.match(d.Out);
    if (!m.hasMatch())
        return {{}, Fail(Operation::PrintDocument, {}, Cause::NoPrinter, d.Err)};
    const QString name = m.captured(1);
    // The default may name a printer that is gone or refuses jobs.
    const Ran a = RunProgram(lpstat, {QStringLiteral("-a"), name}, kQueryTimeoutMs, Wait());
    if (a.Cancelled)
        return {{}, Fail(Operation::PrintDocument, {}, Cause::Cancelled)};
    if (!a.Finished || a.Exit != 0 || !a.Out.contains(QStringLiteral("accepting requests")))
        return {{}, Fail(Operation::PrintDocument, {}, Cause::NoPrinter, a.Err.isEmpty() ? name : a.Err)};
    return {name, {}};
}

Result Office::ConvertToPdf(const QString &file, const QString &pdfPath) const
{
    const QString soffice = WordProcessor();
    if (soffice.isEmpty())
        return Fail(Operation::ConvertDocument, file, Cause::NoWordProcessor);
    QTemporaryDir dir(TemporaryTemplate());
    if (!dir.isValid())
        return Fail(Operation::ConvertDocument, file, Cause::Other, dir.errorString());
    // LibreOffice names its output after the input: a copy under a plain
    // name with the extension of the content leaves no doubt which file it is.
    const QString input = dir.filePath(QStringLiteral("document.docx"));
    if (!QFile::copy(file, input))
        return Fail(Operation::ConvertDocument, file, QFileInfo::exists(file) ? Cause::Other : Cause::NotFound);
    const QString outDir = dir.filePath(QStringLiteral("out"));
    WaitScope job(Wait(), Operation::ConvertDocument);
    const Ran r = RunProgram(soffice,
                             {ProfileArgument(dir), QStringLiteral("--headless"), QStringLiteral("--norestore"),
                              QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"),
                              outDir, input},
                             kOfficeTimeoutMs, Wait());
    if (!r.Started)
        return Fail(Operation::ConvertDocument, file, Cause::NotStarted, soffice);
    if (r.Cancelled)
        return Fail(Operation::ConvertDocument, file, Cause::Cancelled);
    if (!r.Finished)
        return Fail(Operation::ConvertDocument, file, Cause::TimedOut, soffice);
    // The exit code says nothing: only a PDF that is there counts.
    QFile pdf(outDir + QStringLiteral("/document.pdf"));
    if (!pdf.open(QIODevice::ReadOnly) || pdf.size() == 0)
        return Fail(Operation::ConvertDocument, file, Cause::NoOutput, r.Err);
    const QByteArray bytes = pdf.readAll();
    if (!bytes.startsWith("%PDF"))
        return Fail(Operation::ConvertDocument, file, Cause::NoOutput, r.Err);
    return WriteFileAtomically(pdfPath, bytes, Operation::ConvertDocument);
}

Result Office::Print(const QString &file) const
{
    if (WordProcessor().isEmpty())
        return Fail(Operation::PrintDocument, file, Cause::NoWordProcessor);
    WaitScope job(Wait(), Operation::PrintDocument);
    Printer printer = DefaultPrinter();
    if (printer.Fault) {
        printer.Fault->File = file;
        return *printer.Fault;
    }
    const QString lp = Find(QStringLiteral("lp"));
    if (lp.isEmpty())
        return Fail(Operation::PrintDocument, file, Cause::NoPrinter,
                    QStringLiteral("не установлена программа печати lp"));

    // LibreOffice renders the pages; the print system takes them as a PDF
    // job and tells its number, which is then looked for in the queue.
    QTemporaryDir dir(TemporaryTemplate());
    if (!dir.isValid())
        return Fail(Operation::PrintDocument, file, Cause::Other, dir.errorString());
    const QString pdf = dir.filePath(QStringLiteral("document.pdf"));
    if (Result converted = ConvertToPdf(file, pdf); !converted) {
        Failure f = *converted.Fault;
        f.What = Operation::PrintDocument;
        f.File = file;
        return f;
    }
    const QString title = QFileInfo(file).completeBaseName();
    const Ran sent = RunProgram(lp, {QStringLiteral("-d"), printer.Name, QStringLiteral("-t"), title, pdf},
                                kOfficeTimeoutMs, Wait());
    if (!sent.Started)
        return Fail(Operation::PrintDocument, file, Cause::NotStarted, lp);
    static const QRegularExpression request(QStringLiteral("request id is (\\S+)"));
    const QRegularExpressionMatch id = request.match(sent.Out);
    // Cancelled before the print system answered: whether it took the job is
    // not known, so nothing is said to have been printed.
    if (sent.Cancelled)
        return Fail(Operation::PrintDocument, file, Cause::Cancelled);
    if (!id.hasMatch())
        return Fail(Operation::PrintDocument, file, Cause::NotQueued,
                    sent.Err.isEmpty() ? printer.Name : sent.Err);
    // Queued: the job is among the printer's jobs, pending or done.
    const Ran jobs = RunProgram(Find(QStringLiteral("lpstat")),
                                {QStringLiteral("-W"), QStringLiteral("all"), QStringLiteral("-o"), printer.Name},
                                kQueryTimeoutMs, Wait());
    if (jobs.Cancelled)
        return Fail(Operation::PrintDocument, file, Cause::Cancelled);
    const QStringList lines = jobs.Out.split(u'\n');
    const bool queued = std::any_of(lines.begin(), lines.end(), [&](const QString &line) {
        return line.section(u' ', 0, 0, QString::SectionSkipEmpty) == id.captured(1);
    });
    if (!queued)
        return Fail(Operation::PrintDocument, file, Cause::NotQueued, printer.Name);
    return {};
}

Result Office::PrintUntitled(const Document &document) const
{
    QTemporaryDir dir(TemporaryTemplate());
    if (!dir.isValid())
        return Fail(Operation::PrintDocument, {}, Cause::Other, dir.errorString());
    const QString copy = dir.filePath(kCopyName);
    if (Result saved = SaveCopy(document, copy, Operation::PrintDocument); !saved)
        return saved;
    Result printed = Print(copy);
    if (printed.Fault)
        printed.Fault->File.clear(); // the copy is gone with the folder
    return printed;
}

DocumentHook Office::ShowHook(Result &outcome) const
{
    return [office = *this, &outcome](const Document &document, const QString &savedPath) {
        outcome = savedPath.isEmpty() ? office.ShowUntitled(document) : office.Show(savedPath);
    };
}

DocumentHook Office::PrintHook(Result &outcome) const
{
    return [office = *this, &outcome](const Document &document, const QString &savedPath) {
        outcome = savedPath.isEmpty() ? office.PrintUntitled(document) : office.Print(savedPath);
    };
}

void EndProgramRunsNow()
{
    for (std::atomic<pid_t> &slot : g_groups)
        if (const pid_t group = slot.load(); group > 0)
            ::kill(-group, SIGKILL);
}

void EndProgramRunsOnSignals()
{
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
            continue;
        struct sigaction act {};
        act.sa_handler = EndGroupsAndDie;
        ::sigemptyset(&act.sa_mask);
        // Reset on entry, so that raising the signal again ends the process.
        act.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
        ::sigaction(sig, &act, nullptr);
    }
}

} // namespace kv::word
