/*
 * Implements the user master window, where each user is added, changed or marked deleted through
 * one form. The constructor builds the input boxes under the grid and wires grid selection, the
 * two buttons and the deleted-rows checkbox. FillGrid loads rows from UserSql into the grid,
 * including two hidden columns. sgdMainClick copies a selected row back into the boxes.
 * btnInsertClick validates the boxes, then lets the stored row state choose an insert or an
 * update, and btnDeleteClick stamps a delete time; after either, MakeMainGrid reloads the grid and
 * empties the boxes.
 */
#include "frm_user_u.h"

#include "check_date_u.h"
#include "clock_u.h"
#include "dm_cmn_u.h"
#include "log_u.h"
#include "user_sql_u.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace {
// An invalid date gives an empty cell; the yyyy/MM/dd pattern is the one sgdMainClick parses back,
// so a shown date round-trips into the date boxes.
QString DateCell(const QDate& d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy/MM/dd")) : QString();
}
} // namespace

TfrmUser::TfrmUser(TdmCmn& dm, QWidget* parent)
    : TMasterWindow(parent, QStringLiteral("frmUser"), QStringLiteral("担当者登録"),
                    {{QStringLiteral("ユーザID"), 75},
                     {QStringLiteral("ユーザ名"), 170},
                     {QStringLiteral("権限"), 60},
                     {QStringLiteral("表示順"), 75},
                     {QStringLiteral("有効日"), 90},
                     {QStringLiteral("無効日"), 90},
                     {QStringLiteral("削除日時"), 130},
                     {QString(), 0, true},
                     {QString(), 0, true}}),
      FDm(dm)
{
    edtUserId = UiKit::MakeEdit(this, QStringLiteral("edtUserId"), UiKit::TIme::Off);
    // These limits count characters, while btnInsertClick separately checks each box against the
    // column sizes with Fits before saving.
    edtUserId->setMaxLength(8);
    edtUserName = UiKit::MakeEdit(this, QStringLiteral("edtUserName"), UiKit::TIme::Hiragana);
    edtUserName->setMaxLength(20);
    edtPasswd = UiKit::MakeEdit(this, QStringLiteral("edtPasswd"), UiKit::TIme::Off, true);
    edtPasswd->setMaxLength(8);
    cbxAuth = new QComboBox(this);
    cbxAuth->setObjectName(QStringLiteral("cbxAuth"));
    // The combo's order is Authorities() order, because btnInsertClick indexes Authorities() with
    // the combo's current index.
    for (const TAuthority& a : Authorities()) cbxAuth->addItem(a.Label);
    edtListId = UiKit::MakeEdit(this, QStringLiteral("edtListId"), UiKit::TIme::Off);
    edtListId->setMaxLength(8);
    dtpFromDt = new TCheckDate(this, QStringLiteral("dtpFromDt"));
    dtpToDt = new TCheckDate(this, QStringLiteral("dtpToDt"));

    auto* g = new QGridLayout;
    g->setHorizontalSpacing(8);
    auto label = [this](const QString& text) { return UiKit::MakeLabel(this, text); };
    g->addWidget(label(QStringLiteral("ユーザID")), 0, 0);
    g->addWidget(edtUserId, 0, 1);
    g->addWidget(label(QStringLiteral("ユーザ名")), 0, 2);
    g->addWidget(edtUserName, 0, 3);
    g->addWidget(label(QStringLiteral("パスワード")), 1, 0);
    g->addWidget(edtPasswd, 1, 1);
    g->addWidget(label(QStringLiteral("権限")), 1, 2);
    g->addWidget(cbxAuth, 1, 3);
    g->addWidget(label(QStringLiteral("表示順")), 2, 0);
    g->addWidget(edtListId, 2, 1);
    g->addWidget(label(QStringLiteral("有効日")), 3, 0);
    g->addWidget(dtpFromDt, 3, 1);
    g->addWidget(label(QStringLiteral("無効日")), 3, 2);
    g->addWidget(dtpToDt, 3, 3);
    g->setColumnStretch(4, 1);
    edtUserName->setMinimumWidth(170);
    SetInputs(g);
    resize(740, 480);

    connect(sgdMain, &QTableWidget::itemSelectionChanged, this, &TfrmUser::sgdMainClick);
    connect(btnInsert, &QPushButton::clicked, this, &TfrmUser::btnInsertClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmUser::btnDeleteClick);
    // Showing deleted rows or not keeps what is typed.
    connect(cbxDeleteView, &QCheckBox::clicked, this, &TfrmUser::FillGrid);
    SetKeyBox(edtUserId, colId);
    UiKit::ApplyDialogRules(this);
    // Runs before the window is shown, so the isVisible guard in MakeMainGrid skips focus and
    // showEvent sets it instead.
    MakeMainGrid();
}

void TfrmUser::showEvent(QShowEvent* event)
{
    TMasterWindow::showEvent(event);
    edtUserId->setFocus();
}

void TfrmUser::MakeMainGrid()
{
    FillGrid();
    edtUserId->clear();
    edtUserName->clear();
    edtPasswd->clear();
    edtListId->clear();
    cbxAuth->setCurrentIndex(0);
    const QDate today = Clock::Today();
    dtpFromDt->SetValue(QDate(), today);
    dtpToDt->SetValue(QDate(), today);
    // Reached both at construction and after each save or delete; focus is only moved once the
    // window is visible.
    if (isVisible()) edtUserId->setFocus();
}

