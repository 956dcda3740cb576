/*
 * Manages the customer tabs of a TRecordPages, starting at page FFirst. Each tab is a plain sheet
 * holding one TfraCust named "fraCust". A tab is found by the customer number its view shows, and
 * a new one is added when none matches. The class also refreshes the open views and asks before
 * unsaved input is thrown away. ViewAt is the single way to reach a view, and every loop starts at
 * FFirst.
 */
#include "cust_pages_u.h"

#include "dm_cmn_u.h"
#include "fra_cust_u.h"
#include "log_u.h"
#include "main_host_u.h"
#include "msg_u.h"
#include "record_tabs_u.h"
#include "settings_u.h"

#include <QApplication>
#include <QVBoxLayout>

TCustPages::TCustPages(TMainHost& host, TRecordPages* pages, int firstPage, QObject* parent)
    : QObject(parent), FHost(host), FPages(pages), FFirst(firstPage)
{
}

TfraCust* TCustPages::ViewAt(int index) const
{
    // Pages before FFirst, indexes past the end and pages without a fraCust child all give null.
    if (index < FFirst || index >= FPages->count()) return nullptr;
    return FPages->widget(index)->findChild<TfraCust*>(QStringLiteral("fraCust"));
}

TfraCust* TCustPages::ActiveView() const
{
    return ViewAt(FPages->currentIndex());
}

bool TCustPages::MemoAvailable() const
{
    const TfraCust* v = ActiveView();
    return v && v->CallsPageShown();
}

int TCustPages::FindCustPageIndex(const QString& custTelNon) const
{
    int found = -1;
    // The first matching page wins; -1 means there is none.
    for (int i = FFirst; i < FPages->count() && found < 0; ++i) {
        const TfraCust* v = ViewAt(i);
        if (v && v->CustTelNon() == custTelNon) found = i;
    }
    Log::Detail(QStringLiteral("TfrmMain.FindCustPageIndex=") + QString::number(found));
    return found;
}

int TCustPages::OpenCustTab(const QString& typedTelNo, bool toFront)
{
    Log::Detail(QStringLiteral("frmMain.OpenCustTab begin"));
    // Numbers are stored without hyphens; the number box shows them with.
    const QString telNo = StripHyphen(typedTelNo);
    TdmCmn& dm = FHost.Dm();
    if (!telNo.isEmpty()) {
        QString custTelNon;
        int index = -1;
        // The number is first resolved to the customer's CUST_TEL_NON. If that fails but a
        // customer row has exactly this number as CUST_TEL_NON, the number itself is used as the
        // key.
        if (dm.GetCustTelNon(telNo, custTelNon)) {
            index = FindCustPageIndex(custTelNon);
            Log::Detail(QStringLiteral("index=") + QString::number(index));
        } else if (dm.RowExists(QStringLiteral("CUSTOMER"), QStringLiteral("CUST_TEL_NON"), SqlQuote(telNo))) {
            index = FindCustPageIndex(telNo);
        }
        if (index >= 0) {
            if (toFront)
                FPages->setCurrentIndex(index);
            else
                FPages->Bar()->SetAttention(index);
            return index;
        }
    }
    auto* sheet = new QWidget;
    auto* v = new QVBoxLayout(sheet);
    v->setContentsMargins(0, 0, 0, 0);
    // Any number that finds no open tab, an empty one included, gets a new tab.
    const int index = FPages->addTab(sheet, TfraCust::TabCaption(telNo, false));
    if (toFront) FPages->setCurrentIndex(index);
    auto* view = new TfraCust(FHost, telNo, sheet);
    v->addWidget(view);
    connect(view, &TfraCust::CallsPageToggled, this, &TCustPages::MemoAvailabilityChanged);
    if (!toFront) FPages->Bar()->SetAttention(index);
    emit MemoAvailabilityChanged();
    return index;
}

