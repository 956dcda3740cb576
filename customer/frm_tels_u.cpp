/*
 * Edits the TELS phone book one row at a time, in a fixed-size dialog whose four fields hold
 * TEL_NO, CUST_TEL_NON, CALLER and READ_NAME. SetButton is the one place that switches between
 * Browse, Edit and Add, and it decides which fields and buttons are enabled. Add and Edit first
 * copy the shown fields into FSaved so that Cancel can put them back. OK validates the fields, may
 * create a customer, writes the row and returns to Browse. Every stored write or delete sets
 * FChanged, which SearchShowModal clears on entry and ShowTelBook reads afterwards to refresh the
 * host. Picking a row or a customer runs a nested TfrmSearch in Tels or Cust mode.
 */
#include "frm_tels_u.h"

#include "cust_sql_u.h"
#include "dm_cmn_u.h"
#include "field_check_u.h"
#include "frm_search_u.h"
#include "log_u.h"
#include "main_host_u.h"
#include "msg_u.h"
#include "settings_u.h"
#include "speech_u.h"
#include "ui_kit_u.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmTels::TfrmTels(TMainHost& host, QWidget* parent) : QDialog(parent), FHost(host)
{
    setObjectName(QStringLiteral("frmTels"));
    setWindowTitle(QStringLiteral("電話帳登録"));

    // The number fields start with the input method off, and the two name fields start in hiragana
    // mode.
    edtTelNo = UiKit::MakeEdit(this, QStringLiteral("edtTelNo"), UiKit::TIme::Off);
    edtCustTelNon = UiKit::MakeEdit(this, QStringLiteral("edtCustTelNon"), UiKit::TIme::Off);
    edtCaller = UiKit::MakeEdit(this, QStringLiteral("edtCaller"), UiKit::TIme::Hiragana);
    edtReadName = UiKit::MakeEdit(this, QStringLiteral("edtReadName"), UiKit::TIme::Hiragana);
    btnLink = UiKit::MakeButton(this, QStringLiteral("btnLink"), QStringLiteral("顧客情報に関連付けする..."));
    btnTest = UiKit::MakeButton(this, QStringLiteral("btnTest"), QStringLiteral("テスト"));
    lblNote = UiKit::MakeLabel(this, QStringLiteral("※ひらがなと全角カナしか音声対応していません。"),
                               QStringLiteral("lblNote"));
    QPalette pal = lblNote->palette();
    pal.setColor(QPalette::WindowText, QColor(128, 0, 0));
    lblNote->setPalette(pal);
    QFont small = lblNote->font();
    // A font sized in points reports pixelSize() as -1, which falls back to 11 pixels. Otherwise
    // the note is one pixel smaller with a floor of 9, so 12 becomes 11 and 9 stays 9.
    small.setPixelSize(qMax(9, small.pixelSize() > 0 ? small.pixelSize() - 1 : 11));
    lblNote->setFont(small);

    // Labels sit in column 0, fields in column 1 and the two helper buttons in column 2. The name
    // field and the note span columns 1 and 2 because no button shares their row.
    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(6);
    fields->setVerticalSpacing(4);
    fields->addWidget(UiKit::MakeLabel(this, QStringLiteral("電話番号")), 0, 0);
    fields->addWidget(edtTelNo, 0, 1);
    fields->addWidget(UiKit::MakeLabel(this, QStringLiteral("代表電話番号")), 1, 0);
    fields->addWidget(edtCustTelNon, 1, 1);
    fields->addWidget(btnLink, 1, 2);
    fields->addWidget(UiKit::MakeLabel(this, QStringLiteral("名前")), 2, 0);
    fields->addWidget(edtCaller, 2, 1, 1, 2);
    fields->addWidget(UiKit::MakeLabel(this, QStringLiteral("音声読上名")), 3, 0);
    fields->addWidget(edtReadName, 3, 1);
    fields->addWidget(btnTest, 3, 2);
    fields->addWidget(lblNote, 4, 1, 1, 2);
    fields->setColumnMinimumWidth(1, 220);

    btnAdd = UiKit::MakeButton(this, QStringLiteral("btnAdd"), QStringLiteral("追加(&A)"));
    btnEdit = UiKit::MakeButton(this, QStringLiteral("btnEdit"), QStringLiteral("編集(&E)"));
    btnDel = UiKit::MakeButton(this, QStringLiteral("btnDel"), QStringLiteral("削除(&D)"));
    btnSearch = UiKit::MakeButton(this, QStringLiteral("btnSearch"), QStringLiteral("検索(&S)"));
    btnOk = UiKit::MakeButton(this, QStringLiteral("btnOk"), QStringLiteral("OK(&O)"));
    btnCancel = UiKit::MakeButton(this, QStringLiteral("btnCancel"), QStringLiteral("取消(&C)"));
    btnClose = UiKit::MakeButton(this, QStringLiteral("btnClose"), QStringLiteral("閉じる(&X)"));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    for (QPushButton* b : {btnAdd, btnEdit, btnDel, btnSearch, btnOk, btnCancel, btnClose}) buttons->addWidget(b);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(10, 10, 10, 10);
    v->setSpacing(10);
    v->addLayout(fields);
    v->addLayout(buttons);
    // The dialog is fixed to its layout's size hint, so it cannot be resized and has no gap where
    // a hidden link button would be.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // Linking to a customer is offered only when CustDbLink is off. The same setting also stops OK
    // from offering to create a customer.
    btnLink->setVisible(!host.Settings().CustDbLink);
    connect(btnAdd, &QPushButton::clicked, this, &TfrmTels::btnAddClick);
    connect(btnEdit, &QPushButton::clicked, this, &TfrmTels::btnEditClick);
    connect(btnDel, &QPushButton::clicked, this, &TfrmTels::btnDelClick);
    connect(btnSearch, &QPushButton::clicked, this, &TfrmTels::btnSearchClick);
    connect(btnOk, &QPushButton::clicked, this, &TfrmTels::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmTels::btnCancelClick);
    // Close simply accepts. It is enabled only in Browse, where btnOk is disabled, so done lets it
    // through without a question.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnLink, &QPushButton::clicked, this, &TfrmTels::btnLinkClick);
    connect(btnTest, &QPushButton::clicked, this, &TfrmTels::btnTestClick);
    // Edit and delete follow the fields they depend on.
    for (QLineEdit* e : {edtTelNo, edtCaller, edtReadName})
        connect(e, &QLineEdit::textChanged, this, [this] {
            // This re-runs only in Browse, where the fields are disabled and only ShowTels changes
            // their text. In Edit and Add the mode's own button states must stay as they are.
            if (FMode == TMode::Browse) SetButton(TMode::Browse);
        });
    UiKit::ApplyDialogRules(this);
    // The dialog starts in Browse with empty fields, so Edit and Delete stay disabled until a row
    // is shown.
    SetButton(TMode::Browse);
}

