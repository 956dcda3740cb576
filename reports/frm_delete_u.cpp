/*
 * Turns two year and month pairs into WHERE lines over DT_FROM and deletes the call log rows they
 * cover. TDeleteBounds::From reads the texts with FirstOfMonth and builds the conditions, and
 * RangeText turns the same bounds into the text the dialog shows. The dialog counts the rows under
 * those conditions first, asks with the count, and only then runs the delete. After the delete it
 * refreshes the log view through the host and clears the host's current call number and name.
 */
#include "frm_delete_u.h"

#include "clock_u.h"
#include "errors_u.h"
#include "log_u.h"
#include "main_host_u.h"
#include "msg_u.h"
#include "report_sql_u.h"
#include "ui_kit_u.h"
#include "up_table_u.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// year + "/" + month + "/01" read as a date (year, month, day order). A
// year of one or two digits is one of this century ("26" is 2026); other
// years need all four digits. Full-width digits count as digits.
QDate FirstOfMonth(const QString& year, const QString& month)
{
    // NFKC folds full-width digits such as "２０２６" to ASCII, so toInt can read them.
    const QString ys = year.normalized(QString::NormalizationForm_KC).trimmed();
    const QString ms = month.normalized(QString::NormalizationForm_KC).trimmed();
    bool okY = false, okM = false;
    int y = ys.toInt(&okY);
    const int m = ms.toInt(&okM);
    // Any text toInt cannot read fails here, including an empty year or month. A signed year such
    // as "+26" or "-5" is turned away even though toInt accepts it.
    if (!okY || !okM || ys.startsWith(u'+') || ys.startsWith(u'-')) return QDate();
    // Counts characters, not value: "0" and "00" become 2000, "26" becomes 2026. "123" is
    // rejected, and so is "0999" because its value is below 1000.
    if (ys.size() <= 2) y += 2000;
    else if (ys.size() != 4 || y < 1000) return QDate();
    // An out-of-range month such as 0 or 13 gives an invalid QDate, which callers treat as a bad
    // bound.
    return QDate(y, m, 1);
}

QString Ym(const QDate& d)
{
    // An open bound gives an empty part, so RangeText can show "～2023年06月" for a range with no
    // start.
    return d.isValid() ? d.toString(QStringLiteral("yyyy年MM月")) : QString();
}

QString Ymd(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy/MM/dd"));
}
} // namespace

TDeleteBounds TDeleteBounds::From(const QString& fromYear, const QString& fromMon, const QString& toYear,
                                  const QString& toMon)
{
    TDeleteBounds b;
    bool start = false;
    // A bound is taken when either of its texts is non-empty, so a month without a year gives Bad,
    // not an open bound.
    if (!fromYear.isEmpty() || !fromMon.isEmpty()) {
        const QDate d = FirstOfMonth(fromYear, fromMon);
        if (!d.isValid()) {
            b.Bad = TBad::Start;
            return b;
        }
        // Example: 2023 and 04 give "where DT_FROM >= '2023/04/01'" plus CR LF.
        b.Conditions += QStringLiteral("where DT_FROM >= '") + Ymd(d) + QStringLiteral("'\r\n");
        b.FirstMonth = d;
        start = true;
    }
    if (!toYear.isEmpty() || !toMon.isEmpty()) {
        const QDate d = FirstOfMonth(toYear, toMon);
        if (!d.isValid()) {
            b.Bad = TBad::End;
            // A bad end also drops a valid start, so a failed result never carries half a range.
            b.Conditions.clear();
            b.FirstMonth = QDate();
            return b;
        }
        b.LastMonth = d;
        // The first day of the following month.
        const QDate bound = d.addMonths(1);
        // The end is exclusive at the next month's first day, so every time on the last day of the
        // month counts. Example: 2023 and 06 give "DT_FROM < '2023/07/01'". The line starts with
        // "and" when a start line came first, and with "where" otherwise.
        b.Conditions += (start ? QStringLiteral("and DT_FROM < '") : QStringLiteral("where DT_FROM < '")) + Ymd(bound) +
                        QStringLiteral("'\r\n");
    }
    return b;
}

QString TDeleteBounds::RangeText() const
{
    // With both bounds empty, Conditions is empty too, so this text goes with a delete of every
    // row.
    if (!FirstMonth.isValid() && !LastMonth.isValid()) return QStringLiteral("全期間");
    return Ym(FirstMonth) + QStringLiteral("～") + Ym(LastMonth);
}

