// TfrmMain: the call pipeline, the table refresh, the blink and the memo.
#include "frm_main_u.h"

#include "call_queue_u.h"
#include "call_recorder_u.h"
#include "clock_u.h"
#include "cust_pages_u.h"
#include "fra_log_history_u.h"
#include "string_grid_u.h"
#include "dm_cmn_u.h"
#include "errors_u.h"
#include "frm_memo_u.h"
#include "hand_off_u.h"
#include "log_u.h"
#include "record_tabs_u.h"
#include "msg_u.h"
#include "tel_receive_u.h"

#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <utility>

namespace {
// Caller panel colours of the blink.
const QColor kBlinkGreen(187, 238, 170);
} // namespace

// ---------------------------------------------------------------- submit

namespace {
TJournalCall JournalCallOf(const TCallQueue::TCallRequest& r)
{
    TJournalCall call;
    call.Id = r.JournalId;
    call.Arrived = r.Arrived.isValid() ? r.Arrived : Clock::Now();
    call.TelNo = r.TelNo;
    call.PortNo = r.PortNo;
    call.CalledReadName = r.CalledReadName;
    return call;
}
} // namespace

void TfrmMain::SetupCallPipeline()
{
    FRecorder = new TCallRecorder(FDm, *FTelReceive, TCallJournal::PathFor(FSettings), this);
    FCalls = new TCallQueue(this);
    // Test hook: calls are taken (and acknowledged) but never run.
    if (qEnvironmentVariableIsSet("KURUTEN_HOLD_CALLS")) FCalls->SetHeld(true);
    FCalls->SetRunner([this](const TCallQueue::TCallRequest& r) {
        TJournalCall call = JournalCallOf(r);
        try {
            ReceiveCall(call, r.LogNo);
        } catch (const std::exception& e) {
            CallPipelineError(r.FromNotice, ExceptionText(e));
        }
    });
    connect(FRecorder, &TCallRecorder::OutageChanged, this, &TfrmMain::ShowDbOutage);
    connect(FRecorder, &TCallRecorder::LateWritten, this, [this](const TJournalCall& call) {
        if (call.Kind == TJournalCall::TKind::Incoming)
            SendNotice(QStringLiteral("TEL") + TTelReceive::Cp932Safe(call.TelNo) + QLatin1Char(',') +
                       QString::number(call.LogNo) + QLatin1Char(',') + QString::number(call.PortNo));
    });
}

void TfrmMain::CallPipelineError(bool fromNotice, const QString& message)
{
    // Any LAN host can send notices: one that cannot be processed is logged.
    if (fromNotice) {
        Log::Always(QStringLiteral("TfrmMain.NMUDP1DataReceived Error:") + message);
        return;
    }
    // The box comes up once this call has unwound: the calls behind it
    // run meanwhile instead of waiting for someone to close it.
    Log::Always(QStringLiteral("TfrmMain.TelReceiveProc Error:") + message);
    QTimer::singleShot(0, this, [this, message] { AppException(message); });
}

void TfrmMain::ShowDbOutage(bool down)
{
    if (!stbDbState) {
        stbDbState = new QLabel(this);
        stbDbState->setObjectName(QStringLiteral("stbDbState"));
        statusBar()->addWidget(stbDbState, 0);
    }
    stbDbState->setText(down ? QStringLiteral("データベースに接続できません。再接続中…") : QString());
    stbDbState->setVisible(down);
    if (down) return;
    // The calls written late go into the history.
    QTimer::singleShot(0, this, [this] {
        if (!FRecorder->Outage()) ShowTodaysCalls();
    });
}

void TfrmMain::SubmitIncomingCall(const QString& telNo, const QString& logNo, int portNo,
                                  const QString& calledReadName, bool fromNotice)
{
    TCallQueue::TCallRequest r{telNo, logNo, calledReadName, portNo, fromNotice, Clock::Now()};
    // In the journal before anything acknowledges the call.
    if (FSettings.Role() != TRole::Client) {
        TJournalCall call = JournalCallOf(r);
        FRecorder->Keep(call);
        r.JournalId = call.Id;
    }
    FCalls->Submit(r);
}

