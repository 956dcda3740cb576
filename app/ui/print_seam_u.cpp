/*
 * Every print request passes through Preview or Print, which hand the job to an installed
 * responder, when there is one, instead of opening any dialog; ToPdf always writes the file
 * itself. PreparePrinter gives every printer here and in the preview A4, the job's orientation,
 * full-page mode and the job title. PagedJob wraps a per-page painter into a job's Paint that
 * honours the printer's page ranges.
 */
#include "print_seam_u.h"

#include "print_preview_u.h"

#include <QFileInfo>
#include <QPageRanges>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include "msg_u.h"

namespace {
// Empty until SetResponder; setting an empty function brings the dialogs back.
Printing::TResponder gResponder;
} // namespace

void PreparePrinter(QPrinter& printer, const TPrintJob& job)
{
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(job.Orientation);
    // Reports measure from the paper's edge; the printer's own margin would
    // move everything right and down.
    printer.setFullPage(true);
    printer.setDocName(job.Title);
}

namespace Printing {
void Preview(QWidget* parent, const TPrintJob& job)
{
    if (gResponder) {
        // For a preview the responder's result is ignored.
        gResponder(TAction::Preview, job);
        return;
    }
    TfrmPreview dialog(job, parent);
    Msg::ExecDialog(dialog);
}

bool Print(QWidget* parent, const TPrintJob& job)
{
    if (gResponder) return gResponder(TAction::Print, job);
    QPrinter printer(QPrinter::HighResolution);
    PreparePrinter(printer, job);
    QPrintDialog dialog(&printer, parent);
    // Cancelling returns false with nothing painted.
    if (dialog.exec() != QDialog::Accepted) return false;
    job.Paint(printer);
    return true;
}

bool ToPdf(const TPrintJob& job, const QString& file)
{
    // A file whose folder cannot be written is refused before any painting.
    if (!QFileInfo(QFileInfo(file).absolutePath()).isWritable()) return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    PreparePrinter(printer, job);
    job.Paint(printer);
    // Success is judged by the written file holding at least one byte.
    return QFileInfo(file).size() > 0;
}

TPrintJob PagedJob(const QString& title, QPageLayout::Orientation orientation, int pageCount, TPaintPage paintPage)
{
    TPrintJob job;
    job.Title = title;
    job.Orientation = orientation;
    job.Paint = [pageCount, paintPage = std::move(paintPage)](QPrinter& printer) {
        if (pageCount <= 0) return; // a painter would start a blank page
        // Example: ranges "2-3" with pageCount 5 paint page indexes 1 and 2, with one newPage
        // between them.
        const QPageRanges ranges = printer.pageRanges();
        QPainter painter(&printer);
        bool first = true;
        for (int page = 0; page < pageCount; ++page) {
            if (!ranges.isEmpty() && !ranges.contains(page + 1)) continue;
            // newPage only between painted pages, so no blank sheet leads or trails.
            if (!first) printer.newPage();
            first = false;
            // save and restore keep one page's pen, font or transform from reaching the next.
            painter.save();
            paintPage(painter, printer, page);
            painter.restore();
        }
    };
    return job;
}

void SetResponder(TResponder responder)
{
    gResponder = std::move(responder);
}
} // namespace Printing