TfrmDelete::TfrmDelete(TMainHost& host, QWidget* parent) : QDialog(parent), FHost(host)
{
    setObjectName(QStringLiteral("frmDelete"));
    setWindowTitle(QStringLiteral("発着信履歴データ削除"));
    Log::Detail(QStringLiteral("TfrmDelete.FormCreate"));
    // Both ranges start on the current year and month, so a click with no edits targets this month
    // only.
    const QDate today = Clock::Today();
    EdtFromYear = UiKit::MakeEdit(this, QStringLiteral("EdtFromYear"), UiKit::TIme::Off);
    EdtToYear = UiKit::MakeEdit(this, QStringLiteral("EdtToYear"), UiKit::TIme::Off);
    BoxFromMon = MakeMonth(QStringLiteral("BoxFromMon"));
    BoxToMon = MakeMonth(QStringLiteral("BoxToMon"));
    for (QLineEdit* e : {EdtFromYear, EdtToYear}) {
        e->setText(today.toString(QStringLiteral("yyyy")));
        e->setMaximumWidth(70);
    }
    for (QComboBox* c : {BoxFromMon, BoxToMon}) c->setCurrentText(today.toString(QStringLiteral("MM")));

    auto* box = new QGroupBox(QStringLiteral("削除期間"), this);
    auto* h = new QHBoxLayout(box);
    h->addWidget(EdtFromYear);
    h->addWidget(UiKit::MakeLabel(box, QStringLiteral("年")));
    h->addWidget(BoxFromMon);
    h->addWidget(UiKit::MakeLabel(box, QStringLiteral("月")));
    h->addWidget(UiKit::MakeLabel(box, QStringLiteral("～")));
    h->addWidget(EdtToYear);
    h->addWidget(UiKit::MakeLabel(box, QStringLiteral("年")));
    h->addWidget(BoxToMon);
    h->addWidget(UiKit::MakeLabel(box, QStringLiteral("月")));
    btnOk = UiKit::MakeButton(this, QStringLiteral("btnOk"), QStringLiteral("削除(&D)"));
    btnClose = UiKit::MakeButton(this, QStringLiteral("btnClose"), QStringLiteral("閉じる(&X)"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnClose);
    auto* v = new QVBoxLayout(this);
    v->addWidget(box);
    v->addLayout(buttons);
    // Year, then month, of the first date, then of the second.
    const QList<QWidget*> order{EdtFromYear, BoxFromMon, EdtToYear, BoxToMon, btnOk, btnClose};
    // Chains each widget to the next in the list.
    for (qsizetype i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);

    // An exception from the count or the delete goes to the host's handler, so it never leaves the
    // slot.
    connect(btnOk, &QPushButton::clicked, this, [this] {
        try {
            btnOkClick();
        } catch (const std::exception& e) {
            FHost.AppException(ExceptionText(e));
        }
    });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    UiKit::ApplyDialogRules(this);
}

QComboBox* TfrmDelete::MakeMonth(const QString& name)
{
    auto* c = new QComboBox(this);
    c->setObjectName(name);
    // The month box is editable, so its text may not be one of the listed months. NoInsert keeps
    // typed text out of the list, and FirstOfMonth still checks it.
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    for (int m = 1; m <= 12; ++m) c->addItem(QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')));
    UiKit::SetIme(c, UiKit::TIme::Off);
    return c;
}

void TfrmDelete::Execute(TMainHost& host)
{
    // The dialog lives on the stack for the length of the modal run, with the host's window as
    // parent.
    TfrmDelete form(host, host.HostWindow());
    Msg::ExecDialog(form);
}

void TfrmDelete::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    EdtFromYear->setFocus();
}

void TfrmDelete::btnOkClick()
{
    // The range is checked and its calls counted before the question, so
    // that it can say what will go.
    const TDeleteBounds b =
        TDeleteBounds::From(EdtFromYear->text(), BoxFromMon->currentText(), EdtToYear->text(), BoxToMon->currentText());
    if (b.Bad == TDeleteBounds::TBad::Start) {
        Msg::Warn(QStringLiteral("開始期間を正しく入力してください。"), this);
        EdtFromYear->setFocus();
        return;
    }
    if (b.Bad == TDeleteBounds::TBad::End) {
        Msg::Warn(QStringLiteral("終了期間を正しく入力してください。"), this);
        EdtToYear->setFocus();
        return;
    }
    TReportSql sqls(FHost.Dm());
    const QString range = QStringLiteral("削除期間：") + b.RangeText();
    // value(0) gives 0 when Counts returns no entry, and that leads to the no-data message.
    const qint64 count = sqls.Counts(TReportSql::CountLogSql(b.Conditions)).value(0);
    if (count <= 0) {
        Msg::Info(QStringLiteral("指定された期間の発着信履歴データはありません。\r\n\r\n") + range, this);
        EdtFromYear->setFocus();
        return;
    }
    // The count is formatted with Japanese grouping, so 12345 shows as "12,345". The delete goes
    // ahead only on Yes.
    if (Msg::Show(TMsgKind::Confirmation,
                  QStringLiteral("指定された期間の発着信履歴データを削除してもよろしいですか？\r\n\r\n") + range +
                      QStringLiteral("\r\n削除件数：%1件").arg(QLocale(QLocale::Japanese).toString(count)),
                  mbYes | mbNo, this) != mbYes)
        return;
    Log::Detail(QStringLiteral("TfrmDelete.btnOkClick"));
    const QString sql = TReportSql::DeleteLogSql(b.Conditions);
    Log::Detail(QStringLiteral("dmCmn.sqlWork2.SQL.Text=") + sql);
    // Runs the same conditions that produced the count, so the count shown matches the rows
    // targeted.
    sqls.DeleteLog(sql);
    TUpTable up;
    up.UpLog = true;
    // Only the UpLog flag is set, so the refresh asks for the log alone.
    FHost.RefreshAndNotify(up);
    FHost.SetCallNumber(QString());
    FHost.SetCallName(QString());
    Msg::Info(QStringLiteral("発着信履歴データを削除しました。"), this);
}
