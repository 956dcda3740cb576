/*
 * Builds the widgets, pictures and behaviour that every window shares. A hidden TRules object,
 * made a child of the window and installed as an event filter on it and on its text boxes, does
 * three jobs. On the window's first Show it centres the window and fixes its minimum size. On
 * focus changes it paints a box's base and restores it from the "kitBase" property, which
 * PaintBase also writes. On Enter in a single-line box it moves the focus onward. ApplyFocusRules
 * finds that object by name, so it has no effect until ApplyDialogRules has run on the window.
 */
#include "ui_kit_u.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QIcon>
#include <QKeySequence>
#include <QKeyEvent>
#include <QLabel>
#include <QSplitter>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>

namespace {
// Indexed by int(TIme), so the order must follow the enum: Off gives "close", HalfKatakana gives
// "kana". Index 0 is never read, because SetIme returns before it for Unchanged.
const char* const kImeNames[] = {"", "close", "hira", "kata", "kana"};

// Only these boxes get the focus colour and the Enter rule; buttons and check boxes keep their own
// Enter handling.
bool IsBox(QObject* o)
{
    return qobject_cast<QLineEdit*>(o) || qobject_cast<QComboBox*>(o) || qobject_cast<QAbstractSpinBox*>(o) ||
           qobject_cast<QTextEdit*>(o) || qobject_cast<QPlainTextEdit*>(o);
}

// Multi-line editors keep Enter for new lines instead of moving the focus.
bool IsMultiLine(QObject* o)
{
    return qobject_cast<QTextEdit*>(o) || qobject_cast<QPlainTextEdit*>(o);
}

// The next control in tab order that can take the focus.
void FocusNext(QWidget* from)
{
    QWidget* w = from;
    for (;;) {
        w = w->nextInFocusChain();
        // A full turn of the chain with no usable widget leaves the focus where it is.
        if (!w || w == from) return;
        if (w->window() == from->window() && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            !w->focusProxy())
            break;
    }
    w->setFocus(Qt::TabFocusReason);
}

// Only the two text editors are tested; every other box counts as writable and is painted.
bool ReadOnly(QObject* o)
{
    if (auto* t = qobject_cast<QTextEdit*>(o)) return t->isReadOnly();
    if (auto* t = qobject_cast<QPlainTextEdit*>(o)) return t->isReadOnly();
    return false;
}

// Focus colour and Enter on the boxes; centring and minimum size on the window.
class TRules : public QObject
{
public:
    // The object name is how RulesOf finds the rules again. Because the window is the parent, the
    // rules are deleted with it.
    explicit TRules(QWidget* window) : QObject(window), FWindow(window) { setObjectName(kName); }
    static constexpr const char* kName = "kitDialogRules";

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Events of the window itself only start the first-show work and are never consumed.
        if (watched == FWindow) {
            if (event->type() == QEvent::Show && !FShown) FirstShow();
            return false;
        }
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w) return false;
        switch (event->type()) {
        case QEvent::FocusIn:
            // A read-only notes field keeps its colour.
            if (!ReadOnly(w)) Paint(w, UiKit::kFocusColor);
            break;
        case QEvent::FocusOut:
            if (!ReadOnly(w)) Paint(w, QColor());
            break;
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            // Ctrl+Enter and Alt+Enter pass through untouched.
            if (enter && !IsMultiLine(w) && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                FocusNext(w);
                // Returning true consumes the Enter, so neither the box nor a default button sees
                // it.
                return true;
            }
            break;
        }
        default: break;
        }
        return false;
    }

    // The base colour is recorded on the first paint, and an invalid colour restores it. For
    // example, after PaintBase sets the info colour in browse mode, focus-in paints $C8C8FF and
    // focus-out brings the info colour back.
    static void Paint(QWidget* w, const QColor& colour)
    {
        // Remember the box's own base once, so browse colours come back too.
        if (!w->property("kitBase").isValid()) w->setProperty("kitBase", w->palette().color(QPalette::Base));
        QPalette p = w->palette();
        p.setColor(QPalette::Base, colour.isValid() ? colour : w->property("kitBase").value<QColor>());
        w->setPalette(p);
    }

private:
    void FirstShow()
    {
        FShown = true;
        QWidget* parent = FWindow->parentWidget() ? FWindow->parentWidget()->window() : nullptr;
        // Only a top-level window is moved; an embedded frame is left where its layout puts it.
        if (FWindow->isWindow()) {
            QRect area;
            // The window is centred on its parent's window while that is visible, otherwise on the
            // screen's available area.
            if (parent && parent->isVisible()) area = parent->frameGeometry();
            else if (QScreen* s = FWindow->screen()) area = s->availableGeometry();
            if (area.isValid()) {
                QRect r = FWindow->frameGeometry();
                r.moveCenter(area.center());
                FWindow->move(r.topLeft());
            }
            // A fixed-size window (minimum equal to maximum) is skipped; any other window cannot
            // be shrunk below its opening size.
            if (FWindow->minimumSize() != FWindow->maximumSize()) FWindow->setMinimumSize(FWindow->size());
        }
    }

    QWidget* FWindow;
    bool FShown = false;
};

