/*
 * Edits ten custom customer fields (FFirst to FFirst+9) in a grid with three columns: label, value
 * text and a hidden entry id. One shared set of editors (combo box, line edit, a date box and a
 * time box) lives on the viewport. ShowEditor fills the set from the cells while FFilling is held
 * and lays the editors over the value cell of FEditRow. Each editor's change signal then runs
 * WriteCell, which writes the value back as text. The field kinds are "m" (choice), "s" and "n"
 * (text), "d" (date), "t" (time) and "e" (date with time). LoadValues and CollectValues move the
 * values between the cells and TCust::OPTION.
 */
#include "cust_option_grid_u.h"

#include "check_date_u.h"
#include "clock_u.h"
#include "db_records_u.h"
#include "ui_kit_u.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>

namespace {
constexpr int kRowHeight = 22;
constexpr int kTimeWidth = 81;   // "t": time box with its check box
constexpr int kTimeOnlyWidth = 65; // "e": time box beside the date
constexpr int kDateWidth = 120;

// A stored date, time or date with time; null when the text is none.
QDateTime ReadDateTime(const QString& text)
{
    // The formats are tried in order, and the first one that parses wins. The "yyyy/MM/dd HH:mm"
    // form that WriteCell writes for "e" matches the first format.
    for (const char* f : {"yyyy/MM/dd HH:mm", "yyyy/MM/dd H:mm", "yyyy/MM/dd HH:mm:ss", "yyyy/MM/dd"}) {
        const QDateTime dt = QDateTime::fromString(text.trimmed(), QLatin1String(f));
        if (dt.isValid()) return dt;
    }
    for (const char* f : {"HH:mm", "H:mm", "HH:mm:ss"}) {
        const QTime t = QTime::fromString(text.trimmed(), QLatin1String(f));
        // A time alone is put on the date 1899-12-30, so it can come back as a QDateTime. Example:
        // "9:05" fails every date format, then parses with "H:mm".
        if (t.isValid()) return QDateTime(QDate(1899, 12, 30), t);
    }
    return QDateTime();
}
} // namespace

// ---------------------------------------------------------------- grid

TCustOptionGrid::TCustOptionGrid(QWidget* parent, int page, int firstField, const TCustOptions& options)
    : TStringGrid(parent, QStringLiteral("sgdOption%1").arg(page)), FFirst(firstField), FOptions(options)
{
    // The third column has width 0 and is passed true; it holds the choice id that CollectValues
    // reads.
    SetColumns({{QString(), 160}, {QString(), 579}, {QString(), 0, true}});
    horizontalHeader()->hide();
    setRowCount(kRows);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    UiKit::SetHint(this, QStringLiteral("保守タブ→マスタ登録ボタン→顧客補足登録 で項目を追加できます。"));
    for (int r = 0; r < kRows; ++r) {
        SetCell(r, colLabel, FOptions.Labels[size_t(Field(r))]);
        item(r, colLabel)->setBackground(QApplication::palette().color(QPalette::Button));
        SetCell(r, colValue, QString());
        SetCell(r, colId, QString());
    }

    const QString n = QString::number(page);
    cbxOption = new QComboBox(viewport());
    cbxOption->setObjectName(QStringLiteral("cbxOption") + n);
    edtOption = new QLineEdit(viewport());
    edtOption->setObjectName(QStringLiteral("edtOption") + n);
    dtpOptionDate = new TCheckDate(viewport(), QStringLiteral("dtpOptionDate") + n);
    dtpOptionTime = new TCheckDate(viewport(), QStringLiteral("dtpOptionTime") + n, QStringLiteral("HH:mm"));
    for (TCheckDate* d : {dtpOptionDate, dtpOptionTime}) d->setAutoFillBackground(true);
    HideEditors();

    connect(this, &QTableWidget::cellClicked, this, [this](int row, int) { ShowEditor(row); });
    // A scroll moves the cell, so the open editor is rebuilt at its new place. Its value has
    // already been written to the cell, so nothing is lost.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (FEditRow >= 0) ShowEditor(FEditRow);
    });
    connect(cbxOption, &QComboBox::currentIndexChanged, this, &TCustOptionGrid::WriteCell);
    connect(edtOption, &QLineEdit::textChanged, this, &TCustOptionGrid::WriteCell);
    connect(dtpOptionDate, &TCheckDate::Changed, this, [this] {
        // The time of a date with time is set only while the date is.
        const bool dateWithTime = Kind(FEditRow) == QLatin1String("e");
        dtpOptionTime->Edit->setEnabled(!dateWithTime || dtpOptionDate->Checked());
        if (dateWithTime) {
            // The blocker keeps the time box's own Changed handler from running again and
            // forwarding the check back to the date.
            const QSignalBlocker block(dtpOptionTime);
            dtpOptionTime->SetChecked(dtpOptionDate->Checked());
        }
        WriteCell();
    });
    connect(dtpOptionTime, &TCheckDate::Changed, this, [this] {
        // Space and Delete in the time of a date with time act on the date.
        if (Kind(FEditRow) == QLatin1String("e") && dtpOptionTime->Checked() != dtpOptionDate->Checked())
            dtpOptionDate->SetChecked(dtpOptionTime->Checked());
        WriteCell();
    });
    installEventFilter(this);
}

