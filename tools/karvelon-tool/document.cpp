#include "commands.h"

#include "output.h"

#include "model/actfile.h"
#include "model/clock.h"
#include "model/storage.h"
#include "word/actdocument.h"
#include "word/office.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>

namespace tool {

DocumentCommand::DocumentCommand()
{
    Name = QStringLiteral("document");
    Summary = {"документ акта, как его делает «В Word».", "the act's document, as \"В Word\" builds it."};
    Synopsis = {{"ФАЙЛ.cod -o ВЫХОД", "FILE.cod -o OUT"}};
    Description = {"Записывает документ акта таким, каким его делает «В Word»: ВЫХОД с\n"
                   "расширением .doc или .docx получает документ, с расширением .pdf - PDF,\n"
                   "сделанный LibreOffice. Списки, настройки и акты не меняются. Неполная шапка\n"
                   "акта или повреждённый файл: сообщение, код выхода 1. ВЫХОД не пишется в\n"
                   "папку акта и через символическую ссылку; если он не записан: сообщение,\n"
                   "код выхода 3.",
                   "Writes the act's document as \"В Word\" builds it: OUT ending in .doc or\n"
                   ".docx gets the document, .pdf a PDF made by LibreOffice. No list, setting\n"
                   "or act is changed. An incomplete header or a damaged file: a message, exit\n"
                   "status 1. OUT is never written into the act's folder nor through a symbolic\n"
                   "link; when it cannot be written: a message, exit status 3."};
    Options = {OutputOption({"документ: .doc, .docx или .pdf.", "the document: .doc, .docx or .pdf."},
                            {QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("pdf")})};
    Arguments = {Completion::Files, {QStringLiteral("cod")}};
}

// The act's document as "В Word" builds it, into OUT: the document itself,
// or a PDF of it made by LibreOffice. The learned lists are taught only in a
// session of this run, so nothing of the user's changes.
int DocumentCommand::run(const Invocation &call) const
{
    const QStringList files = call.arguments();
    if (files.isEmpty())
        return call.usageError(QStringLiteral("не указан файл акта (ФАЙЛ.cod)"));
    if (files.size() > 1)
        return call.usageError(QStringLiteral("лишний аргумент «%1»: document делает документ одного акта").arg(files[1]));
    if (!call.isSet(QStringLiteral("output")))
        return call.usageError(QStringLiteral("не указан ВЫХОД (-o ВЫХОД)"));
    const QString act = files.front();
    const QString out = call.value(QStringLiteral("output"));
    const QString suffix = QFileInfo(out).suffix().toLower();
    const bool pdf = suffix == u"pdf";
    if (!pdf && suffix != u"doc" && suffix != u"docx")
        return call.usageError(QStringLiteral("ВЫХОД «%1» должен оканчиваться на .doc, .docx или .pdf").arg(out));

    const kv::ActReadResult read = kv::ReadActFile(act);
    if (read.Fault) {
        // A document of part of an act would pass for the whole act.
        Say(read.message());
        return Damaged;
    }
    // Never beside the act it is made of (where it really lies), nor through a link.
    const QString actFolder = QFileInfo(QFileInfo(act).canonicalFilePath()).absolutePath();
    if (const kv::Problem refused = CheckOutput(out, actFolder))
        return FailedWith(*refused);
    kv::Session session;
    session.Defects = read.Defects;
    session.State.CurrentActPath = act;
    kv::ActHeader header = read.Header;
    if (const auto refusal = kv::word::CheckActDocument(header, session)) {
        Say(refusal->Notice.isEmpty() ? QStringLiteral("В акте нет замечаний.") : refusal->Notice);
        return Damaged;
    }
    kv::word::PrepareActDocument(header, session);

    // A PDF is made from the document saved in a folder of our own.
    std::optional<QTemporaryDir> work;
    if (pdf) {
        work.emplace();
        if (!work->isValid())
            return FailedWith(kv::Failure{kv::Operation::ConvertDocument, out, kv::Cause::Other, work->errorString()});
    }
    const QString doc = pdf ? work->filePath(QStringLiteral("document.docx")) : out;
    kv::word::WordSession w;
    kv::NoProgress progress;
    const kv::WriteOptions save{true, {}, pdf ? QString() : actFolder};
    if (!kv::word::WriteActDocument(w, header, session.Defects, doc, false, progress, save)) {
        kv::Failure f =
            w.LastSaveFailure().value_or(kv::Failure{kv::Operation::WriteDocument, {}, kv::Cause::Other, {}});
        f.File = out;
        return FailedWith(f);
    }
    if (pdf) {
        if (const kv::Result converted = PdfOutput(doc, out, actFolder); !converted)
            return FailedWith(*converted.Fault);
    }
    return Ok;
}

} // namespace tool
