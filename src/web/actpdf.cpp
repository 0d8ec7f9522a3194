/*
 * Builds the PDF of one archived act. It checks that the id is a number, reads the act's file and
 * header texts from kv_act, then reads its defects from kv_defect in seq order into a Session. It
 * runs the word module's check, prepare and write steps on them. The written document is laid out
 * by paper::Paper and painted page by page through a QPainter onto a QPdfWriter, which fills the
 * result's byte array. Each failure before the PDF is written returns at once, with Refusal set
 * and Pdf left empty.
 */
#include "actpdf.h"

#include "model/actfile.h"
#include "model/clock.h"
#include "model/defects.h"
#include "paper/paper.h"
#include "word/actdocument.h"
#include "word/session.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

namespace kv::web {

namespace {

Day DayOfText(const std::optional<QString> &text)
{
    return text ? text->toDouble() : 0;
}

// Narrows to one byte by truncation, so 300 would become 44; a null or non-numeric text gives 0.
std::uint8_t Small(const std::optional<QString> &text)
{
    return text ? std::uint8_t(text->toUInt()) : 0;
}

} // namespace

ActPdf MakeActPdf(db::ArchiveReader &reader, const QString &division, const QString &actId)
{
    ActPdf out;
    // An act's number is a number: anything else names no act (and keeps the index usable).
    bool number = false;
    // This turns away ids such as "12a" or an empty one before the ::bigint casts below, where the
    // database would reject the cast as a query error instead of finding no act.
    actId.toLongLong(&number);
    if (!number) {
        out.Refusal = QStringLiteral("Такого акта нет в архиве.");
        return out;
    }
    db::Table act;
    // The file comes first, so header[k] lands in column k; the header loop below relies on this
    // offset of one.
    if (Problem p = reader.Select("SELECT file, header[1], header[2], header[3], header[4], header[5], header[6], "
                                  "header[7], header[8], header[9], header[10] FROM kv_act "
                                  "WHERE division = $1 AND act_id = $2::bigint AND NOT deleted",
                                  {division, actId}, &act)) {
        out.Refusal = Describe(*p);
        return out;
    }
    if (act.Rows.empty()) {
        out.Refusal = QStringLiteral("Такого акта нет в архиве.");
        return out;
    }
    ActHeader header;
    // Header field i is read from column i + 1, and a null column gives an empty text.
    for (int i = 0; i < HeaderField::Count; ++i)
        header.Texts[std::size_t(i)] = act.Rows[0][std::size_t(i) + 1].value_or(QString());
    db::Table rows;
    // ORDER BY seq hands the defects to the document in their stored sequence.
    if (Problem p = reader.Select("SELECT place, kind, detail, due, resp_index, resp_name, done, station, section "
                                  "FROM kv_defect WHERE division = $1 AND act_id = $2::bigint ORDER BY seq",
                                  {division, actId}, &rows)) {
        out.Refusal = Describe(*p);
        return out;
    }
    Session session;
    for (const auto &r : rows.Rows) {
        DefectRecord d;
        d.Place = r[0].value_or(QString());
        d.Kind = Small(r[1]);
        d.Detail = r[2].value_or(QString());
        d.DueDate = DayOfText(r[3]);
        d.ResponsibleIndex = Small(r[4]);
        d.ResponsibleName = r[5].value_or(QString());
        d.DoneDate = DayOfText(r[6]);
        d.Station = r[7].value_or(QString());
        d.Section = r[8].value_or(QString());
        session.Defects.push_back(d);
    }
    // The act's file path goes into the session for the document steps and later becomes the PDF's
    // title.
    session.State.CurrentActPath = act.Rows[0][0].value_or(QString());
    // A refusal with an empty notice is replaced by a fixed text saying the act has no remarks, so
    // this path never returns an empty reason.
    if (const auto refusal = word::CheckActDocument(header, session)) {
        out.Refusal = refusal->Notice.isEmpty() ? QStringLiteral("В акте нет замечаний.") : refusal->Notice;
        return out;
    }
    // This runs only after the check has passed.
    word::PrepareActDocument(header, session);

    // The engine builds its document by saving it; the file is ours alone and goes at once.
    QTemporaryDir work;
    // If the directory cannot be made, its error text is the refusal. Otherwise the directory and
    // the docx in it are removed when work leaves scope.
    if (!work.isValid()) {
        out.Refusal = work.errorString();
        return out;
    }
    word::WordSession w;
    NoProgress progress;
    // A write that returns true but leaves no active document also counts as failed, because the
    // page layout below reads that document.
    if (!word::WriteActDocument(w, header, session.Defects, work.filePath(QStringLiteral("act.docx")), false,
                                progress) ||
        !w.ActiveDocument()) {
        out.Refusal = Describe(w.LastSaveFailure());
        return out;
    }
    // The layout works in points, and the page below is sized in points with zero margins.
    const paper::Paper paper(*w.ActiveDocument());
    // The buffer writes straight into out.Pdf.
    QBuffer buffer(&out.Pdf);
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer and painter live in their own scope: the PDF is finished into the buffer when
        // they are destroyed, before Pages is set and out is returned.
        QPdfWriter pdf(&buffer);
        pdf.setTitle(session.State.CurrentActPath);
        pdf.setCreator(QStringLiteral("karvelon-web"));
        pdf.setPageLayout(QPageLayout(QPageSize(paper.PageSize(), QPageSize::Point), QPageLayout::Portrait,
                                      QMarginsF(), QPageLayout::Point));
        QPainter painter(&pdf);
        // The paper's unit is the point.
        const double scale = pdf.logicalDpiX() / 72.0;
        // At QPdfWriter's usual 1200 dpi the scale is 1200 / 72, about 16.67 device units per
        // point.
        painter.scale(scale, scale);
        for (int page = 0; page < paper.PageCount(); ++page) {
            // The first page exists once painting starts, so newPage is called only between pages.
            if (page > 0)
                pdf.newPage();
            paper.PaintPage(painter, page);
        }
    }
    out.Pages = paper.PageCount();
    return out;
}

} // namespace kv::web
