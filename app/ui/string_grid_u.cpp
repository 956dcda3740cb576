/*
 * TStringGrid is a read-only table selected by whole rows that keeps at least one row after
 * ClearRows; FDataRows counts the filled rows from the top, so an empty grid shows one blank row.
 * AddRow fills the first unused row or grows the table, InsertRow shifts the rows below, and both
 * set cells through SetRowCells in one batch. Cells come from NewCell, which leaves them
 * non-editable. A mark column uses a delegate that draws a pixmap instead of any non-empty text,
 * switched on and off by SetMarkColumnEnabled.
 */
#include "string_grid_u.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {
QTableWidgetItem* NewCell(const QString& text)
{
    // Left and vertically centred is the view's own default alignment.
    auto* item = new QTableWidgetItem(text);
    // Without ItemIsEditable no cell can be edited, whatever the edit triggers.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

// Draws the mark in place of a non-empty cell's text.
class TMarkDelegate : public QStyledItemDelegate
{
public:
    TMarkDelegate(const QPixmap& mark, QPoint offset, QObject* parent)
        : QStyledItemDelegate(parent), FMark(mark), FOffset(offset) {}
    bool Enabled = true;

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // When disabled, or for an empty cell, the normal text is drawn.
        const bool marked = Enabled && !index.data().toString().isEmpty();
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        // With the text cleared the style still draws the background and selection.
        if (marked) o.text.clear();
        const QWidget* w = o.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &o, p, w);
        // The mark is placed at the cell's top-left plus the offset given in SetMarkColumn.
        if (marked) p->drawPixmap(option.rect.topLeft() + FOffset, FMark);
    }

private:
    QPixmap FMark;
    QPoint FOffset;
};
} // namespace

TStringGrid::TStringGrid(QWidget* parent, const QString& name, const QList<TGridColumn>& columns)
    : QTableWidget(parent)
{
    setObjectName(name);
    verticalHeader()->hide();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    verticalHeader()->setDefaultSectionSize(21);
    setWordWrap(false);
    if (!columns.isEmpty()) SetColumns(columns);
}

void TStringGrid::SetColumns(const QList<TGridColumn>& columns)
{
    setColumnCount(int(columns.size()));
    QStringList headers;
    for (const TGridColumn& c : columns) headers << c.Caption;
    setHorizontalHeaderLabels(headers);
    for (int i = 0; i < columns.size(); ++i) {
        setColumnWidth(i, columns[i].Width);
        setColumnHidden(i, columns[i].Hidden);
    }
    // New columns always start with an empty grid.
    ClearRows();
}

void TStringGrid::ClearRows()
{
    clearContents();
    // One blank row remains, and FDataRows 0 marks it as unused.
    setRowCount(1);
    FDataRows = 0;
}

int TStringGrid::AddRow(const QStringList& cells)
{
    const int row = FDataRows;
    // Example: after ClearRows (one row, FDataRows 0) the first AddRow fills row 0 without
    // growing; the second grows the table to two rows.
    if (row >= rowCount()) setRowCount(row + 1);
    SetRowCells(row, cells);
    ++FDataRows;
    return row;
}

int TStringGrid::InsertRow(int at, const QStringList& cells)
{
    // An empty grid or a position at or past the end appends, so the blank row is filled rather
    // than pushed down; a negative position inserts at 0.
    if (FDataRows == 0 || at >= FDataRows) return AddRow(cells);
    const int row = qMax(0, at);
    insertRow(row);
    SetRowCells(row, cells);
    ++FDataRows;
    return row;
}

void TStringGrid::SetRowCells(int row, const QStringList& cells)
{
    // Cells beyond the column count are dropped; with fewer cells the remaining columns are left
    // as they were.
    const int n = int(qMin<qsizetype>(cells.size(), columnCount()));
    if (n == 0) return;
    // One change notice for the row instead of one (and an itemChanged) per
    // cell: a busy day fills thousands of cells.
    QAbstractItemModel* m = model();
    {
        const QSignalBlocker quiet(m);
        for (int c = 0; c < n; ++c) setItem(row, c, NewCell(cells[c]));
    }
    // The single notice spans columns 0 to n-1 of the row.
    emit m->dataChanged(m->index(row, 0), m->index(row, n - 1));
}

QString TStringGrid::Cell(int row, int column) const
{
    const QTableWidgetItem* i = item(row, column);
    // A cell never set reads as an empty string.
    return i ? i->text() : QString();
}

void TStringGrid::SetCell(int row, int column, const QString& text)
{
    // Reuses the existing item, keeping its colours, or creates one.
    if (QTableWidgetItem* i = item(row, column)) i->setText(text);
    else setItem(row, column, NewCell(text));
}

int TStringGrid::SelectedRow() const
{
    const int row = currentRow();
    // Gives -1 for no current row and for the blank rows past the data.
    if (row < 0 || row >= FDataRows) return -1;
    return row;
}

void TStringGrid::PaintRow(int row, const QColor& back, const QColor& text)
{
    for (int c = 0; c < columnCount(); ++c) {
        QTableWidgetItem* i = item(row, c);
        // Missing cells are created empty so the whole row takes the colours.
        if (!i) {
            i = NewCell(QString());
            setItem(row, c, i);
        }
        i->setBackground(back);
        i->setForeground(text);
    }
}

void TStringGrid::SetMarkColumn(int column, const QPixmap& mark, QPoint offset)
{
    setItemDelegateForColumn(column, new TMarkDelegate(mark, offset, this));
}

void TStringGrid::SetMarkColumnEnabled(bool on)
{
    for (int c = 0; c < columnCount(); ++c)
        if (auto* d = dynamic_cast<TMarkDelegate*>(itemDelegateForColumn(c))) d->Enabled = on;
    // Changing the flag does not notify the view, so the cells are repainted here.
    viewport()->update();
}
