#include "output.h"

#include "model/storage.h"
#include "word/docx.h"
#include "word/office.h"

#include <QFileInfo>
#include <QTemporaryDir>

namespace tool {

namespace {

// Replacing OUT, anywhere but in `notWithin`.
kv::WriteOptions Options(const QString &notWithin) { return kv::WriteOptions{true, {}, notWithin}; }

// A failure of the work behind OUT, told as OUT's: the temporary files are
// the tool's own business.
kv::Result AsOut(kv::Failure f, const QString &out)
{
    f.File = out;
    return f;
}

} // namespace

kv::Problem CheckOutput(const QString &out, const QString &notWithin)
{
    if (QFileInfo(out).isSymLink())
        return kv::Failure{kv::Operation::WriteDocument, out, kv::Cause::IsLink, {}};
    if (!notWithin.isEmpty() && kv::IsWithinFolder(out, notWithin))
        return kv::Failure{kv::Operation::WriteDocument, out, kv::Cause::InsideActsFolder, {}};
    return {};
}

kv::Result WriteOutput(const QString &out, const QByteArray &bytes, const QString &notWithin)
{
    return kv::WriteFileAtomically(out, bytes, kv::Operation::WriteDocument, Options(notWithin));
}

kv::Result SaveOutput(const kv::word::Document &document, const QString &out, const QString &notWithin)
{
    if (QFileInfo(out).suffix().compare(u"pdf", Qt::CaseInsensitive) != 0)
        return kv::word::SaveDocx(document, out, Options(notWithin));
    QTemporaryDir work;
    if (!work.isValid())
        return kv::Failure{kv::Operation::ConvertDocument, out, kv::Cause::Other, work.errorString()};
    const QString docx = work.filePath(QStringLiteral("document.docx"));
    if (const kv::Result saved = kv::word::SaveDocx(document, docx); !saved)
        return AsOut(*saved.Fault, out);
    return PdfOutput(docx, out, notWithin);
}

kv::Result PdfOutput(const QString &docx, const QString &out, const QString &notWithin)
{
    // LibreOffice writes into a folder of ours; the PDF then goes to OUT
    // through the writer like every other output.
    QTemporaryDir work;
    if (!work.isValid())
        return kv::Failure{kv::Operation::ConvertDocument, out, kv::Cause::Other, work.errorString()};
    const QString pdf = work.filePath(QStringLiteral("document.pdf"));
    if (const kv::Result converted = kv::word::Office().ConvertToPdf(docx, pdf); !converted)
        return AsOut(*converted.Fault, out);
    const kv::FileBytes bytes = kv::ReadWholeFile(pdf, kv::Operation::ConvertDocument);
    if (bytes.Fault)
        return AsOut(*bytes.Fault, out);
    return WriteOutput(out, bytes.Bytes, notWithin);
}

} // namespace tool