void TfrmTels::SetButton(TMode mode)
{
    // The number is the row's key and is editable only in Add. The other three fields are editable
    // in both Edit and Add.
    FMode = mode;
    const bool browse = mode == TMode::Browse;
    // Read-only fields get the tooltip background and editable ones the normal base colour, so the
    // mode shows on the fields themselves.
    const QColor info = QApplication::palette().color(QPalette::ToolTipBase);
    const QColor window = QApplication::palette().color(QPalette::Base);
    edtTelNo->setEnabled(mode == TMode::Add);
    UiKit::PaintBase(edtTelNo, mode == TMode::Add ? window : info);
    for (QLineEdit* e : {edtCustTelNon, edtCaller, edtReadName}) {
        e->setEnabled(!browse);
        UiKit::PaintBase(e, browse ? info : window);
    }
    for (QLineEdit* e : {edtTelNo, edtCustTelNon, edtCaller, edtReadName}) UiKit::KeepTextWhenDisabled(e);
    btnLink->setEnabled(!browse);
    btnAdd->setEnabled(browse);
    // Edit needs a number because the number is the row's key. Delete is allowed as soon as any of
    // the number, name or reading holds text.
    btnEdit->setEnabled(browse && !edtTelNo->text().isEmpty());
    btnDel->setEnabled(browse && !(edtTelNo->text().isEmpty() && edtCaller->text().isEmpty() &&
                                   edtReadName->text().isEmpty()));
    btnSearch->setEnabled(browse);
    // OK and Cancel work only while editing, and the other actions only while browsing, so no
    // search or add can start over unsaved input.
    btnOk->setEnabled(!browse);
    btnCancel->setEnabled(!browse);
    btnClose->setEnabled(browse);
}

void TfrmTels::ShowTels(const TTels& t)
{
    edtTelNo->setText(t.TEL_NO);
    edtCustTelNon->setText(t.CUST_TEL_NON);
    edtCaller->setText(t.CALLER);
    edtReadName->setText(t.READ_NAME);
}

TTels TfrmTels::Fields() const
{
    // Returns the text as shown, hyphens included, in the same field order that ShowTels reads.
    return {edtTelNo->text(), edtCustTelNon->text(), edtCaller->text(), edtReadName->text()};
}

int TfrmTels::SearchShowModal(const QString& telNo, TTels& tels)
{
    Log::Detail(QStringLiteral("TfrmTels.SearchShowModal"));
    // Cleared on each run, so Changed reports only what this run stored.
    FChanged = false;
    TTels row;
    // A number typed with hyphens finds the row stored without them.
    FHost.Dm().GetTels(StripHyphen(telNo), row);
    // Keeps the number of the row actually loaded, not the typed text, so ShowTelBook can later
    // tell whether another number was chosen.
    FOpenedTelNo = row.TEL_NO;
    ShowTels(row);
    SetButton(TMode::Browse);
    const int result = Msg::ExecDialog(*this);
    // The caller gets the fields as they are when the dialog closes, whether or not they were
    // stored.
    tels = Fields();
    return result;
}

