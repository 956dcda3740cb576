/*
 * Four tab pages for the call log, handling records, customer list and phone book, all feeding one
 * TDataExport. The host's ExportPaths fills the path fields and check boxes when the dialog opens.
 * Each chosen path is written back to ExportPaths as soon as it is picked, while the check box
 * states are saved in done. During an export, OnProgress runs the event loop, so FRunning stops a
 * second export, a close and done until the export returns.
 */
#include "frm_export_u.h"

#include "clock_u.h"
#include "errors_u.h"
#include "file_dialog_u.h"
#include "log_u.h"
#include "main_host_u.h"
#include "msg_u.h"
#include "settings_u.h"
#include "ui_kit_u.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// The filter order must match kFilterExts, because ChoosePath maps the dialog's 1-based type index
// to an extension through it.
const QStringList kFilters{QStringLiteral("ﾃｷｽﾄ ﾌｧｲﾙ (*.txt)"), QStringLiteral("CSV ﾌｧｲﾙ (*.csv)"),
                           QStringLiteral("ｴｸｾﾙ ﾌｧｲﾙ (*.xls)"), QStringLiteral("ｴｸｾﾙ ﾌｧｲﾙ (*.xlsx)")};
const QString kCrlfCaption = QStringLiteral("CSV（カンマ区切り）ファイルのメモの改行は削除する");
const QStringList kFilterExts{QStringLiteral("txt"), QStringLiteral("csv"), QStringLiteral("xls"), QStringLiteral("xlsx")};
} // namespace

