#include "app/printpreview.h"

#include <QPageLayout>
#include <QPageRanges>
#include <QPageSize>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace kv {

void FitPrinter(const paper::Paper &paper, QPrinter &printer)
{
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(QPageSize(paper.PageSize(), QPageSize::Point), QPageLayout::Portrait,
                                      QMarginsF(), QPageLayout::Point));
}

bool PrintPages(const paper::Paper &paper, QPrinter &printer)
{
    const QPageRanges ranges = printer.pageRanges();
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // The paper's unit is the point.
    const double scale = printer.resolution() / 72.0;
    painter.scale(scale, scale);
    bool first = true;
    for (int page = 0; page < paper.PageCount(); ++page) {
        if (!ranges.isEmpty() && !ranges.contains(page + 1))
            continue;
        if (!first && !printer.newPage())
            return false;
        first = false;
        paper.PaintPage(painter, page);
    }
    return painter.end();
}

PrintOutcome PrintWithPreview(QWidget *parent, const word::Document &document, const QString &title,
                              const QString &file, std::shared_ptr<const paper::Paper> *pages)
{
    const auto paper = std::make_shared<const paper::Paper>(document);
    if (pages)
        *pages = paper;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title);
    FitPrinter(*paper, printer);
    QPrintPreviewDialog preview(&printer, parent);
    preview.setObjectName(QStringLiteral("PrintPreview"));
    preview.setWindowTitle(QStringLiteral("Печать: ") + title);
    // The preview asks for the pages each time it draws them, and once more
    // for the printer after its print dialog was accepted: the last answer
    // is the printer's.
    bool painted = false;
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&](QPrinter *target) { painted = PrintPages(*paper, *target); });
    if (preview.exec() != QDialog::Accepted)
        return {true, {}};
    if (!painted)
        return {false, Failure{Operation::PrintDocument, file, Cause::NotQueued, printer.printerName()}};
    return {};
}

} // namespace kv