void TfrmTels::btnAddClick()
{
    // The fields are saved before they are cleared, so Cancel brings back the row that was being
    // browsed.
    FSaved = Fields();
    SetButton(TMode::Add);
    // The fields are cleared only after the mode is Add, so the text-change handler does not
    // re-apply Browse.
    ShowTels(TTels());
    edtTelNo->setFocus();
}

void TfrmTels::btnEditClick()
{
    SetButton(TMode::Edit);
    FSaved = Fields();
    // Focus goes to the first editable field, because the number stays locked outside Add.
    edtCustTelNon->setFocus();
}

void TfrmTels::btnCancelClick()
{
    // The saved fields are restored while the dialog is still in Edit or Add. SetButton then
    // recomputes Edit and Delete from the restored text.
    ShowTels(FSaved);
    SetButton(TMode::Browse);
}

void TfrmTels::btnDelClick()
{
    if (Msg::Show(TMsgKind::Confirmation, QStringLiteral("このデータを削除してもよろしいですか？"), mbYes | mbNo, this) ==
        mbYes) {
        FChanged = true;
        // The row is deleted by the number exactly as shown in the field. FChanged is set as soon
        // as the user confirms.
        FHost.Dm().DeleteRows(QStringLiteral("TELS"), QStringLiteral("TEL_NO"), SqlQuote(edtTelNo->text()));
        ShowTels(TTels());
    }
    // This also runs on No, where it just re-applies Browse to the current text.
    SetButton(TMode::Browse);
}

void TfrmTels::btnSearchClick()
{
    TfrmSearch dlg(FHost.Dm(), FHost.Settings(), TSearchMode::Tels, this);
    // Leaving the search without OK keeps the shown row unchanged.
    if (Msg::ExecDialog(dlg) != QDialog::Accepted) return;
    // Columns 0 to 3 of a Tels search are taken in TTels order: number, customer number, name and
    // reading.
    if (dlg.HasRow()) ShowTels({dlg.Cell(0), dlg.Cell(1), dlg.Cell(2), dlg.Cell(3)});
    SetButton(TMode::Browse);
}

void TfrmTels::btnLinkClick()
{
    TfrmSearch dlg(FHost.Dm(), FHost.Settings(), TSearchMode::Cust, this);
    // Nothing changes unless a customer row was confirmed. That row's column 0 becomes the
    // customer number.
    if (Msg::ExecDialog(dlg) != QDialog::Accepted || !dlg.HasRow()) return;
    edtCustTelNon->setText(dlg.Cell(0));
    // Both names are overwritten without a question only when both are empty. Otherwise the user
    // decides, and on No only the customer number changes.
    if ((edtCaller->text().isEmpty() && edtReadName->text().isEmpty()) ||
        Msg::Show(TMsgKind::Confirmation,
                  QStringLiteral("「名前」と「読み上げ名」も検索された顧客情報で上書きしてもよろしいですか？"),
                  mbYes | mbNo, this) == mbYes) {
        // The customer name from column 1 gets a fixed suffix, and column 2 fills the reading
        // unchanged.
        edtCaller->setText(dlg.Cell(1) + QStringLiteral(" (子番号)"));
        edtReadName->setText(dlg.Cell(2));
    }
}

void TfrmTels::btnTestClick()
{
    TSpeech* speech = FHost.Speech();
    // The setting is checked first. When it is on but the host has no speech object, the test does
    // nothing.
    if (!FHost.Settings().SpeakEnabled) {
        Msg::Warn(QStringLiteral("音声読上げの設定されていません。環境設定画面で設定してください。"), this);
        return;
    }
    if (speech) speech->SpeechTest(edtReadName->text());
}

bool TfrmTels::FieldsStorable()
{
    // The byte limits match the TELS column widths in the base schema: 30 for both numbers and 100
    // for the name and the reading.
    const struct
    {
        QLineEdit* Field;
        const char* Caption;
        int Bytes;
    } fields[] = {{edtTelNo, "電話番号", 30}, {edtCustTelNon, "代表電話番号", 30}, {edtCaller, "名前", 100},
                  {edtReadName, "音声読上名", 100}};
    for (const auto& f : fields) {
        // Checks run in field order and stop at the first failure, so only one warning appears.
        // The failing field gets focus only when the current mode lets it be edited.
        if (!FieldCheck::Storable(QString::fromUtf8(f.Caption), StripHyphen(f.Field->text()), f.Bytes, this)) {
            if (f.Field->isEnabled()) f.Field->setFocus();
            return false;
        }
    }
    return true;
}

