/*
 * Runs a modal search dialog for one of several search modes. The caption, items, columns and
 * settings keys of each mode come from CustSql::SearchModeDef. Rows come from a statement built by
 * CustSql, and when a value is typed they are filtered row by row with CustSql::ItemMatches.
 * Bounds, column widths, the chosen item and the match mode are kept in the SEARCH section of the
 * settings: bounds are written on every close, item and match mode only on OK. Callers read the
 * chosen row through HasRow and Cell after the dialog is accepted.
 */
#include "frm_search_u.h"

#include "cp932_u.h"
#include "dm_cmn_u.h"
#include "log_u.h"
#include "msg_u.h"
#include "settings_u.h"
#include "string_grid_u.h"
#include "ui_kit_u.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
const QString kSection = QStringLiteral("SEARCH");

// Input mode of the value box for each item of each mode.
UiKit::TIme ItemIme(TSearchMode mode, int item, int kanaType)
{
    // kanaType picks the input mode for reading items, clamped to 0..2: 0 katakana, 1 hiragana, 2
    // half-width katakana. A setting of 5, for example, gives half-width katakana.
    const UiKit::TIme kana[] = {UiKit::TIme::Katakana, UiKit::TIme::Hiragana, UiKit::TIme::HalfKatakana};
    const UiKit::TIme reading = kana[qBound(0, kanaType, 2)];
    switch (mode) {
    case TSearchMode::Tels: return item == 2 ? UiKit::TIme::Hiragana : UiKit::TIme::Off;
    case TSearchMode::Interface: return item == 1 ? UiKit::TIme::Hiragana : UiKit::TIme::Off;
    case TSearchMode::Cust:
        if (item == 1 || item == 5 || item == 7) return UiKit::TIme::Hiragana;
        return item == 2 ? reading : UiKit::TIme::Off;
    case TSearchMode::OutCust:
        if (item == 1) return UiKit::TIme::Hiragana;
        return item == 2 ? reading : UiKit::TIme::Off;
    }
    return UiKit::TIme::Off;
}

// A whole number, or nothing.
bool WholeNumber(const QString& text, int& value)
{
    bool ok = false;
    // On a failed parse toInt leaves value at 0 and the function returns false.
    value = text.trimmed().toInt(&ok);
    return ok;
}

// Sorts as numbers when both cells are numbers (customer and program numbers).
class TSortCell : public QTableWidgetItem
{
public:
    using QTableWidgetItem::QTableWidgetItem;
    // Compares as numbers only when both texts parse, so "9" sorts before "10". If either cell is
    // not a number, the texts are compared instead, so "9" against "A" compares as text.
    bool operator<(const QTableWidgetItem& other) const override
    {
        bool a = false, b = false;
        const qlonglong x = text().toLongLong(&a), y = other.text().toLongLong(&b);
        if (a && b) return x < y;
        return text() < other.text();
    }
};
} // namespace

