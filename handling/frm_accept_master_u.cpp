/*
 * One window edits either the handling type or the handling result master; its TAcceptMasterKind
 * supplies the table, columns, labels, messages and log lines. The grid is filled from MasterList,
 * and choosing a row copies its ID, name and order into the boxes. The insert button inserts an ID
 * not yet present or rewrites an existing one, reviving a deleted row after confirmation. Delete
 * passes the current time to the delete statement; rows with a deletion time are marked and listed
 * only when the deleted view box is ticked.
 */
#include "frm_accept_master_u.h"

#include "clock_u.h"
#include "dm_cmn_u.h"
#include "log_u.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

// The object name is "frm" plus WindowClass from its fifth character: "TfrmAcceptType" gives
// "frmAcceptType".
TfrmAcceptMaster::TfrmAcceptMaster(TdmCmn& dm, const TAcceptMasterKind& kind, QWidget* parent)
    : TMasterWindow(parent, QStringLiteral("frm") + kind.WindowClass.mid(4), kind.Caption,
                    {{QStringLiteral("ID"), 50},
                     {QStringLiteral("名称"), 170},
                     {QStringLiteral("表示順"), 60},
                     {QStringLiteral("削除日時"), 130}}),
      FDm(dm), FKind(kind)
{
    edtId = UiKit::MakeEdit(this, QStringLiteral("edtId"), UiKit::TIme::Off);
    // These limits count characters; the byte sizes the columns allow are checked by Fits on
    // insert.
    edtId->setMaxLength(4);
    edtName = UiKit::MakeEdit(this, QStringLiteral("edtName"), UiKit::TIme::Hiragana);
    edtName->setMaxLength(20);
    edtListId = UiKit::MakeEdit(this, QStringLiteral("edtListId"), UiKit::TIme::Off);
    edtListId->setMaxLength(4);
    edtId->setFixedWidth(70);
    edtName->setFixedWidth(190);
    edtListId->setFixedWidth(70);

    auto* g = new QGridLayout;
    g->addWidget(UiKit::MakeLabel(this, kind.IdLabel), 0, 0);
    g->addWidget(edtId, 0, 1);
    g->addWidget(UiKit::MakeLabel(this, kind.NameLabel), 1, 0);
    g->addWidget(edtName, 1, 1);
    g->addWidget(UiKit::MakeLabel(this, QStringLiteral("表示順")), 2, 0);
    g->addWidget(edtListId, 2, 1);
    g->setColumnStretch(2, 1);
    SetInputs(g);
    resize(470, 420);

    connect(sgdMain, &QTableWidget::itemSelectionChanged, this, &TfrmAcceptMaster::sgdMainClick);
    connect(btnInsert, &QPushButton::clicked, this, &TfrmAcceptMaster::btnInsertClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmAcceptMaster::btnDeleteClick);
    // Showing deleted rows or not keeps what is typed.
    connect(cbxDeleteView, &QCheckBox::clicked, this, &TfrmAcceptMaster::FillGrid);
    SetKeyBox(edtId, colId);
    UiKit::ApplyDialogRules(this);
    MakeMainGrid();
}

void TfrmAcceptMaster::showEvent(QShowEvent* event)
{
    TMasterWindow::showEvent(event);
    edtId->setFocus();
}

void TfrmAcceptMaster::MakeMainGrid()
{
    FillGrid();
    edtId->clear();
    edtName->clear();
    edtListId->clear();
    if (isVisible()) edtId->setFocus();
}

void TfrmAcceptMaster::FillGrid()
{
    const QList<TMasterRow> rows = AcceptSql::MasterList(FDm, FKind, cbxDeleteView->isChecked());
    // Signals are blocked while the rows are rebuilt, so clearing and adding rows never runs
    // sgdMainClick and overwrites the boxes.
    const QSignalBlocker block(sgdMain);
    sgdMain->ClearRows();
    for (const TMasterRow& m : rows) {
        const int r = sgdMain->AddRow(
            {m.Id, m.Name, m.ListId, m.DelDt.isNull() ? QString() : m.DelDt.toString(QStringLiteral("yyyy/MM/dd HH:mm"))});
        if (!m.DelDt.isNull()) MarkDeleted(r);
    }
    // No row stays current after a refill, so the next click on any row, even the one selected
    // before, changes the selection.
    sgdMain->clearSelection();
    sgdMain->setCurrentCell(-1, -1);
    ShowInsertCaption();
}

void TfrmAcceptMaster::sgdMainClick()
{
    const int r = sgdMain->SelectedRow();
    if (r < 0) return;
    edtId->setText(sgdMain->Cell(r, colId));
    edtName->setText(sgdMain->Cell(r, colName));
    edtListId->setText(sgdMain->Cell(r, colListId));
}

void TfrmAcceptMaster::btnInsertClick()
{
    Log::Detail(FKind.InsertLog);
    // An ID or name of spaces alone counts as missing; the order may stay empty.
    if (edtId->text().trimmed().isEmpty()) return WarnAt(edtId, FKind.MissingId);
    if (edtName->text().trimmed().isEmpty()) return WarnAt(edtName, FKind.MissingName);
    // The columns' sizes in bytes: ID 4, name 20, order 4.
    if (!Fits(edtId, FKind.IdLabel, 4) || !Fits(edtName, FKind.NameLabel, 20) ||
        !Fits(edtListId, QStringLiteral("表示順"), 4))
        return;
    const TMasterRow row{edtId->text(), edtName->text(), edtListId->text(), {}};
    // -1 no row, 0 live, 1 deleted: only a deleted ID needs confirmation, and both live and
    // deleted IDs go to the update, which also clears the deletion.
    const int state = AcceptSql::MasterRowState(FDm, FKind, row.Id);
    if (state == 1 && !ConfirmRevive()) return;
    FDm.ExecSql(state < 0 ? AcceptSql::MasterInsertStatement(FKind, row) : AcceptSql::MasterUpdateStatement(FKind, row));
    MakeMainGrid();
    // The rebuilt grid has no selection, so the saved row is selected again by its ID.
    SelectKey(colId, row.Id);
}

void TfrmAcceptMaster::btnDeleteClick()
{
    Log::Detail(FKind.DeleteLog);
    if (edtId->text().trimmed().isEmpty()) return WarnAt(edtId, FKind.MissingId);
    if (!ConfirmDelete()) return;
    // Only the ID box is read; name and order are ignored when deleting.
    FDm.ExecSql(AcceptSql::MasterDeleteStatement(FKind, edtId->text(), Clock::Now()));
    MakeMainGrid();
}