void TfrmTels::btnOkClick()
{
    // A row without a number can never be found again.
    if (StripHyphen(edtTelNo->text()).trimmed().isEmpty()) {
        Msg::Warn(QStringLiteral("電話番号を入力してください。"), this);
        if (edtTelNo->isEnabled()) edtTelNo->setFocus();
        return;
    }
    if (!FieldsStorable()) return;
    // Numbers are stored without hyphens, so 03-1234-5678 is written as 0312345678. Names are
    // stored as typed.
    TTels t{StripHyphen(edtTelNo->text()), StripHyphen(edtCustTelNon->text()), edtCaller->text(), edtReadName->text()};
    TdmCmn& dm = FHost.Dm();
    const TSettings& settings = FHost.Settings();
    // A new number with a name may become a customer of its own.
    if (!settings.CustDbLink && !t.TEL_NO.isEmpty() && (t.CUST_TEL_NON.isEmpty() || t.CUST_TEL_NON == t.TEL_NO) &&
        t.CALLER != settings.UnknownName && !CustSql::CustomerExists(dm, t.TEL_NO)) {
        const int answer = Msg::Show(TMsgKind::Confirmation, QStringLiteral("この電話帳データを顧客情報にも登録しますか？"),
                                     mbYes | mbNo | mbCancel, this);
        // Cancel stops the whole save, and No stores only the phone-book row.
        if (answer == mbCancel) return;
        if (answer == mbYes && t.CALLER.trimmed().isEmpty()) {
            // A nameless customer could never be saved again in its own view.
            Msg::Warn(QStringLiteral("顧客名を入力してください。"), this);
            edtCaller->setFocus();
            return;
        }
        if (answer == mbYes) {
            TCust c;
            c.CUST_TEL = t.TEL_NO;
            c.CUST_NAME = t.CALLER;
            c.SEX = -1;
            dm.InsertCustData(c);
            // The number leads to the customer just made.
            t.CUST_TEL_NON = t.TEL_NO;
        }
    }
    // Set before the write, so ShowTelBook refreshes the phone-book views once OK has gone this
    // far.
    FChanged = true;
    // An existing number is updated. A new one is inserted, and an insert that fails falls back to
    // an update.
    if (dm.RowExists(QStringLiteral("TELS"), QStringLiteral("TEL_NO"), SqlQuote(t.TEL_NO))) dm.UpdateTels(t);
    else if (!dm.InsertTels(t)) dm.UpdateTels(t);
    // Shows the stored form, with hyphens removed, before returning to Browse.
    ShowTels(t);
    SetButton(TMode::Browse);
}

void TfrmTels::done(int result)
{
    // btnOk is enabled only in Edit and Add, so it marks unsaved input. Esc, the window's close
    // box and Close all end up here, and any answer but Yes keeps the dialog open.
    if (btnOk->isEnabled() &&
        Msg::Show(TMsgKind::Confirmation,
                  QStringLiteral("データが編集状態です。キャンセルして画面を閉じてもよろしいですか？"), mbYes | mbNo,
                  this) != mbYes)
        return;
    QDialog::done(result);
}

void ShowTelBook(TMainHost& host, const QString& telNo)
{
    // The dialog is shown over the host window. Its result code is not used.
    TfrmTels dlg(host, host.HostWindow());
    TTels tels;
    dlg.SearchShowModal(telNo, tels);
    // The host reloads only when something was stored, whichever way the dialog closed.
    if (dlg.Changed()) {
        TUpTable up;
        up.UpTels = true;
        host.RefreshAndNotify(up);
    }
    // The number box keeps what the user typed unless another number was
    // picked or added in the dialog.
    if (!tels.TEL_NO.isEmpty() && tels.TEL_NO != dlg.OpenedTelNo()) {
        // For example, opened on 0311112222 and closed showing 0322223333: both the number and the
        // name go to the host.
        host.SetCallNumber(tels.TEL_NO);
        host.SetCallName(tels.CALLER);
    } else if (!tels.TEL_NO.isEmpty()) {
        // When the dialog closes on the number it opened with, only the name may have changed, so
        // only the name is copied.
        host.SetCallName(tels.CALLER);
    } else if (!dlg.OpenedTelNo().isEmpty()) {
        // The typed number's row was deleted: it is known now only as a customer, if at all.
        QString name, kana;
        // When no customer matches the number, the name falls back to the configured UnknownName.
        if (!host.Dm().GetCustInfo(dlg.OpenedTelNo(), name, kana)) name = host.Settings().UnknownName;
        host.SetCallName(name);
    }
    // Focus returns to the number box in every case, even when nothing was copied.
    host.FocusCallNumber();
}