TfrmSearch::TfrmSearch(TdmCmn& dm, TSettings& settings, TSearchMode mode, QWidget* parent)
    : QDialog(parent), FDm(dm), FSettings(settings), FMode(mode), FDef(CustSql::SearchModeDef(mode, settings))
{
    Log::Detail(QStringLiteral("TfrmSearchCust.construct"));
    setObjectName(QStringLiteral("frmSearch"));
    setWindowTitle(FDef.Caption);
    resize(620, 420);

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("pnlTop"));
    auto* h = new QHBoxLayout(top);
    h->setContentsMargins(6, 6, 6, 6);
    h->addWidget(UiKit::MakeLabel(top, QStringLiteral("項目")));
    cbxItem = new QComboBox(top);
    cbxItem->setObjectName(QStringLiteral("cbxItem"));
    cbxItem->addItems(FDef.Items);
    edtValue = UiKit::MakeEdit(top, QStringLiteral("edtValue"));
    edtValue->setMinimumWidth(160);
    rbLeft = new QRadioButton(QStringLiteral("左一致"), top);
    rbLeft->setObjectName(QStringLiteral("rbLeft"));
    rbPart = new QRadioButton(QStringLiteral("部分一致"), top);
    rbPart->setObjectName(QStringLiteral("rbPart"));
    auto* group = new QButtonGroup(this);
    group->addButton(rbLeft);
    group->addButton(rbPart);
    btnSearch = UiKit::MakeButton(top, QStringLiteral("btnSearch"), QStringLiteral("検索"));
    btnOk = UiKit::MakeButton(top, QStringLiteral("btnOk"), QStringLiteral("OK"));
    btnCancel = UiKit::MakeButton(top, QStringLiteral("btnCancel"), QStringLiteral("ｷｬﾝｾﾙ"));
    h->addWidget(cbxItem);
    h->addWidget(edtValue, 1);
    h->addWidget(rbLeft);
    h->addWidget(rbPart);
    h->addWidget(btnSearch);
    h->addWidget(btnOk);
    h->addWidget(btnCancel);

    QList<TGridColumn> columns;
    // A column of width 0 passes true as the third field, and such columns are skipped when saved
    // widths are restored below.
    for (const TSearchColumn& c : FDef.Columns) columns << TGridColumn{c.Title, c.Width, c.Width == 0};
    sgdSearch = new TStringGrid(this, QStringLiteral("sgdSearch"), columns);
    sgdSearch->setAlternatingRowColors(true);
    sgdSearch->horizontalHeader()->setSortIndicatorShown(true);
    sgdSearch->horizontalHeader()->setSectionsClickable(true);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(top);
    v->addWidget(sgdSearch, 1);

    // Bounds, column widths, item and matching as last time.
    int n = 0;
    QRect r = geometry();
    // Only positive saved sizes replace the default 620 by 420; missing or bad values keep it.
    if (WholeNumber(settings.ReadText(kSection, QStringLiteral("WIDTH")), n) && n > 0) r.setWidth(n);
    if (WholeNumber(settings.ReadText(kSection, QStringLiteral("HEIGHT")), n) && n > 0) r.setHeight(n);
    resize(r.size());
    int left = 0, topPos = 0;
    // The position is restored only when both coordinates read as numbers. It is kept aside and
    // applied in showEvent.
    if (WholeNumber(settings.ReadText(kSection, QStringLiteral("LEFT")), left) &&
        WholeNumber(settings.ReadText(kSection, QStringLiteral("TOP")), topPos))
        FSavedPos = QPoint(left, topPos);
    const QStringList widths = settings.ReadText(kSection, FDef.ColWidthKey).split(QLatin1Char(','));
    // Saved widths are applied in column order, hidden columns are skipped, and extra entries are
    // ignored.
    for (int c = 0; c < widths.size() && c < sgdSearch->columnCount(); ++c)
        if (WholeNumber(widths[c], n) && !sgdSearch->isColumnHidden(c)) sgdSearch->setColumnWidth(c, n);
    int index = settings.ReadInt(kSection, FDef.IndexKey, FDef.DefaultIndex);
    // A saved item index outside the current item list falls back to the mode's default.
    if (index < 0 || index >= cbxItem->count()) index = FDef.DefaultIndex;
    cbxItem->setCurrentIndex(index);
    (settings.ReadText(kSection, FDef.PartKey, QStringLiteral("0")) == QLatin1String("1") ? rbPart : rbLeft)
        ->setChecked(true);
    // Called once by hand, because the signal is connected only after the index has been set.
    SetValueIme();

    connect(cbxItem, &QComboBox::currentIndexChanged, this, &TfrmSearch::SetValueIme);
    connect(btnSearch, &QPushButton::clicked, this, &TfrmSearch::btnSearchClick);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(sgdSearch, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        // A double click on a data row works like OK.
        if (row >= 0 && row < sgdSearch->DataRowCount()) accept();
    });
    connect(sgdSearch->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (!sgdSearch->HasData()) return;
        // Clicking the column already sorted ascending sorts it descending; any other click sorts
        // that column ascending. An empty grid is not sorted.
        const Qt::SortOrder order = sgdSearch->horizontalHeader()->sortIndicatorSection() == column &&
                                            sgdSearch->horizontalHeader()->sortIndicatorOrder() == Qt::AscendingOrder
                                        ? Qt::DescendingOrder
                                        : Qt::AscendingOrder;
        sgdSearch->sortItems(column, order);
        sgdSearch->horizontalHeader()->setSortIndicator(column, order);
    });
    UiKit::ApplyDialogRules(this);
    // Installed after the dialog rules, so it sees Enter first.
    edtValue->installEventFilter(this);

    FillGrid(CustSql::InitialStatement(mode, settings));
}

void TfrmSearch::SetValueIme()
{
    // The input mode follows the item chosen in the combo box, using the kana type setting for
    // reading items.
    UiKit::SetIme(edtValue, ItemIme(FMode, cbxItem->currentIndex(), FSettings.KanaType));
}

void TfrmSearch::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The place of the last time, not the centre the dialog rules give.
    if (FSavedPos) move(*FSavedPos);
    // The value box is emptied each time the dialog is shown.
    edtValue->clear();
    // What the user types at once is the value searched for.
    edtValue->setFocus();
}