// The static_cast relies on TRules being the only object with this name. When there is none, the
// null result passes through unchanged.
TRules* RulesOf(QWidget* window)
{
    // No meta object of its own: found by name.
    return static_cast<TRules*>(
        window->findChild<QObject*>(QLatin1String(TRules::kName), Qt::FindDirectChildrenOnly));
}
} // namespace

namespace UiKit {

void SetIme(QWidget* w, TIme ime)
{
    if (ime == TIme::Unchanged) return;
    w->setProperty("imeMode", QLatin1String(kImeNames[int(ime)]));
    // Only Off switches the input method off and adds the Latin-only hint. The three kana modes
    // differ from each other only in the property.
    if (ime == TIme::Off) {
        w->setAttribute(Qt::WA_InputMethodEnabled, false);
        w->setInputMethodHints(w->inputMethodHints() | Qt::ImhLatinOnly);
    } else {
        w->setAttribute(Qt::WA_InputMethodEnabled, true);
    }
}

void SetHint(QWidget* w, const QString& hint)
{
    w->setToolTip(hint);
    w->setStatusTip(hint);
}

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& caption, const QString& hint)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // The button never becomes the dialog's default just by holding the focus, so Enter reaches
    // the box rules instead.
    b->setAutoDefault(false);
    if (!hint.isEmpty()) SetHint(b, hint);
    return b;
}

QLineEdit* MakeEdit(QWidget* parent, const QString& name, TIme ime, bool password)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    SetIme(e, ime);
    if (password) e->setEchoMode(QLineEdit::Password);
    return e;
}

QCheckBox* MakeCheck(QWidget* parent, const QString& name, const QString& caption)
{
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(name);
    return c;
}

QSplitter* MakeSplitter(QWidget* parent, const QString& name)
{
    auto* s = new QSplitter(Qt::Horizontal, parent);
    s->setObjectName(name);
    s->setHandleWidth(4);
    s->setChildrenCollapsible(false);
    s->setStyleSheet(QStringLiteral("QSplitter::handle { background: palette(highlight); }"));
    return s;
}

QLabel* MakeLabel(QWidget* parent, const QString& caption, const QString& name)
{
    auto* l = new QLabel(caption, parent);
    if (!name.isEmpty()) l->setObjectName(name);
    return l;
}

void PaintButton(QPushButton* b, const QColor& face)
{
    QPalette p = b->palette();
    // An invalid colour takes the application palette's button colour, and autoFillBackground is
    // switched on only while a face is set.
    p.setColor(QPalette::Button, face.isValid() ? face : QApplication::palette(b).color(QPalette::Button));
    b->setPalette(p);
    b->setAutoFillBackground(face.isValid());
}

void PaintBase(QWidget* w, const QColor& base)
{
    // Updating "kitBase" makes focus-out return to this colour rather than to the one first seen.
    w->setProperty("kitBase", base);
    QPalette p = w->palette();
    p.setColor(QPalette::Base, base);
    w->setPalette(p);
}

void KeepTextWhenDisabled(QWidget* w)
{
    QPalette p = w->palette();
    // The Active colours are copied into the Disabled group for the three text roles.
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, p.color(QPalette::Active, role));
    w->setPalette(p);
}

void ApplyFocusRules(QWidget* box)
{
    QWidget* window = box->window();
    TRules* rules = RulesOf(window);
    if (!rules) return;
    // Removing the filter before installing it keeps a single filter per box, however often this
    // is called.
    box->removeEventFilter(rules);
    box->installEventFilter(rules);
}

void ApplyDialogRules(QWidget* window)
{
    TRules* rules = RulesOf(window);
    // Repeated calls reuse the window's existing rules object.
    if (!rules) {
        rules = new TRules(window);
        window->installEventFilter(rules);
    }
    // The search is recursive, so boxes inside nested frames and panels are included.
    const QList<QWidget*> children = window->findChildren<QWidget*>();
    for (QWidget* w : children) {
        if (!IsBox(w)) continue;
        w->removeEventFilter(rules);
        w->installEventFilter(rules);
    }
}

QPixmap MarkPixmap(int image)
{
    // Any value other than kMarkEdit, kMarkClose included, draws the grey cross. Only
    // kMarkCloseHot adds the red fill and the white pen.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect r = pm.rect();
    if (image == kMarkEdit) {
        // A pencil.
        p.setPen(QPen(QColor(200, 80, 0), 2));
        p.drawLine(r.bottomLeft() + QPoint(2, -2), r.topRight() + QPoint(-2, 2));
        p.drawLine(r.bottomLeft() + QPoint(2, -2), r.bottomLeft() + QPoint(6, -2));
    } else {
        if (image == kMarkCloseHot) p.fillRect(r, QColor(220, 60, 60));
        p.setPen(QPen(image == kMarkCloseHot ? Qt::white : QColor(90, 90, 90), 2));
        p.drawLine(r.topLeft() + QPoint(4, 4), r.bottomRight() - QPoint(4, 4));
        p.drawLine(r.topRight() + QPoint(-4, 4), r.bottomLeft() + QPoint(4, -4));
    }
    return pm;
}