void TfrmUser::FillGrid()
{
    const QList<TUserRow> rows = UserSql::UserList(FDm, cbxDeleteView->isChecked());
    // Blocks sgdMain's signals until FillGrid returns, so clearing and refilling rows never fires
    // sgdMainClick and overwrites what is typed.
    const QSignalBlocker block(sgdMain);
    sgdMain->ClearRows();
    for (const TUserRow& u : rows) {
        // Cell order must follow TCol; the hidden colAuthValue and colPasswd cells hold the raw
        // AUTH value and the password so sgdMainClick can refill every box from the row alone.
        const int r = sgdMain->AddRow({u.USERID, u.USERNM, AuthorityLabel(u.AUTH), u.LISTID, DateCell(u.FROMDT),
                                       DateCell(u.TODT),
                                       u.DEL_DT.isNull() ? QString() : u.DEL_DT.toString(QStringLiteral("yyyy/MM/dd HH:mm")),
                                       u.AUTH, u.PASSWD});
        if (!u.DEL_DT.isNull()) MarkDeleted(r);
    }
    sgdMain->clearSelection();
    sgdMain->setCurrentCell(-1, -1);
    ShowInsertCaption();
}

void TfrmUser::sgdMainClick()
{
    const int r = sgdMain->SelectedRow();
    // A cleared selection gives a negative row; the boxes then keep their contents.
    if (r < 0) return;
    edtUserId->setText(sgdMain->Cell(r, colId));
    edtUserName->setText(sgdMain->Cell(r, colName));
    edtPasswd->setText(sgdMain->Cell(r, colPasswd));
    cbxAuth->setCurrentIndex(AuthorityIndex(sgdMain->Cell(r, colAuthValue)));
    edtListId->setText(sgdMain->Cell(r, colListId));
    const QDate today = Clock::Today();
    dtpFromDt->SetValue(QDate::fromString(sgdMain->Cell(r, colFrom), QStringLiteral("yyyy/MM/dd")), today);
    dtpToDt->SetValue(QDate::fromString(sgdMain->Cell(r, colTo), QStringLiteral("yyyy/MM/dd")), today);
}

void TfrmUser::btnInsertClick()
{
    Log::Detail(QStringLiteral("TfrmUser.btnInsertClick begin"));
    // Each check returns at the first failing box, so only one warning shows per click.
    if (edtUserId->text().trimmed().isEmpty()) return WarnAt(edtUserId, QStringLiteral("ユーザIDを入力してください。"));
    if (edtUserName->text().trimmed().isEmpty())
        return WarnAt(edtUserName, QStringLiteral("ユーザ名を入力してください。"));
    if (cbxAuth->currentIndex() < 0) return WarnAt(cbxAuth, QStringLiteral("権限を選択してください。"));
    // USER_M's columns, in bytes.
    const struct {
        QLineEdit* Box;
        QString Caption;
        int Max;
    } columns[] = {{edtUserId, QStringLiteral("ユーザID"), 8},
                   {edtUserName, QStringLiteral("ユーザ名"), 20},
                   {edtPasswd, QStringLiteral("パスワード"), 8},
                   {edtListId, QStringLiteral("表示順"), 8}};
    for (const auto& c : columns)
        if (!Fits(c.Box, c.Caption, c.Max)) return;
    // A user whose last day comes before the first could never sign in.
    if (dtpFromDt->Checked() && dtpToDt->Checked() && dtpToDt->Date() <= dtpFromDt->Date())
        return WarnAt(dtpToDt->Edit, QStringLiteral("無効日には有効日より後の日付を指定してください。"));

    TUserRow u;
    u.USERID = edtUserId->text();
    u.USERNM = edtUserName->text();
    u.PASSWD = edtPasswd->text();
    // AUTH is stored as the decimal text of the chosen authority's Value, not its label.
    u.AUTH = QString::number(Authorities()[cbxAuth->currentIndex()].Value);
    u.LISTID = edtListId->text();
    u.FROMDT = dtpFromDt->Value();
    u.TODT = dtpToDt->Value();

    // A negative state means no row exists and selects InsertStatement; every other state,
    // including 1 once the revive is confirmed, goes to UpdateStatement.
    const int state = UserSql::RowState(FDm, u.USERID);
    if (state == 1 && !ConfirmRevive()) return;
    const QDateTime now = Clock::Now();
    FDm.ExecSql(state < 0 ? UserSql::InsertStatement(u, now) : UserSql::UpdateStatement(u, now));
    MakeMainGrid();
    // Runs after MakeMainGrid, whose FillGrid clears the selection, so the saved user ends up
    // selected in the reloaded grid.
    SelectKey(colId, u.USERID);
}

void TfrmUser::btnDeleteClick()
{
    Log::Detail(QStringLiteral("TfrmUser.btnDeleteClick begin"));
    if (edtUserId->text().trimmed().isEmpty()) return WarnAt(edtUserId, QStringLiteral("ユーザIDを入力してください。"));
    if (!ConfirmDelete()) return;
    // Deletes by the typed ID, not the selected row, stamping the current time.
    FDm.ExecSql(UserSql::DeleteStatement(edtUserId->text(), Clock::Now()));
    MakeMainGrid();
}
