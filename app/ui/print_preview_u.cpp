/*
 * TfrmPreview keeps its own copy of the job and a high-resolution printer set up by
 * PreparePrinter; the preview widget renders by calling the job's Paint on that printer whenever
 * it asks for pages. The buttons drive zoom and page moves, and the page label is refreshed from
 * previewChanged and after each move. The set-up and print dialogs work on the same printer, so
 * paper and orientation chosen there carry into printing. Saving as PDF goes through
 * Printing::ToPdf, which prepares a fresh printer, so set-up choices do not reach the file.
 */
#include "print_preview_u.h"

#include "file_dialog_u.h"
#include "msg_u.h"
#include "ui_kit_u.h"

#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageRanges>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

TfrmPreview::TfrmPreview(const TPrintJob& job, QWidget* parent)
    : QDialog(parent), FJob(job), FPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("frmPreview"));
    setWindowTitle(job.Title.isEmpty() ? QStringLiteral("印刷プレビュー") : job.Title + QStringLiteral(" - 印刷プレビュー"));
    PreparePrinter(*FPrinter, job);

    auto* bar = new QHBoxLayout;
    // Each button gets its object name, caption and hint, is wired to a member slot and appended
    // to the bar in call order; no caller here uses the returned button.
    auto add = [this, bar](const char* name, const QString& caption, const QString& hint, void (TfrmPreview::*slot)()) {
        QPushButton* b = UiKit::MakeButton(this, QLatin1String(name), caption, hint);
        connect(b, &QPushButton::clicked, this, slot);
        bar->addWidget(b);
        return b;
    };
    add("btnZoomPage", QStringLiteral("全体表示"), QStringLiteral("ページ全体を表示します。"), &TfrmPreview::btnZoomPageClick);
    add("btnZoom100", QStringLiteral("100%"), QStringLiteral("実際の大きさで表示します。"), &TfrmPreview::btnZoom100Click);
    add("btnZoomWidth", QStringLiteral("ページ幅"), QStringLiteral("ページの幅に合わせて表示します。"),
        &TfrmPreview::btnZoomWidthClick);
    bar->addSpacing(12);
    add("btnFirst", QStringLiteral("|◀"), QStringLiteral("最初のページ"), &TfrmPreview::btnFirstClick);
    add("btnPrior", QStringLiteral("◀"), QStringLiteral("前のページ"), &TfrmPreview::btnPriorClick);
    lblPage = UiKit::MakeLabel(this, QString(), QStringLiteral("lblPage"));
    lblPage->setMinimumWidth(70);
    lblPage->setAlignment(Qt::AlignCenter);
    bar->addWidget(lblPage);
    add("btnNext", QStringLiteral("▶"), QStringLiteral("次のページ"), &TfrmPreview::btnNextClick);
    add("btnLast", QStringLiteral("▶|"), QStringLiteral("最後のページ"), &TfrmPreview::btnLastClick);
    bar->addSpacing(12);
    add("btnSetup", QStringLiteral("プリンタ設定"), QStringLiteral("プリンタと用紙を設定します。"), &TfrmPreview::btnSetupClick);
    add("btnPrint", QStringLiteral("印刷(&P)"), QStringLiteral("印刷するページを指定して印刷します。"),
        &TfrmPreview::btnPrintClick);
    add("btnSavePdf", QStringLiteral("PDF保存"), QStringLiteral("PDFファイルに保存します。"), &TfrmPreview::btnSavePdfClick);
    bar->addStretch(1);
    // Close takes no hint and rejects the dialog, so it is not built through add.
    QPushButton* close = UiKit::MakeButton(this, QStringLiteral("btnClose"), QStringLiteral("閉じる(&X)"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    bar->addWidget(close);

    // The printer must exist before this line: the widget keeps the pointer, and FPrinter owns it
    // for the dialog's life.
    pvwPreview = new QPrintPreviewWidget(FPrinter.get(), this);
    pvwPreview->setObjectName(QStringLiteral("pvwPreview"));
    // Each updatePreview raises paintRequested again, so the job repaints every page after any
    // printer change.
    connect(pvwPreview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* p) { FJob.Paint(*p); });
    connect(pvwPreview, &QPrintPreviewWidget::previewChanged, this, &TfrmPreview::ShowPageNumber);

    auto* v = new QVBoxLayout(this);
    v->addLayout(bar);
    v->addWidget(pvwPreview, 1);
    // Before the window is shown screen() can be null, so 1280x800 stands in; e.g. 1366x768
    // available gives 1000 x 728.
    const QSize avail = screen() ? screen()->availableGeometry().size() : QSize(1280, 800);
    resize(qMin(1000, avail.width() - 40), qMin(860, avail.height() - 40));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    // Renders the pages now, so the first zoom and page label see the job's pages.
    pvwPreview->updatePreview();
    btnZoomPageClick();
}