QPixmap GlyphPixmap(TGlyph glyph)
{
    if (glyph == TGlyph::Edit) return MarkPixmap(kMarkEdit);
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (glyph) {
    case TGlyph::Search:
        p.setPen(QPen(QColor(40, 70, 140), 2));
        p.drawEllipse(QRectF(2, 2, 8, 8));
        p.drawLine(QPointF(9, 9), QPointF(14, 14));
        break;
    case TGlyph::Delete:
        p.setPen(QPen(QColor(200, 30, 30), 2.5));
        p.drawLine(QPointF(3, 3), QPointF(13, 13));
        p.drawLine(QPointF(13, 3), QPointF(3, 13));
        break;
    case TGlyph::Add:
        p.setPen(QPen(QColor(20, 140, 40), 2.5));
        p.drawLine(QPointF(8, 2), QPointF(8, 14));
        p.drawLine(QPointF(2, 8), QPointF(14, 8));
        break;
    // Never reached, because Edit returns above.
    case TGlyph::Edit: break;
    }
    return pm;
}

QPushButton* MakeGlyphButton(QWidget* parent, const QString& name, TGlyph glyph, const QString& hint,
                             const QString& shortcut)
{
    auto* b = MakeButton(parent, name, QString(), hint);
    b->setIcon(QIcon(GlyphPixmap(glyph)));
    b->setFixedSize(26, 24);
    if (!shortcut.isEmpty()) b->setShortcut(QKeySequence(shortcut));
    return b;
}

void SetShortcutEnabled(QAbstractButton* b, bool on)
{
    // A shortcut given apart from the caption is kept; a caption's mnemonic
    // follows the caption as it is when switched on.
    static const char* kGiven = "kurutenShortcut";
    // The shortcut is recorded once, on the first call. If it equals the caption's mnemonic it is
    // stored as empty, so the mnemonic is worked out again each time the shortcut is switched on.
    // For example, "OK(&O)" stores empty; if the caption later becomes "保存(&S)", switching on
    // gives Alt+S. A shortcut such as "F3" set by MakeGlyphButton on an empty caption differs from
    // the mnemonic and is kept.
    if (!b->property(kGiven).isValid()) {
        const QKeySequence own = b->shortcut();
        b->setProperty(kGiven, own == QKeySequence::mnemonic(b->text()) ? QKeySequence() : own);
    }
    const QKeySequence given = b->property(kGiven).value<QKeySequence>();
    b->setShortcut(!on ? QKeySequence() : given.isEmpty() ? QKeySequence::mnemonic(b->text()) : given);
}

namespace {
const char* const kShownPaneWidth = "kurutenShownPaneWidth";

class TPaneWidthWatch : public QObject
{
public:
    explicit TPaneWidthWatch(QSplitter* splitter) : QObject(splitter), FSplitter(splitter) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The static_cast holds because the watch is installed only on the splitter's first pane.
        auto* pane = static_cast<QWidget*>(watched);
        // A page shown for a moment (the tab in front while others close)
        // reports the width it had before any layout: narrower than a laid
        // out pane can be.
        if ((event->type() == QEvent::Resize || event->type() == QEvent::Show) && pane->isVisible() &&
            pane->width() >= kMinPaneWidth)
            FSplitter->setProperty(kShownPaneWidth, pane->width());
        return false;
    }

private:
    QSplitter* FSplitter;
};
} // namespace

void TrackShownPaneWidth(QSplitter* splitter)
{
    if (splitter->count() == 0) return;
    // The watch is owned by the splitter, and only the first pane is tracked.
    splitter->widget(0)->installEventFilter(new TPaneWidthWatch(splitter));
    // Dragged to nothing, a pane could only be found again by its handle.
    splitter->setChildrenCollapsible(false);
    // With this minimum, a laid-out pane always reports at least kMinPaneWidth, which is the width
    // the filter accepts.
    splitter->widget(0)->setMinimumWidth(kMinPaneWidth);
}

int ShownPaneWidth(const QSplitter* splitter)
{
    // An unset property converts to 0, which callers read as "never shown".
    return splitter->property(kShownPaneWidth).toInt();
}

QPixmap PlaceholderPicture()
{
    // A grey head-and-shoulders shape on a light 96×96 ground.
    QPixmap pm(96, 96);
    pm.fill(QColor(236, 236, 236));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(180, 180, 180));
    p.drawEllipse(QRect(33, 14, 30, 30));
    p.drawRoundedRect(QRect(18, 50, 60, 40), 14, 14);
    return pm;
}

} // namespace UiKit