void TCustPages::OpenCustAcceptTab(const QString& custTelNon, int actNo, bool browse, const QString& logNo)
{
    Log::Detail(QStringLiteral("ActNo=%1 CustTelNon=%2 LogNo=%3").arg(actNo).arg(custTelNon, logNo));
    // A withheld number (a blank) leads to no customer.
    if ((actNo < 0 && browse) || custTelNon.trimmed().isEmpty()) return;
    TfraCust* view = ViewAt(OpenCustTab(custTelNon));
    if (!view || !FHost.Settings().UseAccept) return;
    view->OpenAcceptTab(actNo, logNo, actNo < 0 ? false : browse);
}

bool TCustPages::TypingHeld() const
{
    QWidget* focus = QApplication::focusWidget();
    // Only the view that holds the keyboard focus decides. If the focus is outside every view,
    // nothing is held.
    for (int i = FFirst; focus && i < FPages->count(); ++i)
        if (const TfraCust* v = ViewAt(i); v && v->isAncestorOf(focus)) return v->HasUnsavedInput();
    return false;
}

void TCustPages::OpenCallerTab(const QString& custTelNon, const QString& logNo)
{
    Log::Detail(QStringLiteral("ActNo=-1 CustTelNon=%1 LogNo=%2").arg(custTelNon, logNo));
    if (custTelNon.trimmed().isEmpty()) return;
    const bool typing = TypingHeld();
    if (typing) Log::Detail(QStringLiteral("TfrmMain.OpenCallerTab behind the input"));
    // While the user is typing, the caller's tab opens behind and is marked for attention instead
    // of being brought to the front.
    TfraCust* view = ViewAt(OpenCustTab(custTelNon, !typing));
    if (!view || !FHost.Settings().UseAccept) return;
    // Inside the caller's view only the page holding the keyboard matters.
    const QWidget* focus = QApplication::focusWidget();
    view->OpenAcceptTab(-1, logNo, false, !(typing && focus && view->isAncestorOf(focus)));
}

void TCustPages::RefreshCustAccepts(int custNo, int actNo)
{
    for (int i = FFirst; i < FPages->count(); ++i) {
        TfraCust* v = ViewAt(i);
        if (!v) continue;
        if (custNo == -1) {
            v->MakeAcceptGrid();
        } else if (v->CustNo() == custNo) {
            v->MakeAcceptGrid();
            // Refreshing stops at the first view with this custNo; with -1, every view is
            // refreshed.
            if (actNo != -1) v->OnFindCloseActTab(actNo);
            return;
        }
    }
}

bool TCustPages::MayClose(int index) const
{
    const TfraCust* v = ViewAt(index);
    return !v || !v->HasUnsavedInput() || MayDiscard(TfraCust::kAskDiscardClose);
}

bool TCustPages::MayEnd() const
{
    for (int i = FFirst; i < FPages->count(); ++i) {
        const TfraCust* v = ViewAt(i);
        if (!v || !v->HasUnsavedInput()) continue;
        // Only the first view with unsaved input is brought to the front and asked about. If the
        // answer is OK, the others are not checked.
        FPages->setCurrentIndex(i);
        return MayDiscard(
            QStringLiteral("保存されていない入力があります。破棄して終了してもよろしいですか？"));
    }
    return true;
}

bool TCustPages::MayDiscard(const QString& question) const
{
    return Msg::Show(TMsgKind::Confirmation, question, mbOK | mbCancel, FHost.HostWindow()) == mbOK;
}

void TCustPages::RefreshCustTels(const QString& custTelNon)
{
    // An empty custTelNon refreshes every view, not just one; the same holds for RefreshCustLogs
    // below.
    for (int i = FFirst; i < FPages->count(); ++i)
        if (TfraCust* v = ViewAt(i); v && (custTelNon.isEmpty() || v->CustTelNon() == custTelNon)) v->MakeTelsGrid();
}

void TCustPages::RefreshCustLogs(const QString& custTelNon)
{
    for (int i = FFirst; i < FPages->count(); ++i)
        if (TfraCust* v = ViewAt(i); v && (custTelNon.isEmpty() || v->CustTelNon() == custTelNon)) v->MakeMainGrid();
}
