/*
 * Builds and runs the 集計印刷 dialog: a period, a value choice (なし lists calls, 通話回数 counts them), a
 * grouping by phone number or by customer, a direction filter, and two groups that either name one
 * number or cut the count report to its top N. FormCreate restores the options from the settings
 * section TOTAL, and done writes them back whenever the dialog closes. cbxValueChange and
 * cbxItemChange keep the two groups in line with the combos, and GetSqlStr reads only the enabled
 * group. btnPrintClick validates through GetSqlStr. It then either fills PRINT1 through
 * TReportSql::TotalTops for frmPrint1 or reads the call list for frmPrint2, and opens the print
 * preview.
 */
#include "frm_total_u.h"

#include "clock_u.h"
#include "errors_u.h"
#include "log_u.h"
#include "main_host_u.h"
#include "msg_u.h"
#include "settings_u.h"
#include "ui_kit_u.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

namespace {
// Settings section that FormCreate reads and WriteOptions writes; every option key of this dialog
// lives under it.
const QString kSection = QStringLiteral("TOTAL");

// Date picker with a popup calendar and year/month/day display, used for both ends of the period.
QDateEdit* MakeDate(QWidget* parent, const QString& name)
{
    auto* d = new QDateEdit(parent);
    d->setObjectName(name);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    return d;
}
} // namespace

