/*
 * TMasterWindow lays out a list dialog: the grid takes all spare height, SetInputs fills the panel
 * under it, and the bottom bar holds the deleted-view check and three buttons, of which only Close
 * gets a handler here. A soft-deleted row is painted by MarkDeleted and flagged through
 * kDeletedRole on its column-0 item. ShowInsertCaption reads that flag to show the update caption
 * only while the key box names a live row. Fits checks CP932 encodability and byte length before
 * anything is written.
 */
#include "master_window_u.h"

#include "cp932_u.h"
#include "msg_u.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Set only by MarkDeleted on a row's column-0 item and read by ShowInsertCaption; a role above
// UserRole keeps it apart from the text and colour roles.
constexpr int kDeletedRole = Qt::UserRole + 1;
const QString kInsertCaption = QStringLiteral("登録(&E)");
const QString kUpdateCaption = QStringLiteral("更新(&E)");
} // namespace

TMasterWindow::TMasterWindow(QWidget* parent, const QString& name, const QString& caption,
                             const QList<TGridColumn>& columns)
    : QDialog(parent)
{
    setObjectName(name);
    setWindowTitle(caption);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBackColor);
    setPalette(pal);

    sgdMain = new TStringGrid(this, QStringLiteral("sgdMain"), columns);
    // The grid keeps the usual colours, not the window's.
    QPalette gridPal = QApplication::palette();
    // Setting each colour to its own value marks every role as explicitly set, so the grid takes
    // none of them over from the window's palette.
    for (int g = 0; g < QPalette::NColorGroups; ++g)
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto group = QPalette::ColorGroup(g);
            const auto role = QPalette::ColorRole(r);
            gridPal.setColor(group, role, gridPal.color(group, role));
        }
    sgdMain->setPalette(gridPal);
    // Rows here are 20 pixels high, against the 21 the grid sets for itself.
    sgdMain->verticalHeader()->setDefaultSectionSize(20);
    sgdMain->setFrameShape(QFrame::Panel);
    sgdMain->setFrameShadow(QFrame::Plain);

    FInputs = new QWidget(this);
    FInputs->setObjectName(QStringLiteral("pnlInput"));

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pnlBottom"));
    bar->setAutoFillBackground(true);
    QPalette barPal = bar->palette();
    barPal.setColor(QPalette::Window, kBarColor);
    barPal.setColor(QPalette::WindowText, Qt::white);
    bar->setPalette(barPal);
    cbxDeleteView = UiKit::MakeCheck(bar, QStringLiteral("cbxDeleteView"), QStringLiteral("削除データも表示する"));
    // The check box gets the bar's palette too, so its label is white on the bar colour.
    cbxDeleteView->setPalette(barPal);
    btnInsert = UiKit::MakeButton(bar, QStringLiteral("btnInsert"), kInsertCaption);
    btnDelete = UiKit::MakeButton(bar, QStringLiteral("btnDelete"), QStringLiteral("削除(&D)"));
    btnClose = UiKit::MakeButton(bar, QStringLiteral("btnClose"), QStringLiteral("閉じる(&X)"));
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(8, 6, 8, 6);
    h->addWidget(cbxDeleteView);
    h->addStretch(1);
    for (QPushButton* b : {btnInsert, btnDelete, btnClose}) {
        b->setMinimumWidth(88);
        h->addWidget(b);
    }

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    // Stretch 1 gives the grid all extra height; the input panel and the bar keep their natural
    // height.
    v->addWidget(sgdMain, 1);
    v->addWidget(FInputs);
    v->addWidget(bar);

    // btnInsert and btnDelete get no handler in this class; they are public so the window using
    // them can connect them.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TMasterWindow::SetInputs(QLayout* inputs)
{
    inputs->setContentsMargins(8, 0, 8, 0);
    // QWidget::setLayout does not replace a layout already set, so a second call leaves the first
    // input layout in place.
    FInputs->setLayout(inputs);
}

void TMasterWindow::MarkDeleted(int row)
{
    // PaintRow creates any missing cell, so item(row, 0) exists for the flag set next, as long as
    // the grid has a column.
    sgdMain->PaintRow(row, kDeletedColor, Qt::white);
    sgdMain->item(row, 0)->setData(kDeletedRole, true);
}

void TMasterWindow::SelectKey(int column, const QString& key)
{
    // Only data rows are scanned, deleted ones included, with an exact text match; when nothing
    // matches the selection stays as it was.
    for (int r = 0; r < sgdMain->DataRowCount(); ++r) {
        if (sgdMain->Cell(r, column) != key) continue;
        sgdMain->selectRow(r);
        sgdMain->scrollToItem(sgdMain->item(r, column));
        return;
    }
}

bool TMasterWindow::ConfirmRevive()
{
    // Only OK gives true; Cancel or closing the box gives false.
    return Msg::Show(TMsgKind::Warning, QStringLiteral("既に削除されたIDですが再登録してよろしいですか？"),
                     mbOK | mbCancel, this) == mbOK;
}

bool TMasterWindow::ConfirmDelete()
{
    return Msg::Show(TMsgKind::Confirmation, QStringLiteral("削除してよろしいですか？"), mbOK | mbCancel, this) == mbOK;
}

void TMasterWindow::WarnAt(QWidget* box, const QString& text)
{
    Msg::Warn(text, this);
    box->setFocus();
}

bool TMasterWindow::Fits(QLineEdit* box, const QString& caption, int maxBytes)
{
    QByteArray bytes;
    QString bad;
    // Encoding comes first, so an unencodable character is reported even when the text is short
    // enough.
    if (!Cp932::TryEncode(box->text(), &bytes, &bad)) {
        WarnAt(box, QStringLiteral("「%1」に登録できない文字「%2」があります。").arg(caption, bad));
        return false;
    }
    // Example: maxBytes 20 accepts 10 kanji (20 bytes) but not 11 (22 bytes); the warning reads 20
    // half-width and 10 full-width characters.
    if (bytes.size() > maxBytes) {
        WarnAt(box, QStringLiteral("「%1」が長すぎます。半角%2文字（全角%3文字）以内で入力してください。")
                        .arg(caption)
                        .arg(maxBytes)
                        .arg(maxBytes / 2));
        return false;
    }
    return true;
}

void TMasterWindow::SetKeyBox(QLineEdit* box, int keyColumn)
{
    FKeyBox = box;
    FKeyColumn = keyColumn;
    // Every edit of the key box rescans the grid and resets the caption.
    connect(box, &QLineEdit::textChanged, this, &TMasterWindow::ShowInsertCaption);
}

void TMasterWindow::ShowInsertCaption()
{
    bool live = false;
    const QString key = FKeyBox ? FKeyBox->text() : QString();
    // An empty key, or no key box, skips the loop and keeps the insert caption; the loop stops at
    // the first matching row not flagged deleted, so a key found only on deleted rows also keeps
    // it.
    for (int r = 0; !key.isEmpty() && r < sgdMain->DataRowCount() && !live; ++r)
        live = sgdMain->Cell(r, FKeyColumn) == key && !sgdMain->item(r, 0)->data(kDeletedRole).toBool();
    btnInsert->setText(live ? kUpdateCaption : kInsertCaption);
}