// Defined here, where QPrinter is complete, as the unique_ptr needs for its deleter.
TfrmPreview::~TfrmPreview() = default;

int TfrmPreview::PageCount() const
{
    return pvwPreview->pageCount();
}

int TfrmPreview::CurrentPage() const
{
    return pvwPreview->currentPage();
}

void TfrmPreview::ShowPageNumber()
{
    lblPage->setText(QStringLiteral("%1 / %2").arg(pvwPreview->currentPage()).arg(pvwPreview->pageCount()));
}

void TfrmPreview::btnZoomPageClick()
{
    pvwPreview->fitInView();
}

// The widget scales about the view's centre and then scrolls wherever the
// scaling leaves it; the spot at the top of the view stays at the top.
void TfrmPreview::KeepTop(const std::function<void()>& zoom)
{
    // The preview widget's scrolling view is its QGraphicsView child; without one the zoom runs
    // unadjusted.
    auto* view = pvwPreview->findChild<QGraphicsView*>();
    if (!view) return zoom();
    const QPoint topCentre(view->viewport()->width() / 2, 0);
    // Remembers the scene point under the top centre of the viewport before zooming.
    const QPointF spot = view->mapToScene(topCentre);
    zoom();
    const QPoint now = view->mapFromScene(spot);
    // Example: if that point lands at (500, 120) after zooming, with topCentre (400, 0), the view
    // scrolls 100 right and 120 down, putting it back at the top centre.
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->value() + now.x() - topCentre.x());
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + now.y());
    ShowPageNumber();
}

void TfrmPreview::btnZoom100Click()
{
    // The widget's factor 1 shows the page in its real size on this screen.
    KeepTop([this] {
        pvwPreview->setZoomMode(QPrintPreviewWidget::CustomZoom);
        pvwPreview->setZoomFactor(1.0);
    });
}

void TfrmPreview::btnZoomWidthClick()
{
    KeepTop([this] { pvwPreview->fitToWidth(); });
}

void TfrmPreview::btnFirstClick()
{
    pvwPreview->setCurrentPage(1);
    ShowPageNumber();
}

void TfrmPreview::btnPriorClick()
{
    // Never goes below page 1.
    pvwPreview->setCurrentPage(qMax(1, pvwPreview->currentPage() - 1));
    ShowPageNumber();
}

void TfrmPreview::btnNextClick()
{
    // Never goes past the last page.
    pvwPreview->setCurrentPage(qMin(pvwPreview->pageCount(), pvwPreview->currentPage() + 1));
    ShowPageNumber();
}

void TfrmPreview::btnLastClick()
{
    pvwPreview->setCurrentPage(pvwPreview->pageCount());
    ShowPageNumber();
}

void TfrmPreview::btnSetupClick()
{
    QPageSetupDialog dialog(FPrinter.get(), this);
    // The dialog edits FPrinter directly; only on OK are the pages rendered again with the new
    // paper or orientation.
    if (Msg::ExecDialog(dialog) == QDialog::Accepted) pvwPreview->updatePreview();
}

void TfrmPreview::btnPrintClick()
{
    QPrintDialog dialog(FPrinter.get(), this);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, true);
    // The upper bound is at least 1, so an empty preview still gives the dialog a valid range.
    dialog.setMinMax(1, qMax(1, PageCount()));
    if (Msg::ExecDialog(dialog) != QDialog::Accepted) return;
    // The current-page choice prints that one page.
    if (FPrinter->printRange() == QPrinter::CurrentPage)
        FPrinter->setPageRanges(QPageRanges::fromString(QString::number(CurrentPage())));
    FJob.Paint(*FPrinter);
    // The preview paints on this same printer, and a PagedJob honours its ranges, so leaving the
    // range set would also cut the preview down.
    FPrinter->setPrintRange(QPrinter::AllPages);
    FPrinter->setPageRanges(QPageRanges());
}

void TfrmPreview::btnSavePdfClick()
{
    // The suggested name is the job title plus ".pdf"; an empty result means the user cancelled.
    const QString file = FileDlg::SaveFile(this, QStringLiteral("PDFファイルに保存"), FJob.Title + QStringLiteral(".pdf"),
                                           QStringLiteral("PDF ファイル (*.pdf)"));
    if (file.isEmpty()) return;
    // On failure the message shows the file path on a line of its own.
    if (!Printing::ToPdf(FJob, file)) Msg::Error(QStringLiteral("PDFファイルを保存できませんでした。\r\n") + file, this);
}