bool TfrmMain::TakeEarlyHandOff(const THandOffPacket& packet)
{
    if (packet.DwData != THandOffText::kTextPacket || FSettings.Role() == TRole::Client) return false;
    QString text;
    if (!THandOffText::DecodePacket(packet.Data, &text)) return false;
    const THandOffText h = THandOffText::Parse(text);
    if (h.IsCommand) return false;
    Log::Detail(QStringLiteral("TfrmMain.TakeEarlyHandOff TelNo=") + h.Number);
    if (!FEarlyCallsHeld) {
        FEarlyCallsHeld = true;
        FCalls->SetHeld(true);
    }
    SubmitIncomingCall(h.Number, QString(), 1, QString());
    return true;
}

void TfrmMain::ReleaseEarlyCalls()
{
    if (!std::exchange(FEarlyCallsHeld, false)) return;
    if (!qEnvironmentVariableIsSet("KURUTEN_HOLD_CALLS")) FCalls->SetHeld(false);
}

bool TfrmMain::RefreshBusy() const
{
    return FCalls->RefreshBusy();
}

// ---------------------------------------------------------------- pipeline

void TfrmMain::TelReceiveProc(const QString& telNo, const QString& logNo, int portNo, const QString& calledReadName)
{
    TJournalCall call;
    call.Arrived = Clock::Now();
    call.TelNo = telNo;
    call.PortNo = portNo;
    call.CalledReadName = calledReadName;
    ReceiveCall(call, logNo);
}

void TfrmMain::ReceiveCall(TJournalCall& call, const QString& logNo)
{
    const QString& telNo = call.TelNo;
    const int portNo = call.PortNo;
    Log::Detail(QStringLiteral("★TelReceiveProc TelNo=") + telNo + QStringLiteral(" LogNo=") + logNo +
                QStringLiteral(" PortNo=") + QString::number(portNo) + QStringLiteral(" CalledReadName=") +
                call.CalledReadName);
    Log::Detail(QStringLiteral("TelNo=") + telNo);
    const QString lookupNo = TTelReceive::LookupNumber(telNo);
    // The call's time is when it came in, however long it waited.
    FCallStart = call.Arrived;
    QString callLogNo = logNo;

    TTels caller;
    // Kept: the database cannot be reached; the caller is shown all the same.
    bool kept = false;
    if (FSettings.Role() == TRole::Client) {
        try {
            caller = FTelReceive->ReadCaller(lookupNo);
        } catch (const EDbError& e) {
            if (!e.IsConnectionLost()) throw;
            FRecorder->NoteOutage();
            kept = true;
        }
    } else {
        kept = FRecorder->Write(call, caller) == TCallRecorder::TResult::Kept;
        if (!kept) {
            callLogNo = QString::number(call.LogNo);
            Log::Detail(QStringLiteral("LogNo1=") + callLogNo);
            SendNotice(QStringLiteral("TEL") + TTelReceive::Cp932Safe(telNo) + QLatin1Char(',') + callLogNo +
                       QLatin1Char(',') + QString::number(portNo));
        }
    }
    if (kept) caller = FTelReceive->OfflineCaller(telNo);

    if (!kept) ShowTodaysCalls();
    // A number being typed stays; the caller panel and the row name the call.
    if (!NumberBoxTyped()) edtCall->setText(telNo);
    pnlCallName->setText(caller.CALLER);
    // The call in the number box is the selected row.
    if (!kept) tabLog->SelectLogNo(callLogNo);

    switch (FSettings.GJouchuIdx) {
    case 1:
        Log::Detail(QStringLiteral("GJouchuIdx=1"));
        if (FSettings.GisJouchuOpen) {
            Log::Detail(QStringLiteral("GisJouchuOpen=true"));
            Open1Click();
        } else if (isVisible() || !FSettings.ShowBalloon) {
            Log::Detail(QStringLiteral("frmMain.Visible=true"));
        } else {
            Log::Detail(QStringLiteral("frmMain.Visible=false"));
            ShowBalloon(telNo + QLatin1Char(' ') + caller.CALLER);
        }
        break;
    case 2:
        Log::Detail(QStringLiteral("GJouchuIdx=2"));
        if (PageMain->currentIndex() == 0 && !KeyboardHeld()) tabLog->sgdLog->setFocus();
        if (FSettings.GisJouchuOpen) {
            Log::Detail(QStringLiteral("GisJouchuOpen=true"));
            Open1Click();
        }
        break;
    default:
        if (PageMain->currentIndex() == 0 && !KeyboardHeld()) tabLog->sgdLog->setFocus();
        break;
    }

    SpeakCaller(caller.READ_NAME);
    if (FSettings.Bring) StartBlink();
    // Both read the database: not while it cannot be reached.
    if (kept) return;
    if (FSettings.LinkAutoLaunch) ExecCustProg(FSettings.LinkIfNo, telNo, portNo);
    if (FSettings.AutoCustInfo) FCustPages->OpenCallerTab(caller.CUST_TEL_NON, callLogNo);
}