// Widgets are created here and in BuildGroup before any connect, because the connections below
// take the member pointers that BuildGroup fills. FormCreate runs only after the connections
// exist, so its setChecked calls on the top-N boxes already switch the count boxes through
// toggled.
TfrmTotal::TfrmTotal(TMainHost& host, QWidget* parent)
    : QDialog(parent), SearchPick(ReportSearch::Picker(host)), FHost(host), FSettings(host.Settings()),
      FSql(host.Dm())
{
    setObjectName(QStringLiteral("frmTotal"));
    setWindowTitle(QStringLiteral("集計印刷"));

    dtpFrom = MakeDate(this, QStringLiteral("dtpFrom"));
    dtpTo = MakeDate(this, QStringLiteral("dtpTo"));
    cbxValue = new QComboBox(this);
    cbxValue->setObjectName(QStringLiteral("cbxValue"));
    cbxItem = new QComboBox(this);
    cbxItem->setObjectName(QStringLiteral("cbxItem"));
    // Index 0 groups by phone number and index 1 by customer; cbxItemChange, GetSqlStr and
    // btnPrintClick all test currentIndex() == 1 for the customer grouping.
    cbxItem->addItems({QStringLiteral("発着信電話番号別"), QStringLiteral("顧客別（代表電話番号別）")});

    auto* top = new QGridLayout;
    top->addWidget(UiKit::MakeLabel(this, QStringLiteral("集計期間")), 0, 0);
    auto* period = new QHBoxLayout;
    period->addWidget(dtpFrom);
    period->addWidget(UiKit::MakeLabel(this, QStringLiteral("～")));
    period->addWidget(dtpTo);
    period->addStretch(1);
    top->addLayout(period, 0, 1, 1, 3);
    top->addWidget(UiKit::MakeLabel(this, QStringLiteral("集計")), 1, 0);
    top->addWidget(cbxValue, 1, 1);
    top->addWidget(UiKit::MakeLabel(this, QStringLiteral("項目")), 1, 2);
    top->addWidget(cbxItem, 1, 3);

    auto* kubunBox = new QGroupBox(QStringLiteral("発着"), this);
    kubunBox->setObjectName(QStringLiteral("grpKubun"));
    auto* kh = new QHBoxLayout(kubunBox);
    // Button ids 0, 1 and 2 are the positions in kinds and are the Kubun values TotalSql tests: 0
    // filters incoming calls, 1 outgoing calls, and 2 adds no filter.
    rgpKubun = new QButtonGroup(this);
    const QStringList kinds{QStringLiteral("着信"), QStringLiteral("発信"), QStringLiteral("全て")};
    for (int i = 0; i < kinds.size(); ++i) {
        auto* rb = new QRadioButton(kinds.at(i), kubunBox);
        rb->setObjectName(QStringLiteral("rbKubun%1").arg(i));
        rgpKubun->addButton(rb, i);
        kh->addWidget(rb);
    }
    kh->addStretch(1);
    // Incoming stays the default unless FormCreate applies a stored KUBUN that names an existing
    // button.
    rgpKubun->button(0)->setChecked(true);

    btnPrint = UiKit::MakeButton(this, QStringLiteral("btnPrint"), QStringLiteral("OK(&O)"), QStringLiteral("印刷プレビューを表示します。"));
    btnClose = UiKit::MakeButton(this, QStringLiteral("btnClose"), QStringLiteral("閉じる(&X)"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnPrint);
    buttons->addWidget(btnClose);

    auto* v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addWidget(kubunBox);
    // Phone-number group first, then customer group; each call stores its widgets in the members
    // of its side.
    v->addWidget(BuildGroup(false));
    v->addWidget(BuildGroup(true));
    v->addStretch(1);
    v->addLayout(buttons);

    connect(cbxValue, &QComboBox::currentIndexChanged, this, &TfrmTotal::cbxValueChange);
    connect(cbxItem, &QComboBox::currentIndexChanged, this, &TfrmTotal::cbxItemChange);
    // Each count box follows its top-N check box, so a number can only be typed while the cut is
    // on.
    connect(chkTelTop, &QCheckBox::toggled, edtTelNum, &QWidget::setEnabled);
    connect(chkCustTop, &QCheckBox::toggled, edtCustNum, &QWidget::setEnabled);
    // textEdited fires only on typing, not on setText, which is why the reference buttons call the
    // change handlers themselves.
    connect(edtTelNo, &QLineEdit::textEdited, this, &TfrmTotal::edtTelNoChange);
    connect(edtCustTel, &QLineEdit::textEdited, this, &TfrmTotal::edtCustTelChange);
    connect(btnTelRef, &QPushButton::clicked, this, &TfrmTotal::btnTelRefClick);
    connect(btnCustRef, &QPushButton::clicked, this, &TfrmTotal::btnCustRefClick);
    // A std::exception from printing, such as a failed PRINT1 write, goes to the host's handler
    // instead of leaving the slot.
    connect(btnPrint, &QPushButton::clicked, this, [this] {
        try {
            btnPrintClick();
        } catch (const std::exception& e) {
            // The window stays open; the application's handler reports.
            FHost.AppException(ExceptionText(e));
        }
    });
    // Closing through reject also goes through done, which saves the options.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    FormCreate();
    UiKit::ApplyDialogRules(this);
}

TfrmTotal::~TfrmTotal() = default;

// Builds one of the two filter groups, phone number (cust false) or customer (cust true), names
// its widgets with the Tel or Cust prefix and stores them in that side's members. The two radio
// buttons get a button group of their own per box, so each box keeps its own all/one choice.
QWidget* TfrmTotal::BuildGroup(bool cust)
{
    auto* box = new QGroupBox(cust ? QStringLiteral("代表番号") : QStringLiteral("発着信番号"), this);
    box->setObjectName(cust ? QStringLiteral("grpCust") : QStringLiteral("grpTel"));
    const QString p = cust ? QStringLiteral("Cust") : QStringLiteral("Tel");
    auto* all = new QRadioButton(QStringLiteral("全体指定"), box);
    all->setObjectName(QStringLiteral("rb%1All").arg(p));
    auto* one = new QRadioButton(QStringLiteral("個別指定"), box);
    one->setObjectName(QStringLiteral("rb%1One").arg(p));
    auto* group = new QButtonGroup(box);
    group->addButton(all);
    group->addButton(one);
    auto* top = UiKit::MakeCheck(box, QStringLiteral("chk%1Top").arg(p), QStringLiteral("上位表示件数"));
    auto* num = new QSpinBox(box);
    num->setObjectName(cust ? QStringLiteral("edtCustNum") : QStringLiteral("edtTelNum"));
    // GetSqlStr refuses a zero while the all radio is on; TotalTops treats any value below 1 as no
    // cut.
    num->setRange(INT_MIN, INT_MAX); // no bounds: negative values print everything
    num->setMinimumWidth(80);
    auto* edt = UiKit::MakeEdit(box, cust ? QStringLiteral("edtCustTel") : QStringLiteral("edtTelNo"), UiKit::TIme::Off);
    edt->setMinimumWidth(150);
    auto* ref = UiKit::MakeButton(box, QStringLiteral("btn%1Ref").arg(p), QStringLiteral("参照..."));
    auto* name = UiKit::MakeLabel(box, QString(), QStringLiteral("lbl%1Name").arg(p));
    name->setMinimumWidth(180);

    auto* g = new QGridLayout(box);
    g->addWidget(all, 0, 0);
    g->addWidget(top, 0, 1);
    auto* n = new QHBoxLayout;
    n->addWidget(num);
    n->addWidget(UiKit::MakeLabel(box, QStringLiteral("件")));
    n->addStretch(1);
    g->addLayout(n, 0, 2, 1, 2);
    g->addWidget(one, 1, 0);
    g->addWidget(edt, 1, 1);
    g->addWidget(ref, 1, 2);
    g->addWidget(name, 1, 3);
    g->setColumnStretch(3, 1);

    if (cust) {
        grpCust = box, rbCustAll = all, rbCustOne = one, chkCustTop = top, edtCustNum = num, edtCustTel = edt,
        btnCustRef = ref, lblCustName = name;
    } else {
        grpTel = box, rbTelAll = all, rbTelOne = one, chkTelTop = top, edtTelNum = num, edtTelNo = edt,
        btnTelRef = ref, lblTelName = name;
    }
    return box;
}

// Shows the dialog modally over the host window; the host's history date replaces the today period
// that FormCreate set in the constructor. The form lives on the stack, so its state ends with this
// call.
void TfrmTotal::Execute(TMainHost& host)
{
    TfrmTotal form(host, host.HostWindow());
    form.SetPeriod(host.HistoryDate(), host.HistoryDate());
    Msg::ExecDialog(form);
}

void TfrmTotal::SetPeriod(const QDate& from, const QDate& to)
{
    dtpFrom->setDate(from);
    dtpTo->setDate(to);
}

// ---------------------------------------------------------------- options

void TfrmTotal::FormCreate()
{
    Log::Detail(QStringLiteral("TfrmTotal.FormCreate"));
    // Today is only the default; Execute overwrites it with the history date.
    SetPeriod(Clock::Today(), Clock::Today());
    auto flag = [this](const char* key) { return FSettings.ReadFlag(kSection, QLatin1String(key)); };
    (flag("CUST_ALL") ? rbCustAll : rbCustOne)->setChecked(true);
    (flag("TEL_ALL") ? rbTelAll : rbTelOne)->setChecked(true);
    chkCustTop->setChecked(flag("CUST_TOP"));
    // Enabled explicitly as well, because setChecked emits toggled only when the state changes,
    // and an unchecked box would otherwise leave the count box enabled.
    edtCustNum->setEnabled(chkCustTop->isChecked());
    chkTelTop->setChecked(flag("TEL_TOP"));
    edtTelNum->setEnabled(chkTelTop->isChecked());
    // Both counts default to 10 when the key is missing.
    edtCustNum->setValue(FSettings.ReadInt(kSection, QStringLiteral("CUST_NUM"), 10));
    edtTelNum->setValue(FSettings.ReadInt(kSection, QStringLiteral("TEL_NUM"), 10));
    const int kubun = FSettings.ReadInt(kSection, QStringLiteral("KUBUN"), 0);
    // button returns null for an id outside 0..2, such as the -1 written when no radio was
    // checked, and the default radio then stays on.
    if (QAbstractButton* b = rgpKubun->button(kubun)) b->setChecked(true);
    {
        // Signals are blocked while the items are added and the index is restored, so
        // cbxValueChange runs once, below, with the final index.
        const QSignalBlocker block(cbxValue);
        cbxValue->addItems({QStringLiteral("なし"), QStringLiteral("通話回数")});
        // qBound keeps the stored index in -1..1: 5 becomes 1 (通話回数), and -3 becomes -1 (no
        // selection), which cbxValueChange treats like なし.
        cbxValue->setCurrentIndex(qBound(-1, FSettings.ReadInt(kSection, QStringLiteral("VALUE"), 1), 1));
    }
    // Called by hand because the blocked signal did not fire. Outside count mode it also sets
    // cbxItem to 0 and disables it.
    cbxValueChange();
    {
        const QSignalBlocker block(cbxItem);
        // The stored grouping is restored only in count mode; in list mode cbxItem stays at 0 as
        // cbxValueChange left it.
        if (cbxItem->isEnabled())
            cbxItem->setCurrentIndex(qBound(-1, FSettings.ReadInt(kSection, QStringLiteral("ITEM"), 0), 1));
    }
    // Called directly so that the group matching the final grouping is shown even when the index
    // did not change.
    cbxItemChange();
}

// Stores the current choices under TOTAL as text and flags. A -1 index or id is stored as it is
// and is caught on reading by FormCreate's bounds and its null button check.
void TfrmTotal::WriteOptions()
{
    FSettings.WriteText(kSection, QStringLiteral("VALUE"), QString::number(cbxValue->currentIndex()));
    FSettings.WriteText(kSection, QStringLiteral("ITEM"), QString::number(cbxItem->currentIndex()));
    FSettings.WriteText(kSection, QStringLiteral("KUBUN"), QString::number(rgpKubun->checkedId()));
    FSettings.WriteFlag(kSection, QStringLiteral("TEL_ALL"), rbTelAll->isChecked());
    FSettings.WriteFlag(kSection, QStringLiteral("CUST_ALL"), rbCustAll->isChecked());
    FSettings.WriteFlag(kSection, QStringLiteral("TEL_TOP"), chkTelTop->isChecked());
    FSettings.WriteFlag(kSection, QStringLiteral("CUST_TOP"), chkCustTop->isChecked());
    FSettings.WriteText(kSection, QStringLiteral("TEL_NUM"), QString::number(edtTelNum->value()));
    FSettings.WriteText(kSection, QStringLiteral("CUST_NUM"), QString::number(edtCustNum->value()));
}

// Whatever result ends the dialog, the options are saved before the base class closes it.
void TfrmTotal::done(int r)
{
    WriteOptions();
    QDialog::done(r);
}

// ---------------------------------------------------------------- enabling

void TfrmTotal::cbxValueChange()
{
    // Count mode (index 1) enables the grouping and top-N controls and forces both groups to all
    // numbers, because the one radios are disabled in that mode. Any other index returns to the
    // phone-number grouping, clears both top-N boxes and enables picking a single number.
    const bool count = cbxValue->currentIndex() == 1;
    if (count) {
        cbxItem->setEnabled(true);
        rbTelAll->setChecked(true);
        rbCustAll->setChecked(true);
    } else {
        // setCurrentIndex emits currentIndexChanged when the index moves, so cbxItemChange also
        // runs from here.
        cbxItem->setCurrentIndex(0);
        cbxItem->setEnabled(false);
        chkTelTop->setChecked(false);
        chkCustTop->setChecked(false);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{rbTelOne, edtTelNo, btnTelRef, rbCustOne, edtCustTel, btnCustRef})
        w->setEnabled(!count);
    for (QWidget* w : std::initializer_list<QWidget*>{chkTelTop, edtTelNum, chkCustTop, edtCustNum}) w->setEnabled(count);
}

void TfrmTotal::cbxItemChange()
{
    // Only the group of the current grouping is visible and enabled. GetSqlStr reads a group only
    // when it is enabled, so a hidden group's choices never reach the statement.
    const bool byCust = cbxItem->currentIndex() == 1;
    grpTel->setVisible(!byCust);
    grpTel->setEnabled(!byCust);
    grpCust->setVisible(byCust);
    grpCust->setEnabled(byCust);
    const QColor window = QApplication::palette().color(QPalette::Base);
    const QColor face = QApplication::palette().color(QPalette::Button);
    // The edits of the inactive side are painted in the button face colour and those of the active
    // side in the base colour.
    for (QWidget* w : std::initializer_list<QWidget*>{edtTelNo, edtTelNum}) UiKit::PaintBase(w, byCust ? face : window);
    for (QWidget* w : std::initializer_list<QWidget*>{edtCustTel, edtCustNum}) UiKit::PaintBase(w, byCust ? window : face);
}

void TfrmTotal::edtTelNoChange()
{
    // Typing a number selects the one radio and shows the caller registered for that number, or
    // nothing when the number is unknown.
    rbTelOne->setChecked(true);
    lblTelName->setText(FSql.TelCaller(edtTelNo->text()));
}

void TfrmTotal::edtCustTelChange()
{
    rbCustOne->setChecked(true);
    QString name;
    // Shows the customer's name when the number belongs to a customer with a name; otherwise it
    // shows the caller name of the phone number, which is empty when there is none.
    if (!FSql.CustExists(edtCustTel->text(), &name) || name.isEmpty()) name = FSql.TelCaller(edtCustTel->text());
    lblCustName->setText(name);
}

void TfrmTotal::btnTelRefClick()
{
    // An empty SearchPick or an empty result leaves the box unchanged; the phone-number search
    // passes 0.
    const QString picked = SearchPick ? SearchPick(this, 0) : QString();
    if (picked.isEmpty()) return;
    edtTelNo->setText(picked);
    // Called directly because setText does not emit textEdited.
    edtTelNoChange();
}

void TfrmTotal::btnCustRefClick()
{
    // The customer search passes 3 when CustDbLink is set and 2 otherwise.
    const QString picked = SearchPick ? SearchPick(this, FSettings.CustDbLink ? 3 : 2) : QString();
    if (picked.isEmpty()) return;
    edtCustTel->setText(picked);
    edtCustTelChange();
}

// ---------------------------------------------------------------- statement

QString TfrmTotal::Warn(const QString& text, QWidget* focus)
{
    // The caller returns this empty string, which btnPrintClick takes as the signal to stop.
    Msg::Warn(text, this);
    focus->setFocus();
    return QString();
}

QString TfrmTotal::GetSqlStr()
{
    Log::Detail(QStringLiteral("TfrmTotal.GetSqlStr"));
    TTotalQuery q;
    // Options go into TTotalQuery first; TelNo and CustTel stay empty unless a single number is
    // chosen and passes the checks below.
    q.CountMode = cbxValue->currentIndex() == 1;
    q.ByCustomer = cbxItem->currentIndex() == 1;
    q.Kubun = rgpKubun->checkedId();
    q.From = dtpFrom->date();
    q.To = dtpTo->date();
    const QString nOfZero = QStringLiteral("上位表示件数を１以上で設定してください。");
    // Only the enabled group is validated: grpCust under the customer grouping, otherwise grpTel.
    if (grpTel->isEnabled()) {
        if (!rbTelAll->isChecked()) {
            const QString tel = edtTelNo->text();
            if (tel.isEmpty()) return Warn(QStringLiteral("発着信電話番号を指定してください。"), edtTelNo);
            // A single phone number must exist among the registered numbers; a single customer
            // number must exist as a customer, checked below.
            if (!FSql.TelExists(tel))
                return Warn(QStringLiteral("登録されている電話番号を指定してください。"), edtTelNo);
            q.TelNo = tel;
        } else if (edtTelNum->value() == 0) {
            return Warn(nOfZero, edtTelNum);
        }
    }
    if (grpCust->isEnabled()) {
        if (!rbCustAll->isChecked()) {
            const QString tel = edtCustTel->text();
            if (tel.isEmpty()) return Warn(QStringLiteral("顧客を指定してください。"), edtCustTel);
            if (!FSql.CustExists(tel))
                return Warn(QStringLiteral("登録されている顧客を指定してください。"), edtCustTel);
            q.CustTel = tel;
        } else if (edtCustNum->value() == 0) {
            return Warn(nOfZero, edtCustNum);
        }
    }
    return TReportSql::TotalSql(q);
}

// Logs the call and hands it to FSql, which also rewrites PRINT1.
QList<TPrint> TfrmTotal::TotalTops(int n, const QString& sql)
{
    Log::Detail(QStringLiteral("TfrmTotal.TotalTops"));
    return FSql.TotalTops(n, sql);
}

void TfrmTotal::btnPrintClick()
{
    Log::Detail(QStringLiteral("TfrmTotal.btnPrintClick"));
    const QString sql = GetSqlStr();
    if (sql.isEmpty()) return;
    Log::Detail(QStringLiteral("strSql=") + sql);
    const bool byCust = cbxItem->currentIndex() == 1;
    // Count mode prints the counted rows through frmPrint1; otherwise the call list prints through
    // frmPrint2.
    if (cbxValue->currentIndex() == 1) {
        frmPrint1.lblValueHead = QStringLiteral("通話回数[回]");
        const bool top = byCust ? chkCustTop->isChecked() : chkTelTop->isChecked();
        // -1 disables the cut when the active group's top-N box is off. Example: top ticked with 5
        // gives at most 5 rows plus one その他 row holding the sum of the rest.
        const int n = top ? (byCust ? edtCustNum->value() : edtTelNum->value()) : -1;
        // TotalTops has already rewritten PRINT1 here, also for an empty result. The その他 row is
        // sorted by its sum like any other row: with rows 9 and 7 and その他 at 20, その他 prints first.
        QList<TPrint> rows = TotalTops(n, sql);
        // Printed from the rows computed here (what PRINT1 holds for this
        // copy), highest count first; equal counts keep their order.
        std::stable_sort(rows.begin(), rows.end(), [](const TPrint& a, const TPrint& b) { return a.TOTAL > b.TOTAL; });
        frmPrint1.lblTitle = byCust ? QStringLiteral("顧客別") : QStringLiteral("発着信電話番号別");
        frmPrint1.lblNumberHead = byCust ? QStringLiteral("代表電話番号") : QStringLiteral("電話番号");
        frmPrint1.lblNameHead = byCust ? QStringLiteral("顧客名") : QStringLiteral("名前");
        frmPrint1.lblCountHead = QStringLiteral("NO");
        // An empty result shows the info message and opens no preview.
        if (rows.isEmpty()) return NothingToPrint();
        Printing::Preview(this, frmPrint1.Job(rows, Clock::Now()));
    } else {
        frmPrint2.lblTitle = byCust ? QStringLiteral("顧客別") : QStringLiteral("発着信電話番号別");
        // The list statement orders by LOG_NO, so calls print in log order.
        const QList<TCallListRow> rows = FSql.CallList(sql);
        if (rows.isEmpty()) return NothingToPrint();
        Printing::Preview(this, frmPrint2.Job(rows, Clock::Now()));
    }
}

void TfrmTotal::NothingToPrint()
{
    // An empty result prints nothing; a blank preview would look like a fault.
    Log::Detail(QStringLiteral("TfrmTotal.btnPrintClick no data"));
    Msg::Info(QStringLiteral("指定された条件に該当する発着信履歴データはありません。"), this);
}
