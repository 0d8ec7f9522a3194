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

#include <unistd.h>

namespace kv::word {

namespace {

// LibreOffice starting with a fresh profile takes seconds; a long document
// more. A program that takes longer than this is taken to hang.
constexpr int kOfficeTimeoutMs = 180'000;
constexpr int kQueryTimeoutMs = 20'000;

struct Ran {
    bool Started = false;
    bool Finished = false;
    int Exit = -1;
    QString Out;
    QString Err;
};

// Runs a program to its end, arguments as a list (never through a shell).
// The print system's answers are read in the C locale, whatever the user's.
Ran RunProgram(const QString &program, const QStringList &args, int timeoutMs)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    p.setProcessEnvironment(env);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, args);
    Ran r;
    r.Started = p.waitForStarted(timeoutMs);
    if (!r.Started)
        return r;
    r.Finished = p.waitForFinished(timeoutMs);
    if (!r.Finished) {
        p.kill();
        p.waitForFinished(5000);
    }
    r.Exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.Out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.Err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    return r;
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
void RemoveOldCopies()
{
    const QDir temp(QDir::tempPath());
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-3600);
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
    if (program.isEmpty()) {
        // The desktop's own choice for the type, if it has one.
        const QString mime = Find(QStringLiteral("xdg-mime"));
        const QString open = Find(QStringLiteral("xdg-open"));
        if (!mime.isEmpty() && !open.isEmpty()) {
            const Ran type = RunProgram(mime, {QStringLiteral("query"), QStringLiteral("filetype"), file},
                                        kQueryTimeoutMs);
            const QString mimeType = type.Out.trimmed();
            const Ran app = mimeType.isEmpty() ? Ran{}
                                               : RunProgram(mime, {QStringLiteral("query"), QStringLiteral("default"),
                                                                   mimeType},
                                                            kQueryTimeoutMs);
            if (!app.Out.trimmed().isEmpty())
                program = open;
        }
    }
    if (program.isEmpty())
        return Fail(Operation::ShowDocument, file, Cause::NoWordProcessor);
    // Shown means the viewer started; it then belongs to the user.
    if (!QProcess::startDetached(program, {file}))
        return Fail(Operation::ShowDocument, file, Cause::NotStarted, program);
    return {};
}

Result Office::ShowUntitled(const Document &document) const
{
    const QString program = WordProcessor();
    if (program.isEmpty())
        return Fail(Operation::ShowDocument, {}, Cause::NoWordProcessor);
    RemoveOldCopies();
    // The copy must outlive this call: the viewer reads it after we return.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/karvelon-XXXXXX"));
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
    const Ran d = RunProgram(lpstat, {QStringLiteral("-d")}, kQueryTimeoutMs);
    static const QRegularExpression named(QStringLiteral("^system default destination: (\\S+)\\s*$"),
                                          QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = named.match(d.Out);
    if (!m.hasMatch())
        return {{}, Fail(Operation::PrintDocument, {}, Cause::NoPrinter, d.Err)};
    const QString name = m.captured(1);
    // The default may name a printer that is gone or refuses jobs.
    const Ran a = RunProgram(lpstat, {QStringLiteral("-a"), name}, kQueryTimeoutMs);
    if (!a.Finished || a.Exit != 0 || !a.Out.contains(QStringLiteral("accepting requests")))
        return {{}, Fail(Operation::PrintDocument, {}, Cause::NoPrinter, a.Err.isEmpty() ? name : a.Err)};
    return {name, {}};
}

Result Office::ConvertToPdf(const QString &file, const QString &pdfPath) const
{
    const QString soffice = WordProcessor();
    if (soffice.isEmpty())
        return Fail(Operation::ConvertDocument, file, Cause::NoWordProcessor);
    QTemporaryDir dir;
    if (!dir.isValid())
        return Fail(Operation::ConvertDocument, file, Cause::Other, dir.errorString());
    // LibreOffice names its output after the input: a copy under a plain
    // name with the extension of the content leaves no doubt which file it is.
    const QString input = dir.filePath(QStringLiteral("document.docx"));
    if (!QFile::copy(file, input))
        return Fail(Operation::ConvertDocument, file, QFileInfo::exists(file) ? Cause::Other : Cause::NotFound);
    const QString outDir = dir.filePath(QStringLiteral("out"));
    const Ran r = RunProgram(soffice,
                             {ProfileArgument(dir), QStringLiteral("--headless"), QStringLiteral("--norestore"),
                              QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"),
                              outDir, input},
                             kOfficeTimeoutMs);
    if (!r.Started)
        return Fail(Operation::ConvertDocument, file, Cause::NotStarted, soffice);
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
    QTemporaryDir dir;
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
                                kOfficeTimeoutMs);
    if (!sent.Started)
        return Fail(Operation::PrintDocument, file, Cause::NotStarted, lp);
    static const QRegularExpression request(QStringLiteral("request id is (\\S+)"));
    const QRegularExpressionMatch id = request.match(sent.Out);
    if (!id.hasMatch())
        return Fail(Operation::PrintDocument, file, Cause::NotQueued,
                    sent.Err.isEmpty() ? printer.Name : sent.Err);
    // Queued: the job is among the printer's jobs, pending or done.
    const Ran jobs = RunProgram(Find(QStringLiteral("lpstat")),
                                {QStringLiteral("-W"), QStringLiteral("all"), QStringLiteral("-o"), printer.Name},
                                kQueryTimeoutMs);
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
    QTemporaryDir dir;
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

} // namespace kv::word
