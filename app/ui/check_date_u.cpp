#include "check_date_u.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>

namespace {
bool IsDateFormat(const QString& format)
{
    return format.contains(QLatin1Char('y'));
}

// Counts the user's own changes around the base handler.
struct TUserScope
{
    explicit TUserScope(int& depth) : Depth(depth) { ++Depth; }
    ~TUserScope() { --Depth; }
    int& Depth;
};
} // namespace

// ---------------------------------------------------------------- box

TDateBox::TDateBox(TCheckDate* owner, const QString& name, const QString& format)
    : QDateTimeEdit(owner), FOwner(owner)
{
    setObjectName(name);
    setDisplayFormat(format);
    setCalendarPopup(IsDateFormat(format));
    setProperty("imeMode", QStringLiteral("close"));
}

bool TDateBox::UserChanging() const
{
    if (FUser > 0) return true;
    // A day picked in the open calendar (click, arrow keys, Enter).
    for (const QObject* o : children()) {
        const auto* w = qobject_cast<const QWidget*>(o);
        if (w && w->windowType() == Qt::Popup && w->isVisible()) return true;
    }
    return false;
}

void TDateBox::RefreshText()
{
    lineEdit()->setText(textFromDateTime(dateTime()));
}

void TDateBox::keyPressEvent(QKeyEvent* event)
{
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Space:
            FOwner->SetChecked(!FOwner->Checked());
            return;
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            // Clearing part of a date gives no date either: the whole value goes.
            FOwner->SetChecked(false);
            return;
        default: break;
        }
        const QString text = event->text();
        const bool digit = text.size() == 1 && text.at(0).isDigit();
        const bool separator = text.size() == 1 && QStringLiteral("/-.: ").contains(text.at(0));
        if (digit && lineEdit()->selectedText() == lineEdit()->text()) {
            // The whole value selected: a date typed anew starts with the year.
            SelectFirstSection();
        } else if (separator && AtSectionStart()) {
            // A full part already moved on to the next one: "1980/05/06"
            // types its separators after that move.
            return;
        }
    }
    TUserScope user(FUser);
    QDateTimeEdit::keyPressEvent(event);
}

void TDateBox::wheelEvent(QWheelEvent* event)
{
    TUserScope user(FUser);
    QDateTimeEdit::wheelEvent(event);
}

void TDateBox::stepBy(int steps)
{
    TUserScope user(FUser);
    QDateTimeEdit::stepBy(steps);
}

bool TDateBox::AtSectionStart() const
{
    const QLineEdit* e = lineEdit();
    const int at = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
    return at > 0 && !e->text().at(at - 1).isDigit();
}

void TDateBox::focusInEvent(QFocusEvent* event)
{
    QDateTimeEdit::focusInEvent(event);
    // A blank box shows its date while it is being edited, ready for the year.
    if (FOwner->BlankWhenUnset() && !FOwner->Checked()) {
        RefreshText();
        SelectFirstSection();
    }
}

void TDateBox::SelectFirstSection()
{
    setCurrentSectionIndex(0);
    setSelectedSection(currentSection());
}

void TDateBox::focusOutEvent(QFocusEvent* event)
{
    QDateTimeEdit::focusOutEvent(event);
    if (FOwner->BlankWhenUnset()) RefreshText();
}

QString TDateBox::textFromDateTime(const QDateTime& dateTime) const
{
    if (FOwner->BlankWhenUnset() && !FOwner->Checked() && !hasFocus()) return QString();
    return QDateTimeEdit::textFromDateTime(dateTime);
}

// ---------------------------------------------------------------- check and box

TCheckDate::TCheckDate(QWidget* parent, const QString& name, const QString& format) : QWidget(parent)
{
    setObjectName(name);
    Check = new QCheckBox(this);
    Check->setObjectName(name + QStringLiteral("Check"));
    Edit = new TDateBox(this, name + QStringLiteral("Edit"), format);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    h->addWidget(Check);
    h->addWidget(Edit, 1);
    setFocusProxy(Check);
    connect(Check, &QCheckBox::toggled, this, [this] {
        ShowState();
        emit Changed();
    });
    connect(Edit, &QDateTimeEdit::dateTimeChanged, this, [this] {
        if (Edit->UserChanging()) Check->setChecked(true);
        emit Changed();
    });
    ShowState();
}

void TCheckDate::ShowState()
{
    // Unchecked, the date is only a suggestion: grey, but the box stays
    // enabled so that choosing a date can set it.
    QPalette p = Edit->palette();
    const QPalette app = palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        const QPalette::ColorGroup shown = Check->isChecked() ? g : QPalette::Disabled;
        p.setColor(g, QPalette::Text, app.color(shown, QPalette::Text));
    }
    Edit->setPalette(p);
    // While typed in, the box shows its text as typed.
    if (FBlank && !Edit->hasFocus()) Edit->RefreshText();
}

bool TCheckDate::Checked() const
{
    return Check->isChecked();
}

void TCheckDate::SetChecked(bool on)
{
    Check->setChecked(on);
}

QDate TCheckDate::Date() const
{
    return Edit->date();
}

void TCheckDate::SetDate(const QDate& date)
{
    Edit->setDate(date);
}

void TCheckDate::SetValue(const QDate& date, const QDate& today)
{
    SetChecked(date.isValid());
    SetDate(date.isValid() ? date : today);
    if (FBlank) Edit->RefreshText();
}

void TCheckDate::SetDateTime(bool checked, const QDateTime& value)
{
    {
        const QSignalBlocker b1(Check), b2(Edit);
        Check->setChecked(checked);
        Edit->setDateTime(value);
    }
    ShowState();
    Edit->RefreshText();
}

void TCheckDate::SetBlankWhenUnset(bool on)
{
    FBlank = on;
    Edit->RefreshText();
}
