#include "app/printpreview.h"

#include "model/storage.h"

#include <QAction>
#include <QBoxLayout>
#include <QBuffer>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageRanges>
#include <QPageSize>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>

namespace kv {

namespace {

QPageLayout PaperLayout(const paper::Paper &paper)
{
    return QPageLayout(QPageSize(paper.PageSize(), QPageSize::Point), QPageLayout::Portrait, QMarginsF(),
                       QPageLayout::Point);
}

// The print dialog's "print to file": Qt would write the PDF itself; the
// program's files all go through its one writer, so the pages are made in
// memory and written from there.
Result SavePdf(const paper::Paper &paper, const QPrinter &printer)
{
    const QString path = printer.outputFileName();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&buffer);
        pdf.setTitle(printer.docName());
        pdf.setResolution(printer.resolution());
        pdf.setPageLayout(PaperLayout(paper));
        pdf.setPageRanges(printer.pageRanges());
        if (!PrintPages(paper, pdf))
            return Failure{Operation::PrintDocument, path, Cause::Other, {}};
    }
    return WriteFileAtomically(path, buffer.data(), Operation::PrintDocument);
}

// The preview takes most of the screen its window is on: pages are read in
// it. Qt's own size (about 690×510) shows a page too small on a large
// screen, and hides its toolbar's end on a small or scaled one.
void FitToScreen(QDialog &preview, const QWidget *parent)
{
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    // Room for a window manager's frame around it.
    const QSize size(room.width() * 9 / 10, room.height() * 85 / 100);
    preview.resize(size);
    preview.move(room.center() - QRect(QPoint(), size).center());
}

// The toolbar's print button goes into its overflow menu when the toolbar is
// too narrow; a button of its own below the pages is always in view.
void AddPrintButton(QPrintPreviewDialog &preview)
{
    const QString print = QCoreApplication::translate("QPrintPreviewDialog", "Print");
    QAction *printAction = nullptr;
    for (QAction *a : preview.findChildren<QAction *>())
        if (a->text() == print)
            printAction = a;
    auto *layout = qobject_cast<QBoxLayout *>(preview.layout());
    if (!printAction || !layout)
        return;
    auto *buttons = new QDialogButtonBox(&preview);
    QPushButton *printButton = buttons->addButton(QStringLiteral("Печать"), QDialogButtonBox::AcceptRole);
    printButton->setIcon(printAction->icon());
    printButton->setDefault(true);
    buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    // The toolbar's own action: the print dialog, then the pages to the printer.
    QObject::connect(printButton, &QPushButton::clicked, printAction, &QAction::trigger);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &preview, &QDialog::reject);
    layout->addWidget(buttons);
}

} // namespace

void FitPrinter(const paper::Paper &paper, QPrinter &printer)
{
    printer.setFullPage(true);
    printer.setPageLayout(PaperLayout(paper));
}

bool PrintPages(const paper::Paper &paper, QPagedPaintDevice &device)
{
    const QPageRanges ranges = device.pageRanges();
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    // The paper's unit is the point.
    const double scale = device.logicalDpiX() / 72.0;
    painter.scale(scale, scale);
    bool first = true;
    for (int page = 0; page < paper.PageCount(); ++page) {
        if (!ranges.isEmpty() && !ranges.contains(page + 1))
            continue;
        if (!first && !device.newPage())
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
    FitToScreen(preview, parent);
    AddPrintButton(preview);
    // The preview asks for the pages each time it draws them (on a picture),
    // and once more for the printer after its print dialog was accepted: the
    // last answer is the printer's.
    Result printed;
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter *target) {
        const bool drawn = target->paintEngine() && target->paintEngine()->type() == QPaintEngine::Picture;
        if (!drawn && target->outputFormat() == QPrinter::PdfFormat) {
            printed = SavePdf(*paper, *target);
        } else if (PrintPages(*paper, *target)) {
            printed = {};
        } else {
            printed = Failure{Operation::PrintDocument, file, Cause::NotQueued, target->printerName()};
        }
    });
    if (preview.exec() != QDialog::Accepted)
        return {true, {}};
    return {false, printed};
}

} // namespace kv