QString TCustOptionGrid::Kind(int row) const
{
    // An out-of-range row, such as FEditRow at -1, gives an empty kind. That matches no branch, so
    // the handlers write nothing.
    if (row < 0 || row >= kRows) return QString();
    return FOptions.Kinds[size_t(Field(row))];
}

void TCustOptionGrid::InstallKeys()
{
    for (QWidget* w : std::initializer_list<QWidget*>{cbxOption, edtOption, dtpOptionDate->Check, dtpOptionDate->Edit,
                                                      dtpOptionTime->Check, dtpOptionTime->Edit}) {
        // Removing first keeps each filter from being installed twice. Reinstalling it also moves
        // this filter ahead of any filter installed earlier.
        w->removeEventFilter(this);
        w->installEventFilter(this);
    }
}

bool TCustOptionGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            MoveNext();
            // Return and Enter are consumed, so no editor or grid handles them after this.
            return true;
        }
    }
    return TStringGrid::eventFilter(watched, event);
}

void TCustOptionGrid::LoadValues(const TCust& cust)
{
    HideEditors();
    for (int r = 0; r < kRows; ++r) {
        const int f = Field(r);
        const QString stored = cust.OPTION[size_t(f)];
        QString value, id;
        if (FOptions.Labels[size_t(f)].isEmpty()) {
            // An undefined or deleted field shows nothing.
        } else if (Kind(r) == QLatin1String("m")) {
            const TLookupList& choices = FOptions.Choices[size_t(f)];
            const int pos = choices.IndexOfId(stored);
            // Position 0 and an id that is not found both leave the value and the id empty.
            if (pos > 0) {
                value = choices.Names[pos];
                id = stored;
            }
        } else {
            value = stored;
        }
        SetCell(r, colValue, value);
        SetCell(r, colId, id);
    }
}

void TCustOptionGrid::ClearValues()
{
    HideEditors();
    for (int r = 0; r < kRows; ++r) {
        SetCell(r, colValue, QString());
        SetCell(r, colId, QString());
    }
}

void TCustOptionGrid::CollectValues(TCust& cust) const
{
    for (int r = 0; r < kRows; ++r)
        cust.OPTION[size_t(Field(r))] = Cell(r, Kind(r) == QLatin1String("m") ? colId : colValue);
}

void TCustOptionGrid::HideEditors()
{
    // Resetting FEditRow to -1 here is what stops WriteCell once the editors are hidden.
    FEditRow = -1;
    for (QWidget* w : std::initializer_list<QWidget*>{cbxOption, edtOption, dtpOptionDate, dtpOptionTime}) w->hide();
}

void TCustOptionGrid::SetEditable(bool edit, const QColor& base)
{
    HideEditors();
    setEnabled(edit);
    UiKit::PaintBase(this, base);
    // Browse shows the values in the normal text colour, not greyed.
    UiKit::KeepTextWhenDisabled(this);
    clearSelection();
    // No cell stays current, so MoveNext starts again from the top.
    setCurrentCell(-1, -1);
}

