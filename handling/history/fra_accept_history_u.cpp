/*
 * A tab page that lists one day's handling records in a grid and shows the selected record's
 * content text, read-only, in a pane beside it. The day comes from the host's HistoryDate and the
 * rows from AcceptHistorySql::Day. Hidden grid columns keep the record number, customer number,
 * customer phone key and content, so every action works from the selected row alone. Selecting a
 * row fills the content pane and, only while the page is visible, passes the row's phone key and
 * customer name to the host. Edit and double click open the record through the host, and delete
 * removes it, refreshes the customer pages and call history, then rebuilds the grid.
 */
#include "fra_accept_history_u.h"

#include "accept_history_sql_u.h"
#include "cust_pages_u.h"
#include "dm_cmn_u.h"
#include "log_u.h"
#include "main_host_u.h"
#include "msg_u.h"
#include "string_grid_u.h"
#include "ui_kit_u.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
// The order must match the SetColumns list in InitAcceptGrid and the AddRow order in
// MakeAcceptGrid. Every column from colActNo on is hidden with a width of 0.
enum { colActDt, colCustName, colTitle, colTypeName, colResultName, colUserName, colActNo, colCustNo, colCustTelNon,
       colContent };
// Starting width of the grid pane in pixels; the content pane starts at 300.
constexpr int kDefaultWidth = 600;
} // namespace

TfraAcceptHistory::TfraAcceptHistory(TMainHost& host, TCustPages& custPages, QWidget* parent)
    : QWidget(parent), FHost(host), FCustPages(custPages)
{
    setObjectName(QStringLiteral("tabAccept"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 2);
    splAccept = UiKit::MakeSplitter(this, QStringLiteral("splAccept"));
    v->addWidget(splAccept);
    sgdAccept = new TStringGrid(splAccept, QStringLiteral("sgdAccept"));

    auto* right = new QWidget(splAccept);
    auto* rv = new QVBoxLayout(right);
    rv->setContentsMargins(2, 0, 0, 0);
    rv->setSpacing(2);
    auto* bar = new QHBoxLayout;
    bar->setSpacing(2);
    bar->addWidget(UiKit::MakeLabel(right, QStringLiteral("内容")));
    bar->addStretch(1);
    btnHistorySearch = UiKit::MakeGlyphButton(right, QStringLiteral("btnHistorySearch"), UiKit::TGlyph::Search,
                                              QStringLiteral("検索(Alt+S)"), QString());
    btnActDel = UiKit::MakeGlyphButton(right, QStringLiteral("btnActDel"), UiKit::TGlyph::Delete,
                                       QStringLiteral("削除(Alt+D)"), QString());
    btnActEdit = UiKit::MakeGlyphButton(right, QStringLiteral("btnActEdit"), UiKit::TGlyph::Edit,
                                        QStringLiteral("編集(Alt+E)"), QString());
    for (QPushButton* b : {btnHistorySearch, btnActDel, btnActEdit}) bar->addWidget(b);
    rv->addLayout(bar);
    richContent = new QTextEdit(right);
    richContent->setObjectName(QStringLiteral("richContent"));
    richContent->setReadOnly(true);
    richContent->setAcceptRichText(false);
    UiKit::PaintBase(richContent, QApplication::palette().color(QPalette::ToolTipBase));
    rv->addWidget(richContent, 1);
    // Only the content pane (index 1) takes extra width when the window widens, so the grid keeps
    // its width.
    splAccept->setStretchFactor(1, 1);
    splAccept->setSizes({kDefaultWidth, 300});
    UiKit::TrackShownPaneWidth(splAccept);

    // The grid's selection signal is used, so moving by keyboard refreshes the content pane just
    // as a click does.
    connect(sgdAccept, &QTableWidget::itemSelectionChanged, this, &TfraAcceptHistory::sgdAcceptClick);
    connect(sgdAccept, &QTableWidget::cellDoubleClicked, this, &TfraAcceptHistory::sgdAcceptDblClick);
    connect(btnHistorySearch, &QPushButton::clicked, this, &TfraAcceptHistory::btnHistorySearchClick);
    connect(btnActDel, &QPushButton::clicked, this, &TfraAcceptHistory::btnActDelClick);
    connect(btnActEdit, &QPushButton::clicked, this, &TfraAcceptHistory::btnActEditClick);
    // Edit and delete stay disabled until MakeAcceptGrid finds data.
    InitAcceptGrid();
}

void TfraAcceptHistory::InitAcceptGrid()
{
    Log::Detail(QStringLiteral("TfrmMain.InitAcceptGrid"));
    sgdAccept->SetColumns({{QStringLiteral("日時"), 124},
                           {QStringLiteral("顧客名"), 100},
                           {QStringLiteral("件名"), 100},
                           {QStringLiteral("区分"), 80},
                           {QStringLiteral("結果"), 80},
                           {QStringLiteral("対応者"), 80},
                           {QString(), 0, true},
                           {QString(), 0, true},
                           {QString(), 0, true},
                           {QString(), 0, true}});
    btnActEdit->setEnabled(false);
    btnActDel->setEnabled(false);
}

void TfraAcceptHistory::MakeAcceptGrid()
{
    Log::Detail(QStringLiteral("TfrmMain.MakeAcceptGrid"));
    sgdAccept->ClearRows();
    const QList<TAcceptRow> rows = AcceptHistorySql::Day(FHost.Dm(), FHost.HistoryDate());
    // One resize and one repaint for a busy day, not one per row.
    sgdAccept->setUpdatesEnabled(false);
    // The grid is sized once for all rows, with a floor of one row when the day has no records.
    sgdAccept->setRowCount(qMax(1, int(rows.size())));
    for (const TAcceptRow& r : rows)
        sgdAccept->AddRow({r.When(), r.CustName, r.Title, r.TypeName, r.ResultName, r.UserName,
                           QString::number(r.ActNo), QString::number(r.CustNo), r.CustTelNon, r.Content});
    sgdAccept->setUpdatesEnabled(true);
    // Both buttons follow whether the grid holds data, so an empty day leaves them disabled.
    btnActEdit->setEnabled(sgdAccept->HasData());
    btnActDel->setEnabled(sgdAccept->HasData());
    // After a rebuild, the content pane shows whatever row is now selected, or is cleared when
    // none is.
    sgdAcceptClick();
}

void TfraAcceptHistory::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Returning to the tab passes the selected row's caller to the host again, because
    // sgdAcceptClick skips that step while the page is hidden.
    sgdAcceptClick();
}

