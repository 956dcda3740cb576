/*
 * TRecordTabBar paints every tab itself: the style's tab shape without text, then the active or
 * attention fill, then the caption, and on the active record tab a mark. A tab's data holds its
 * attention flag, which is cleared as soon as it becomes current. Hovering over the close zone
 * sets FHot and repaints; releasing the left button there on a browsing tab emits CloseRequested.
 * TRecordPages installs the bar, and FreeRecordPage removes a record page and picks the next
 * active tab.
 */
#include "record_tabs_u.h"

#include "ui_kit_u.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionTab>

namespace {
// The light green the caller panel blinks in.
const QColor kAttentionColor(187, 238, 170);
} // namespace

TRecordTabBar::TRecordTabBar(int firstRecordTab, QWidget* parent) : QTabBar(parent), FFirstRecordTab(firstRecordTab)
{
    setMouseTracking(true);
    setElideMode(Qt::ElideNone);
    // index is -1 when the bar loses its last tab, which has no data to clear.
    connect(this, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0) setTabData(index, QVariant());
    });
}

void TRecordTabBar::SetAttention(int index)
{
    // Out-of-range indexes and the current tab, already on show, are ignored.
    if (index < 0 || index >= count() || index == currentIndex()) return;
    setTabData(index, true);
    update();
}

bool TRecordTabBar::Attention(int index) const
{
    return tabData(index).toBool();
}

QString TRecordTabBar::DrawnCaption(const QString& caption)
{
    // The last character is the state marker, never drawn.
    return caption.left(qMax<qsizetype>(0, caption.size() - 1)).left(15) + QLatin1Char(' ');
}

int TRecordTabBar::MarkImage() const
{
    // Only the last character counts as the edit marker; with no current tab the text is empty and
    // a close mark is chosen.
    if (tabText(currentIndex()).endsWith(QLatin1Char('E'))) return UiKit::kMarkEdit;
    return FHot ? UiKit::kMarkCloseHot : UiKit::kMarkClose;
}

void TRecordTabBar::ClearHot()
{
    FHot = false;
    update();
}

QSize TRecordTabBar::tabSizeHint(int index) const
{
    QSize s = QTabBar::tabSizeHint(index);
    // Width is the drawn caption plus 40 pixels, room for the mark painted 22 pixels in from the
    // right edge.
    if (IsRecordTab(index)) s.setWidth(fontMetrics().horizontalAdvance(DrawnCaption(tabText(index))) + 40);
    return s;
}

void TRecordTabBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    for (int i = 0; i < count(); ++i) {
        if (!isTabVisible(i)) continue;
        QStyleOptionTab opt;
        initStyleOption(&opt, i);
        const QRect r = tabRect(i);
        // The text is cleared so the style draws only the shape; the caption is drawn over the
        // fill below.
        opt.text.clear();
        style()->drawControl(QStyle::CE_TabBarTabShape, &opt, &p, this);
        // The 2-pixel inset keeps the shape's border visible around the fill; the current tab's
        // fill wins over attention.
        if (i == currentIndex()) p.fillRect(r.adjusted(2, 2, -2, -1), UiKit::kActiveTabColor);
        else if (Attention(i))
            p.fillRect(r.adjusted(2, 2, -2, -1), kAttentionColor);
        const QString text = IsRecordTab(i) ? DrawnCaption(tabText(i)) : tabText(i);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text);
        if (i == currentIndex() && IsRecordTab(i))
            p.drawPixmap(r.right() - 22, r.top() + 4, UiKit::MarkPixmap(MarkImage()));
    }
}

bool TRecordTabBar::InCloseZone(const QPoint& pos) const
{
    const int i = currentIndex();
    if (!IsRecordTab(i)) return false;
    const QRect r = tabRect(i);
    // Only the current record tab has a zone: from kCloseZone pixels left of its right edge up to
    // that edge.
    return r.contains(pos) && pos.x() >= r.right() - kCloseZone;
}

void TRecordTabBar::mouseMoveEvent(QMouseEvent* event)
{
    QTabBar::mouseMoveEvent(event);
    const bool hot = InCloseZone(event->position().toPoint());
    // Repaints only when the hot state actually changes.
    if (hot != FHot) {
        FHot = hot;
        update();
    }
}

void TRecordTabBar::leaveEvent(QEvent* event)
{
    QTabBar::leaveEvent(event);
    if (FHot) ClearHot();
}

void TRecordTabBar::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class runs first, so a click that switched tabs is judged against the new current
    // tab.
    QTabBar::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const int i = currentIndex();
    // A tab being edited cannot be closed from here.
    if (InCloseZone(event->position().toPoint()) && tabText(i).contains(QLatin1Char('B'))) emit CloseRequested(i);
}

TRecordPages::TRecordPages(int firstRecordTab, QWidget* parent) : QTabWidget(parent)
{
    FBar = new TRecordTabBar(firstRecordTab, this);
    setTabBar(FBar);
}

void TRecordPages::FreeRecordPage(int index, int firstActive)
{
    // Non-record or out-of-range indexes do nothing.
    if (index < FBar->FirstRecordTab() || index >= count()) return;
    QWidget* page = widget(index);
    // Taken before removal: true when this is the last record page.
    const bool onlyOne = count() == FBar->FirstRecordTab() + 1;
    removeTab(index);
    // removeTab does not delete the page widget, so it is deleted here.
    delete page;
    // Example: first record tab 2, tabs 0..4, closing 4 gives 3; if 3 is hidden the walk goes down
    // to firstActive, and a hidden result falls back to 0.
    int next = onlyOne ? firstActive : index - 1;
    while (next > firstActive && !isTabVisible(next)) --next;
    if (!isTabVisible(next)) next = 0;
    setCurrentIndex(next);
    // After removal the mouse may be over no close mark, so the hot state is dropped.
    FBar->ClearHot();
}