bool TfrmMain::NumberBoxTyped() const
{
    return edtCall->hasFocus() && edtCall->isModified();
}

bool TfrmMain::KeyboardHeld() const
{
    return NumberBoxTyped() || FCustPages->TypingHeld();
}

void TfrmMain::CallDataInsert(const QString& telNo, int portNo)
{
    Log::Detail(QStringLiteral("TfrmMain.CallDataInsert TelNo=") + telNo + QStringLiteral(" PortNo=") +
                QString::number(portNo));
    TJournalCall call;
    call.Kind = TJournalCall::TKind::Outgoing;
    call.Arrived = Clock::Now();
    call.TelNo = telNo;
    call.PortNo = portNo;
    TTels caller;
    edtCall->setText(telNo);
    if (FRecorder->Write(call, caller) == TCallRecorder::TResult::Kept) {
        pnlCallName->setText(FTelReceive->OfflineCaller(telNo).CALLER);
        return;
    }
    ShowTodaysCalls();
    edtCall->setText(telNo);
    pnlCallName->setText(FTelReceive->GetCallerName(telNo));
    tabLog->SelectLogNo(QString::number(call.LogNo));
    Log::Detail(QStringLiteral("TfrmMain.CallDataInsert end"));
}

void TfrmMain::ShowTodaysCalls()
{
    SetHistoryDate(Clock::Today());
    TUpTable up;
    up.UpLog = true;
    up.UpTels = true;
    // What changed for the history is the rows of the calls logged since
    // its last load: a call costs the same however full the day is.
    FHistoryTakesNewCalls = true;
    RefreshTables(up);
    FHistoryTakesNewCalls = false;
}

// ---------------------------------------------------------------- blink

void TfrmMain::StartBlink()
{
    Log::Detail(QStringLiteral("TelBringProc"));
    if (!FBlinkTimer) {
        FBlinkTimer = new QTimer(this);
        FBlinkTimer->setObjectName(QStringLiteral("tmrBring"));
        FBlinkTimer->setInterval(400);
        connect(FBlinkTimer, &QTimer::timeout, this, &TfrmMain::BlinkStep);
    }
    // A new call restarts the blink from its first step.
    FBlinkCount = 0;
    BlinkStep();
    FBlinkTimer->start();
}

void TfrmMain::BlinkStep()
{
    QPalette pal = pnlCallName->palette();
    if (FBlinkCount < 9) {
        const bool green = FBlinkCount % 2 == 0;
        pal.setColor(QPalette::Window, green ? kBlinkGreen : QApplication::palette().color(QPalette::ToolTipBase));
        pnlCallName->setBackgroundRole(QPalette::Window);
        pnlCallName->setPalette(pal);
        ++FBlinkCount;
        return;
    }
    FBlinkTimer->stop();
    pnlCallName->setPalette(QPalette());
    pnlCallName->setBackgroundRole(QPalette::ToolTipBase);
    pnlCalledNo->hide();
    pnlCalledName->hide();
    pnlCalledNo->clear();
    pnlCalledName->clear();
}