void TfraAcceptHistory::sgdAcceptClick()
{
    const int row = sgdAccept->SelectedRow();
    if (row < 0) {
        richContent->clear();
        return;
    }
    QString content = sgdAccept->Cell(row, colContent);
    // Stored text may use CRLF line ends; they are turned into LF before display.
    richContent->setPlainText(content.replace(QLatin1String("\r\n"), QLatin1String("\n")));
    // A selection change while the tab is hidden, such as during a rebuild, fills the pane but
    // leaves the host's call number and name alone.
    if (!isVisible()) return;
    FHost.SetCallNumber(sgdAccept->Cell(row, colCustTelNon));
    FHost.SetCallName(sgdAccept->Cell(row, colCustName));
}

void TfraAcceptHistory::sgdAcceptDblClick()
{
    const int row = sgdAccept->SelectedRow();
    if (row < 0) {
        Msg::Warn(QStringLiteral("対応履歴を選択してください。"), this);
        return;
    }
    // This differs from btnActEditClick only in the third argument, which is true here and false
    // there.
    FHost.OpenCustAcceptTab(sgdAccept->Cell(row, colCustTelNon), sgdAccept->Cell(row, colActNo).toInt(), true,
                            QString());
}

void TfraAcceptHistory::btnActEditClick()
{
    const int row = sgdAccept->SelectedRow();
    if (row < 0) {
        Msg::Warn(QStringLiteral("対応履歴を選択してください。"), this);
        return;
    }
    FHost.OpenCustAcceptTab(sgdAccept->Cell(row, colCustTelNon), sgdAccept->Cell(row, colActNo).toInt(), false,
                            QString());
}

void TfraAcceptHistory::btnActDelClick()
{
    const int row = sgdAccept->SelectedRow();
    if (row < 0) {
        Msg::Warn(QStringLiteral("対応履歴を選択してください。"), this);
        return;
    }
    const QString act = sgdAccept->Cell(row, colActNo);
    const QString cust = sgdAccept->Cell(row, colCustNo);
    const QString custTelNon = sgdAccept->Cell(row, colCustTelNon);
    Log::Detail(QStringLiteral("strActNo=") + act + QStringLiteral(" strCustNo=") + cust);
    // A row without a record or customer number, such as an empty filler row, ends here silently,
    // before any confirmation.
    if (act.isEmpty() || cust.isEmpty()) return;
    if (Msg::Show(TMsgKind::Confirmation, QStringLiteral("選択されている対応履歴を削除してよろしいですか？"),
                  mbOK | mbCancel, this) != mbOK)
        return;
    bool okAct = false, okCust = false;
    const int actNo = act.toInt(&okAct);
    const int custNo = cust.toInt(&okCust);
    // Both numbers must parse before anything is deleted; a non-numeric cell shows an error asking
    // for a reload.
    if (!okAct || !okCust) {
        Msg::Error(QStringLiteral("対応履歴の読み込みに失敗しました。対応履歴を再読み込みしてください。"), this);
        return;
    }
    // The record is deleted by its number text. The refreshes then run in order: the customer logs
    // by phone key, the customer's records with custNo and actNo, the host's call history, and
    // this grid last.
    FHost.Dm().DeleteRows(QStringLiteral("ACCEPT_T"), QStringLiteral("ACT_NO"), act);
    FCustPages.RefreshCustLogs(custTelNon);
    FCustPages.RefreshCustAccepts(custNo, actNo);
    FHost.ReloadCallHistory();
    MakeAcceptGrid();
}

void TfraAcceptHistory::btnHistorySearchClick()
{
    FHost.OpenActSearch(false, -1, QString());
}

int TfraAcceptHistory::ActWidth() const
{
    return UiKit::ShownPaneWidth(splAccept);
}

void TfraAcceptHistory::SetActWidth(int width)
{
    // The grid pane gets the given width and the content pane the rest, but never less than 100.
    // For example, width 600 in an 800-pixel splitter gives {600, 200}, and in a 650-pixel
    // splitter it gives {600, 100}.
    splAccept->setSizes({width, qMax(100, splAccept->width() - width)});
}