bool TfrmSearch::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in the value box searches (elsewhere it moves on).
    if (watched == edtValue && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // The key is consumed, so the dialog's own Enter handling does not also run.
            btnSearchClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QString TfrmSearch::SearchSql() const
{
    // The statement depends on the mode, the chosen item, the typed value and whether partial
    // matching is selected.
    return CustSql::SearchStatement(FMode, cbxItem->currentIndex(), edtValue->text(), rbPart->isChecked(), FSettings);
}

void TfrmSearch::btnSearchClick()
{
    QString bad;
    // Text that cannot be encoded in CP932 is refused, and the warning names the offending
    // character.
    if (!Cp932::TryEncode(edtValue->text(), nullptr, &bad)) {
        Msg::Warn(QStringLiteral("検索できない文字「%1」があります。").arg(bad), this);
        edtValue->setFocus();
        return;
    }
    // An empty value shows every row the statement returns; otherwise the rows are filtered by the
    // chosen item.
    if (edtValue->text().trimmed().isEmpty()) FillGrid(SearchSql());
    else FillGrid(SearchSql(), cbxItem->currentIndex(), edtValue->text(), rbPart->isChecked());
}

// Sorting is switched off and the sort indicator cleared first, so the grid shows rows in the
// statement's order and nothing is re-sorted while cells are inserted. When item is negative, rows
// are shown unfiltered.
void TfrmSearch::FillGrid(const QString& sql, int item, const QString& value, bool partial)
{
    sgdSearch->setSortingEnabled(false);
    sgdSearch->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    sgdSearch->ClearRows();
    QList<QStringList> rows = CustSql::SearchRows(FDm, FSettings, FMode, sql);
    if (item >= 0) {
        // The list shows only rows that hold the value as typed.
        const bool notes = FMode == TSearchMode::Cust && FDef.ItemFields.value(item) == QLatin1String("OTHERS");
        QList<QStringList> kept;
        for (const QStringList& r : rows) {
            bool match = CustSql::ItemMatches(FMode, item, r.value(item), value, partial);
            // The list holds only the start of the notes: look at all of them.
            if (!match && notes)
                match =
                    CustSql::ItemMatches(FMode, item, CustSql::CustOthers(FDm, r.value(8)), value, partial);
            if (match) kept << r;
        }
        rows = kept;
    }
    sgdSearch->setUpdatesEnabled(false);
    // The row count is never set below one, even when no rows match.
    sgdSearch->setRowCount(qMax(1, int(rows.size())));
    for (const QStringList& r : rows) {
        const int row = sgdSearch->AddRow({});
        for (int c = 0; c < r.size() && c < sgdSearch->columnCount(); ++c) {
            auto* cell = new TSortCell(r[c]);
            // Cells can be selected but not edited.
            cell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            sgdSearch->setItem(row, c, cell);
        }
    }
    sgdSearch->setUpdatesEnabled(true);
    // The first row becomes current, so OK works at once without a click.
    if (sgdSearch->HasData()) sgdSearch->setCurrentCell(0, 0);
}

bool TfrmSearch::HasRow() const
{
    // True only while a row is selected; Cell then reads from that row.
    return sgdSearch->SelectedRow() >= 0;
}

QString TfrmSearch::Cell(int column) const
{
    const int row = sgdSearch->SelectedRow();
    return row < 0 ? QString() : sgdSearch->Cell(row, column);
}

void TfrmSearch::SaveBounds()
{
    const QRect r = geometry();
    auto write = [this](const char* key, int value) {
        // Values of zero or less are written as empty text. A window at left 0 is therefore saved
        // empty, and its position is not restored next time.
        FSettings.WriteText(kSection, QLatin1String(key), value > 0 ? QString::number(value) : QString());
    };
    write("LEFT", r.left());
    write("TOP", r.top());
    write("WIDTH", r.width());
    write("HEIGHT", r.height());
    QStringList widths;
    // The widths of every column are saved, hidden ones included, in the same order the
    // constructor reads them back.
    for (int c = 0; c < sgdSearch->columnCount(); ++c) widths << QString::number(sgdSearch->columnWidth(c));
    FSettings.WriteText(kSection, FDef.ColWidthKey, widths.join(QLatin1Char(',')));
}

void TfrmSearch::done(int result)
{
    // The chosen item and the match mode are remembered only when the dialog ends with OK or a
    // double click.
    if (result == QDialog::Accepted) {
        FSettings.WriteText(kSection, FDef.IndexKey, QString::number(cbxItem->currentIndex()));
        FSettings.WriteText(kSection, FDef.PartKey, TSettings::FlagToText(rbPart->isChecked()));
    }
    // Bounds and column widths are saved on every close, including cancel.
    SaveBounds();
    QDialog::done(result);
}