void TCustOptionGrid::ShowEditor(int row)
{
    // HideEditors leaves FEditRow at -1 while the editors are filled. Together with FFilling, this
    // keeps the filling from writing into any row.
    HideEditors();
    if (row < 0 || row >= kRows || FOptions.Labels[size_t(Field(row))].isEmpty()) return;
    const QString kind = Kind(row);
    const QString text = Cell(row, colValue);
    FFilling = true;
    QWidget* focus = nullptr;
    if (kind == QLatin1String("m")) {
        const TLookupList& choices = FOptions.Choices[size_t(Field(row))];
        cbxOption->clear();
        cbxOption->addItems(choices.Names);
        // An id that is not found selects entry 0, which WriteCell treats as no choice.
        cbxOption->setCurrentIndex(qMax(0, choices.IndexOfId(Cell(row, colId))));
        focus = cbxOption;
    } else if (kind == QLatin1String("s") || kind == QLatin1String("n")) {
        edtOption->setText(text);
        UiKit::SetIme(edtOption, kind == QLatin1String("s") ? UiKit::TIme::Hiragana : UiKit::TIme::Off);
        focus = edtOption;
    } else if (kind == QLatin1String("d") || kind == QLatin1String("t") || kind == QLatin1String("e")) {
        const QDateTime value = ReadDateTime(text);
        // An empty or unreadable value shows the current time but unchecked, so it is written back
        // as empty unless it gets checked.
        const QDateTime shown = value.isValid() ? value : Clock::Now();
        dtpOptionDate->SetDateTime(value.isValid(), shown);
        dtpOptionTime->SetDateTime(value.isValid(), shown);
        dtpOptionTime->Check->setVisible(kind == QLatin1String("t"));
        // In a date-with-time field the time can be edited only once the value exists. A time-only
        // field can always be edited.
        dtpOptionTime->Edit->setEnabled(kind == QLatin1String("t") || value.isValid());
        focus = kind == QLatin1String("t") ? static_cast<QWidget*>(dtpOptionTime->Edit) : dtpOptionDate->Edit;
    } else {
        // An unknown kind opens no editor, and FEditRow stays at -1.
        FFilling = false;
        return;
    }
    FEditRow = row;
    FFilling = false;
    PlaceEditors(row);
    setCurrentCell(row, colValue);
    focus->setFocus();
}

void TCustOptionGrid::PlaceEditors(int row)
{
    const QRect cell = visualRect(model()->index(row, colValue));
    const QString kind = Kind(row);
    if (kind == QLatin1String("m")) {
        cbxOption->setGeometry(cell);
        cbxOption->show();
    } else if (kind == QLatin1String("s") || kind == QLatin1String("n")) {
        edtOption->setGeometry(cell);
        edtOption->show();
    } else if (kind == QLatin1String("t")) {
        // A time-only field is 101 pixels wide: the 81-pixel time box plus 20.
        dtpOptionTime->setGeometry(cell.left(), cell.top(), kTimeWidth + 20, cell.height());
        dtpOptionTime->show();
    } else {
        dtpOptionDate->setGeometry(cell.left(), cell.top(), kDateWidth, cell.height());
        dtpOptionDate->show();
        if (kind == QLatin1String("e")) {
            // The time of an "e" field starts 127 pixels in (the 120-pixel date plus a 7-pixel
            // gap) and is 65 pixels wide.
            dtpOptionTime->setGeometry(cell.left() + kDateWidth + 7, cell.top(), kTimeOnlyWidth, cell.height());
            dtpOptionTime->show();
        }
    }
}

void TCustOptionGrid::WriteCell()
{
    if (FFilling || FEditRow < 0) return;
    const int row = FEditRow;
    const QString kind = Kind(row);
    if (kind == QLatin1String("m")) {
        const TLookupList& choices = FOptions.Choices[size_t(Field(row))];
        const int pos = cbxOption->currentIndex();
        // value() gives an empty string for a position beyond the list, rather than reading out of
        // range.
        SetCell(row, colValue, pos > 0 ? choices.Names.value(pos) : QString());
        SetCell(row, colId, pos > 0 ? choices.Ids.value(pos) : QString());
    } else if (kind == QLatin1String("s") || kind == QLatin1String("n")) {
        SetCell(row, colValue, edtOption->text());
    } else if (kind == QLatin1String("d")) {
        SetCell(row, colValue,
                dtpOptionDate->Checked() ? dtpOptionDate->Edit->date().toString(QStringLiteral("yyyy/MM/dd")) : QString());
    } else if (kind == QLatin1String("t")) {
        SetCell(row, colValue,
                dtpOptionTime->Checked() ? dtpOptionTime->Edit->time().toString(QStringLiteral("HH:mm")) : QString());
    } else if (kind == QLatin1String("e")) {
        // The time is written only together with a checked date. Without a date the whole cell is
        // empty.
        SetCell(row, colValue,
                dtpOptionDate->Checked() ? dtpOptionDate->Edit->date().toString(QStringLiteral("yyyy/MM/dd")) +
                                               QLatin1Char(' ') +
                                               dtpOptionTime->Edit->time().toString(QStringLiteral("HH:mm"))
                                         : QString());
    }
}

void TCustOptionGrid::MoveNext()
{
    // With no editor open and no current cell, from is -1, so the first step lands on row 0.
    const int from = FEditRow >= 0 ? FEditRow : currentRow();
    for (int step = 1; step <= kRows; ++step) {
        // The modulo wraps around: from row 9, step 1 gives row 0. Step 10 comes back to the
        // starting row, so that row is opened again only when no other row has a label; with no
        // labels at all, nothing happens.
        const int r = (from + step) % kRows;
        if (FOptions.Labels[size_t(Field(r))].isEmpty()) continue;
        ShowEditor(r);
        return;
    }
}