TfrmExport::TfrmExport(TMainHost& host, QWidget* parent)
    : QDialog(parent), FHost(host), FExport(host.Dm(), this)
{
    setObjectName(QStringLiteral("frmExport"));
    setWindowTitle(QStringLiteral("データ出力"));
    Log::Detail(QStringLiteral("TfrmExport.FormCreate"));

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    tabTel = BuildPage(QStringLiteral("Tel"), true, true);
    tabTai = BuildPage(QStringLiteral("Tai"), true, true);
    tabCust = BuildPage(QStringLiteral("Cust"), false, true);
    tabTels = BuildPage(QStringLiteral("Tels"), false, false);
    PageControl1->addTab(tabTel, QStringLiteral("電話履歴"));
    PageControl1->addTab(tabTai, QStringLiteral("対応履歴"));
    PageControl1->addTab(tabCust, QStringLiteral("顧客リスト"));
    PageControl1->addTab(tabTels, QStringLiteral("電話帳リスト"));

    btnOk = UiKit::MakeButton(this, QStringLiteral("btnOk"), QStringLiteral("出力(&E)"));
    btnClose = UiKit::MakeButton(this, QStringLiteral("btnClose"), QStringLiteral("閉じる(&X)"));
    cbxCsvFormula = UiKit::MakeCheck(this, QStringLiteral("cbxCsvFormula"),
                                     QStringLiteral("表計算ソフトで数式として扱われる値を無効にする"));
    cbxCsvFormula->setToolTip(QStringLiteral("CSVファイル（.csv）で「=」「+」「-」「@」で始まる値の先頭に「'」を付けます。"
                                             "他のシステムに取り込むデータでは外してください。"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(ProgressBar1, 1);
    bottom->addWidget(btnOk);
    bottom->addWidget(btnClose);
    auto* v = new QVBoxLayout(this);
    v->addWidget(PageControl1, 1);
    v->addWidget(cbxCsvFormula);
    v->addLayout(bottom);

    connect(btnOk, &QPushButton::clicked, this, &TfrmExport::btnOkClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // The progress bar takes int, so a row count above INT_MAX is capped.
    FExport.OnMaximum = [this](qint64 max) { ProgressBar1->setMaximum(int(qMin<qint64>(max, INT_MAX))); };
    FExport.OnProgress = [this](qint64 done) {
        // Progress is capped at the maximum. processEvents repaints the window and handles clicks
        // during the export, and those clicks are the reason for the FRunning checks.
        ProgressBar1->setValue(int(qMin<qint64>(done, ProgressBar1->maximum())));
        QCoreApplication::processEvents();
    };

    // Every editor and check box used below was created by the BuildPage calls above.
    const TExportPaths& paths = host.ExportPaths();
    edtPath->setText(paths.ExpPath);
    edtTaiPath->setText(paths.ExpTaiPath);
    edtCustPath->setText(paths.ExpCustPath);
    edtTelsPath->setText(paths.ExpTelsPath);
    cbxDelCrlfTel->setChecked(paths.ExportDelCrlfTel);
    cbxDelCrlfTai->setChecked(paths.ExportDelCrlfTai);
    cbxDelCrlfCust->setChecked(paths.ExportDelCrlfCust);
    cbxCsvFormula->setChecked(paths.ExportCsvFormula);
    // The guard matters only for a ".csv" path of the page shown.
    connect(PageControl1, &QTabWidget::currentChanged, this, &TfrmExport::ShowFormulaGuard);
    // The guard check box follows both the page change and each path edit.
    for (QLineEdit* e : {edtPath, edtTaiPath, edtCustPath, edtTelsPath})
        connect(e, &QLineEdit::textChanged, this, &TfrmExport::ShowFormulaGuard);
    ShowFormulaGuard();
    // Tab 1 (handling records) shows only with UseAccept, and tab 2 (customer list) hides when
    // CustDbLink is set. Tab 0 is always visible, which showEvent relies on.
    PageControl1->setTabVisible(1, host.Settings().UseAccept);
    PageControl1->setTabVisible(2, !host.Settings().CustDbLink);
    // Today is only the default; Execute replaces it with the host's history date.
    SetPeriod(Clock::Today());
    resize(560, 260);
    UiKit::ApplyDialogRules(this);
}

TfrmExport::~TfrmExport() = default;

QWidget* TfrmExport::BuildPage(const QString& key, bool period, bool crlf)
{
    // Created without a parent; addTab in the constructor makes the tab widget its owner.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tab") + key);
    auto* g = new QGridLayout(page);
    // The call log page keeps the unsuffixed names edtPath and BtnPath, while the others take the
    // key, as in "edtTaiPath".
    const QString editName = key == QLatin1String("Tel") ? QStringLiteral("edtPath") : QStringLiteral("edt%1Path").arg(key);
    const QString buttonName = key == QLatin1String("Tel") ? QStringLiteral("BtnPath") : QStringLiteral("Btn%1Path").arg(key);
    auto* edit = UiKit::MakeEdit(page, editName, UiKit::TIme::Off);
    auto* button = UiKit::MakeButton(page, buttonName, QStringLiteral("参照..."));
    int row = 0;
    if (period) {
        auto* from = new QDateEdit(page);
        from->setObjectName(QStringLiteral("dtFrom") + key);
        auto* to = new QDateEdit(page);
        to->setObjectName(QStringLiteral("dtTo") + key);
        for (QDateEdit* d : {from, to}) {
            d->setCalendarPopup(true);
            d->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
        }
        auto* h = new QHBoxLayout;
        h->addWidget(from);
        h->addWidget(UiKit::MakeLabel(page, QStringLiteral("～")));
        h->addWidget(to);
        h->addStretch(1);
        g->addWidget(UiKit::MakeLabel(page, QStringLiteral("出力期間")), row, 0);
        // Only the Tel and Tai pages pass period, so the ternaries below fill only the Tel or Tai
        // date fields.
        g->addLayout(h, row++, 1, 1, 2);
        (key == QLatin1String("Tel") ? dtFromTel : dtFromTai) = from;
        (key == QLatin1String("Tel") ? dtToTel : dtToTai) = to;
    }
    g->addWidget(UiKit::MakeLabel(page, QStringLiteral("出力先")), row, 0);
    g->addWidget(edit, row, 1);
    g->addWidget(button, row++, 2);
    // The Tel, Tai and Cust pages pass crlf, so each of the three check box pointers is set, which
    // done relies on. The Tels page has none.
    if (crlf) {
        auto* check = UiKit::MakeCheck(page, QStringLiteral("cbxDelCrlf") + key, kCrlfCaption);
        g->addWidget(check, row++, 1, 1, 2);
        if (key == QLatin1String("Tel")) cbxDelCrlfTel = check;
        else if (key == QLatin1String("Tai")) cbxDelCrlfTai = check;
        else cbxDelCrlfCust = check;
    }
    // A stretch row under the last control keeps the controls at the top of the page.
    g->setRowStretch(row, 1);
    g->setColumnStretch(1, 1);
    if (key == QLatin1String("Tel")) {
        edtPath = edit;
        connect(button, &QPushButton::clicked, this, &TfrmExport::BtnPathClick);
    } else if (key == QLatin1String("Tai")) {
        edtTaiPath = edit;
        connect(button, &QPushButton::clicked, this, &TfrmExport::BtnTaiPathClick);
    } else if (key == QLatin1String("Cust")) {
        edtCustPath = edit;
        connect(button, &QPushButton::clicked, this, &TfrmExport::BtnCustPathClick);
    } else {
        edtTelsPath = edit;
        connect(button, &QPushButton::clicked, this, &TfrmExport::BtnTelsPathClick);
    }
    return page;
}

void TfrmExport::Execute(TMainHost& host)
{
    TfrmExport form(host, host.HostWindow());
    form.SetPeriod(host.HistoryDate());
    Msg::ExecDialog(form);
}

void TfrmExport::SetPeriod(const QDate& date)
{
    // Calls setDate on all four date fields, including those of a tab that is hidden.
    for (QDateEdit* d : {dtFromTel, dtToTel, dtFromTai, dtToTai}) d->setDate(date);
}

void TfrmExport::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Skipped while an export runs, so a re-show does not hide the progress bar or switch pages
    // under it.
    if (!FRunning) {
        ProgressBar1->hide();
        PageControl1->setCurrentIndex(0);
    }
}

void TfrmExport::closeEvent(QCloseEvent* event)
{
    // A running export cannot be cancelled.
    if (FRunning) event->ignore();
    else QDialog::closeEvent(event);
}

void TfrmExport::done(int r)
{
    // Escape and the close button also end in done, so this makes the dialog stay open during an
    // export. It also skips saving the options then.
    if (FRunning) return;
    TExportPaths& paths = FHost.ExportPaths();
    paths.ExportDelCrlfTel = cbxDelCrlfTel->isChecked();
    paths.ExportDelCrlfTai = cbxDelCrlfTai->isChecked();
    paths.ExportDelCrlfCust = cbxDelCrlfCust->isChecked();
    paths.ExportCsvFormula = cbxCsvFormula->isChecked();
    QDialog::done(r);
}

// ---------------------------------------------------------------- paths

void TfrmExport::ChoosePath(const char* logName, QLineEdit* edit, QString& remembered)
{
    Log::Detail(QLatin1String("TfrmExport.") + QLatin1String(logName));
    const QString ext = QFileInfo(edit->text()).suffix().toUpper();
    // The current extension preselects its filter, as 1 to 4 in kFilters order, and any other
    // extension gives 0.
    int type = ext == QLatin1String("TXT") ? 1 : ext == QLatin1String("CSV") ? 2 : ext == QLatin1String("XLS") ? 3
             : ext == QLatin1String("XLSX")                                  ? 4
                                                                             : 0;
    QString path = FileDlg::SaveFileTyped(this, QStringLiteral("出力先"), edit->text(), kFilters, &type);
    if (path.isEmpty()) return;
    // A name typed without an extension takes the chosen type's.
    if (QFileInfo(path).suffix().isEmpty() && type >= 1 && type <= kFilterExts.size()) {
        if (!path.endsWith(u'.')) path += u'.';
        path += kFilterExts.at(type - 1);
    }
    edit->setText(path);
    // Writes into the host's remembered path right away, so it persists even when no export
    // follows.
    remembered = path;
}

void TfrmExport::BtnPathClick()
{
    ChoosePath("BtnPathClick", edtPath, FHost.ExportPaths().ExpPath);
}

void TfrmExport::BtnTaiPathClick()
{
    ChoosePath("BtnTaiPathClick", edtTaiPath, FHost.ExportPaths().ExpTaiPath);
}

void TfrmExport::BtnCustPathClick()
{
    ChoosePath("BtnCustPathClick", edtCustPath, FHost.ExportPaths().ExpCustPath);
}

void TfrmExport::BtnTelsPathClick()
{
    ChoosePath("BtnTelsPathClick", edtTelsPath, FHost.ExportPaths().ExpTelsPath);
}

QLineEdit* TfrmExport::ActivePath() const
{
    QWidget* page = PageControl1->currentWidget();
    // Any page other than the three named gives the call log path.
    return page == tabTai ? edtTaiPath : page == tabCust ? edtCustPath : page == tabTels ? edtTelsPath : edtPath;
}

void TfrmExport::ShowFormulaGuard()
{
    // Only enables or disables the box; its checked state stays and is still handed to FExport.
    cbxCsvFormula->setEnabled(TDataExport::IsCsvPath(ActivePath()->text()));
}

bool TfrmExport::CheckPath(QLineEdit* edit)
{
    const QString problem = TDataExport::PathProblem(edit->text());
    // An empty problem text from PathProblem means the path can be used.
    if (problem.isEmpty()) return true;
    Msg::Warn(problem, this);
    edit->setFocus();
    return false;
}

// ---------------------------------------------------------------- export

bool TfrmExport::RunActivePage()
{
    QWidget* page = PageControl1->currentWidget();
    // The guard flag is set before any export runs, including the phone book export.
    FExport.CsvFormulaGuard = cbxCsvFormula->isChecked();
    if (page == tabTels) {
        Log::Detail(QStringLiteral("TfrmExport.OutTels"));
        // With && a bad path skips the export and returns false, so no completion message follows.
        return CheckPath(edtTelsPath) && FExport.OutTels(edtTelsPath->text());
    }
    Log::Detail(QStringLiteral("TfrmExport.btnOkClick"));
    if (page == tabTel)
        return CheckPath(edtPath) &&
               FExport.ExportLog(edtPath->text(), dtFromTel->date(), dtToTel->date(), cbxDelCrlfTel->isChecked());
    if (page == tabTai)
        return CheckPath(edtTaiPath) &&
               FExport.ExportAccept(edtTaiPath->text(), dtFromTai->date(), dtToTai->date(), cbxDelCrlfTai->isChecked());
    // The customer list is the remaining case, reached only when no earlier branch matched.
    return CheckPath(edtCustPath) && FExport.ExportCust(edtCustPath->text(), cbxDelCrlfCust->isChecked());
}

void TfrmExport::btnOkClick()
{
    if (FRunning) return;
    FRunning = true;
    btnOk->setEnabled(false);
    btnClose->setEnabled(false);
    // Shows 0 out of 100 until the export's OnMaximum sets the real row count.
    ProgressBar1->setMaximum(100);
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    bool ok = false;
    QString error;
    try {
        ok = RunActivePage();
    } catch (const std::exception& e) {
        error = ExceptionText(e);
    }
    FRunning = false;
    btnOk->setEnabled(true);
    btnClose->setEnabled(true);
    ProgressBar1->hide();
    if (!error.isEmpty()) FHost.AppException(error);
    else if (ok) Msg::Info(QStringLiteral("ファイル出力完了しました。"), this);
}