// ---------------------------------------------------------------- refresh

void TfrmMain::RefreshTables(const TUpTable& up)
{
    TCallQueue::TRefresh refresh(*FCalls);
    Log::Detail(QStringLiteral("TfrmMain.RefreshTables begin"));
    if (up.UpLog || up.UpTels) {
        const int kind = rgpTelType->checkedId();
        // A full load goes in slices, so that an arriving call waits for one
        // slice, not for the whole day.
        // A call that brings another day back to today shows today's newest
        // rows at once; the rest goes in after the call, not before its name.
        const bool inCall = std::exchange(FHistoryTakesNewCalls, false);
        if (inCall) {
            if (!tabLog->AddNewCalls(HistoryDate(), kind)) tabLog->LoadHistory(HistoryDate(), kind, {}, true);
        } else {
            tabLog->LoadHistory(HistoryDate(), kind, [&refresh] { return refresh.Interrupted(); });
        }
        // A call stopped the load: the rest of the day goes in once it has run.
        if (tabLog->HasRest()) QTimer::singleShot(0, this, &TfrmMain::ContinueHistory);
        if (refresh.Interrupted()) return;
        RefreshCustViews(up);
        if (refresh.Interrupted()) return;
    }
    if (up.UpAccept || up.UpUser || up.UpActType || up.UpActResult) {
        RefreshLookupLists(up);
        if (refresh.Interrupted()) return;
        if (FSettings.UseAccept) {
            RefreshAcceptViews(up);
            if (refresh.Interrupted()) return;
        }
    }
    if (up.UpCustOption || up.UpCustOptionData) {
        RefreshCustOptions(up);
        if (refresh.Interrupted()) return;
    }
    Log::Detail(QStringLiteral("TfrmMain.RefreshTables end"));
}

void TfrmMain::ContinueHistory()
{
    if (!tabLog->HasRest()) return;
    // Calls first, and never inside another refresh.
    if (FCalls->RefreshBusy() || FCalls->Draining() || FCalls->Pending() > 0) {
        QTimer::singleShot(10, this, &TfrmMain::ContinueHistory);
        return;
    }
    TCallQueue::TRefresh refresh(*FCalls);
    tabLog->LoadRest([&refresh] { return refresh.Interrupted(); });
}

// ---------------------------------------------------------------- history

void TfrmMain::LoadHistory()
{
    tabLog->LoadHistory(HistoryDate(), rgpTelType->checkedId());
}

void TfrmMain::sgdLogClick()
{
    pnlCalledNo->hide();
    pnlCalledName->hide();
    QString telNo, name;
    if (!tabLog->SelectedCall(telNo, name)) return;
    edtCall->setText(telNo);
    pnlCallName->setText(name);
}

void TfrmMain::edtCallExit()
{
    Log::Detail(QStringLiteral("edtCallExit"));
    // The box shows numbers with hyphens; they are stored without.
    pnlCallName->setText(FTelReceive->GetCallerName(StripHyphen(edtCall->text())));
}

void TfrmMain::tabLogShow(bool shown)
{
    btnMemo->setEnabled(shown);
    if (!shown) return;
    if (isVisible()) {
        Log::Detail(QStringLiteral("TfrmMain.tabLogShow self.Showing=true"));
        sgdLogClick();
    } else {
        Log::Detail(QStringLiteral("TfrmMain.tabLogShow self.Showing=false"));
    }
}

// ---------------------------------------------------------------- memo

void TfrmMain::EditCallMemo(const QString& logNo, const QString& memo)
{
    bool ok = false;
    const int no = logNo.toInt(&ok);
    if (!ok) return;
    FfrmMemo->LogNo = no;
    FfrmMemo->SetMemo(memo);
    if (Msg::ExecDialog(*FfrmMemo) != QDialog::Accepted) return;
    FDm.UpdateTelMemo(no, FfrmMemo->Memo());
    TUpTable up;
    up.UpLog = true;
    RefreshAndNotify(up);
}
