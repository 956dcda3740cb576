#pragma once
// A date (or time) box with a check box in front of it: unchecked means "no
// value" (stored as null or empty). Whatever the user does to the date —
// typing, arrow keys, the wheel, a day picked in the calendar — sets it and
// ticks the check; Space in the box toggles the check, Delete and BackSpace
// clear it. Typed from the year on, "19800506" and "1980/5/6" both give
// 1980/05/06. Unchecked, the date stays visible in grey, or is not shown at
// all with SetBlankWhenUnset.
#include <QDate>
#include <QDateTimeEdit>
#include <QWidget>

class QCheckBox;
class TCheckDate;

// The box part of a TCheckDate.
class TDateBox : public QDateTimeEdit
{
    Q_OBJECT
public:
    TDateBox(TCheckDate* owner, const QString& name, const QString& format);

    // Shows the value again (blank or not, after the check changed).
    void RefreshText();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void stepBy(int steps) override;
    QString textFromDateTime(const QDateTime& dateTime) const override;

private:
    friend class TCheckDate;
    bool UserChanging() const;
    // The cursor stands at the start of a part (year, month, day ...).
    bool AtSectionStart() const;
    // Typing then replaces the first part (the year).
    void SelectFirstSection();

    TCheckDate* FOwner;
    int FUser = 0;
};

class TCheckDate : public QWidget
{
    Q_OBJECT
public:
    // name: the box's objectName; the parts are name + "Check" and name + "Edit".
    // format: the display format of the box ("yyyy/MM/dd", "HH:mm").
    TCheckDate(QWidget* parent, const QString& name, const QString& format = QStringLiteral("yyyy/MM/dd"));

    QCheckBox* Check = nullptr;
    TDateBox* Edit = nullptr;

    bool Checked() const;
    void SetChecked(bool on);
    QDate Date() const;
    void SetDate(const QDate& date);
    // The date when checked, else an invalid date.
    QDate Value() const { return Checked() ? Date() : QDate(); }
    // A valid date checks the box and shows it; an invalid one unchecks the
    // box and shows today.
    void SetValue(const QDate& date, const QDate& today);
    // Check and date (or time) at once, without Changed.
    void SetDateTime(bool checked, const QDateTime& value);
    // Unchecked shows an empty box while it does not hold the focus.
    void SetBlankWhenUnset(bool on);
    bool BlankWhenUnset() const { return FBlank; }

signals:
    // The check or the date changed, by the user or by the program.
    void Changed();

private:
    void ShowState();
    bool FBlank = false;
};
