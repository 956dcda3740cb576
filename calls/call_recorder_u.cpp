/*
 * Writes each call's LOG row through the journal so that a crash or a lost connection leaves the
 * call waiting rather than gone. Write journals the call, writes every earlier pending entry
 * through WriteWaiting, then the call itself through WriteOne. When the connection is lost,
 * SetOutage starts the retry timer, and Retry reconnects and writes whatever waits. FWriting, held
 * through TFlag, keeps these paths from nesting. FQueued holds the ids that Keep journalled but
 * Write has not yet taken, so WriteWaiting leaves those to their own Write.
 */
#include "call_recorder_u.h"

#include "dm_cmn_u.h"
#include "errors_u.h"
#include "log_u.h"
#include "tel_receive_u.h"

#include <QTimer>

namespace {
// True only for a database error that reports a lost connection; every other exception, including
// other database errors, is treated as something a reconnection would not cure.
bool ConnectionLost(const std::exception& e)
{
    const auto* db = dynamic_cast<const EDbError*>(&e);
    return db && db->IsConnectionLost();
}

QString Describe(const TJournalCall& c)
{
    return QStringLiteral("TelNo=%1 %2 PortNo=%3 DT_FROM=%4")
        .arg(c.TelNo, c.TelType())
        .arg(c.PortNo)
        .arg(c.Arrived.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
}

// Sets the flag for its lifetime and then restores its earlier value rather than false, so a
// nested holder keeps an outer one's flag set; the reset also runs when an exception leaves the
// scope.
struct TFlag
{
    bool& flag;
    bool outer;
    explicit TFlag(bool& f) : flag(f), outer(f) { flag = true; }
    ~TFlag() { flag = outer; }
};
} // namespace

TCallRecorder::TCallRecorder(TdmCmn& dm, TTelReceive& tel, const QString& journalPath, QObject* parent)
    : QObject(parent), FDm(dm), FTel(tel), FJournal(std::make_unique<TCallJournal>(journalPath))
{
    FJournal->Load();
    FRetry = new QTimer(this);
    FRetry->setInterval(kRetryMs);
    connect(FRetry, &QTimer::timeout, this, &TCallRecorder::Retry);
}

TCallRecorder::~TCallRecorder() = default;

void TCallRecorder::Start()
{
    // If an earlier run left nothing, or a write is already running, there is nothing to do; a
    // lost connection here turns on the outage state, whose timer retries.
    if (!FJournal->HasPending() || FWriting) return;
    TFlag writing(FWriting);
    if (!WriteWaiting(0)) SetOutage(true);
}

bool TCallRecorder::Journal(TJournalCall& call)
{
    // Already journalled, by Keep for example: Add is not repeated, so no second entry appears.
    if (call.Id != 0) return true;
    if (call.CallerName.isEmpty()) call.CallerName = FTel.OfferedName(call.TelNo);
    if (FJournal->Add(call)) return true;
    Log::Always(QStringLiteral("TCallRecorder: ジャーナルに書けないまま処理します ") + Describe(call));
    return false;
}

void TCallRecorder::Keep(TJournalCall& call)
{
    // Only a journalled call is marked as queued; one the journal refused has Id 0 and gives
    // WriteWaiting nothing to skip.
    if (Journal(call)) FQueued.insert(call.Id);
}

TCallRecorder::TResult TCallRecorder::Write(TJournalCall& call, TTels& caller)
{
    Journal(call);
    // From here the call belongs to Write, so if it is kept, a later WriteWaiting round picks it
    // up with the others.
    FQueued.remove(call.Id);
    if (FOutage || FWriting) {
        // Written by the next retry, or by the next call, after the calls before it.
        if (!FRetry->isActive()) FRetry->start();
        Log::Always(QStringLiteral("TCallRecorder: データベースの再接続を待って記録します ") +
                    Describe(call));
        return TResult::Kept;
    }
    // Held until return, so a Retry or another Write reached from a nested event loop stays out.
    TFlag writing(FWriting);
    // Earlier calls still waiting go first: the log keeps the order of arrival.
    if (!WriteWaiting(call.Id)) {
        SetOutage(true);
        Log::Always(QStringLiteral("TCallRecorder: データベースの再接続を待って記録します ") +
                    Describe(call));
        return TResult::Kept;
    }
    // At most two tries: a lost connection gets one Reconnect and one more WriteOne. For example,
    // attempt 0 fails, the reconnect works and attempt 1 succeeds, giving Written; a second loss
    // or a failed reconnect leaves the call in the journal.
    for (int attempt = 0;; ++attempt) {
        try {
            WriteOne(call, caller);
            return TResult::Written;
        } catch (const std::exception& e) {
            if (!ConnectionLost(e)) {
                // Retrying would not help, and would hold back every later call.
                Log::Always(QStringLiteral("TCallRecorder: 記録できません ") + Describe(call) +
                            QStringLiteral(" ") + ExceptionText(e));
                if (call.Id) FJournal->Done(call.Id);
                throw;
            }
            Log::Detail(QStringLiteral("TCallRecorder: ") + ExceptionText(e));
            if (attempt > 0 || !Reconnect()) break;
        }
    }
    SetOutage(true);
    Log::Always(QStringLiteral("TCallRecorder: データベースの再接続を待って記録します ") + Describe(call));
    return TResult::Kept;
}

// New and replayed calls both come through here; the given name is offered back first so
// IdentifyCaller can use it, and an incoming call uses LookupNumber's result for both identifying
// and the row.
void TCallRecorder::WriteOne(TJournalCall& call, TTels& caller)
{
    if (!call.CallerName.isEmpty()) FTel.OfferCallerName(call.TelNo, call.CallerName);
    const bool incoming = call.Kind == TJournalCall::TKind::Incoming;
    const QString number = incoming ? TTelReceive::LookupNumber(call.TelNo) : call.TelNo;
    caller = FTel.IdentifyCaller(call.TelNo, number, incoming);
    // A number taken before a crash or a lost connection: the row may be
    // in already.
    if (call.LogNo > 0 &&
        FDm.RowExists(QStringLiteral("LOG"), QStringLiteral("LOG_NO"), QString::number(call.LogNo))) {
        Log::Always(QStringLiteral("TCallRecorder: 記録済みです LogNo=%1 ").arg(call.LogNo) + Describe(call));
    } else {
        // The LOG_NO is taken once and synced to the journal before the insert, so a replay finds
        // it and checks for the row instead of inserting a second one.
        if (call.LogNo <= 0) {
            call.LogNo = FDm.NextLogNo();
            if (call.Id) FJournal->Reserve(call.Id, call.LogNo);
        }
        FTel.InsertCallLogAs(call.LogNo, call.Arrived, number, call.TelType(), call.PortNo);
    }
    // The entry ends in either branch, whether the row was found or inserted.
    if (call.Id) FJournal->Done(call.Id);
}

bool TCallRecorder::WriteWaiting(qint64 below)
{
    // The ids are copied first because Done changes Pending while the loop runs.
    QList<qint64> ids;
    for (const TJournalCall& c : FJournal->Pending())
        if ((below <= 0 || c.Id < below) && !FQueued.contains(c.Id)) ids << c.Id;
    for (const qint64 id : ids) {
        TJournalCall call;
        for (const TJournalCall& c : FJournal->Pending())
            if (c.Id == id) call = c;
        // Written meanwhile (a nested event loop).
        if (call.Id == 0) continue;
        TTels caller;
        try {
            WriteOne(call, caller);
        } catch (const std::exception& e) {
            // A lost connection ends the round at this call so later calls keep their order; any
            // other error drops only this entry.
            if (ConnectionLost(e)) return false;
            Log::Always(QStringLiteral("TCallRecorder: 記録できません ") + Describe(call) +
                        QStringLiteral(" ") + ExceptionText(e));
            FJournal->Done(call.Id);
            continue;
        }
        Log::Always(QStringLiteral("TCallRecorder: 待っていた通話を記録しました LogNo=%1 ").arg(call.LogNo) +
                    Describe(call));
        emit LateWritten(call);
    }
    return true;
}

bool TCallRecorder::Reconnect()
{
    try {
        // An error from Close is only logged; the open that follows decides the result.
        FDm.IBDatabase1.Close();
    } catch (const std::exception& e) {
        Log::Detail(QStringLiteral("TCallRecorder.Reconnect close: ") + ExceptionText(e));
    }
    return FDm.OpenDatabase();
}

void TCallRecorder::NoteOutage()
{
    SetOutage(true);
}

void TCallRecorder::Retry()
{
    // The timer keeps firing, so a round skipped here runs on a later tick.
    if (FWriting) return;
    TFlag writing(FWriting);
    // Reconnects only during an outage; otherwise the timer was started by a Write that was kept,
    // and the open connection is used as it is.
    if (FOutage && !Reconnect()) return;
    if (!WriteWaiting(0)) {
        SetOutage(true);
        return;
    }
    SetOutage(false);
    // A call kept while this ran goes with the next round.
    bool left = false;
    // Entries still in FQueued belong to a Write yet to come, so on their own they do not keep the
    // timer running.
    for (const TJournalCall& c : FJournal->Pending())
        left = left || !FQueued.contains(c.Id);
    if (left)
        FRetry->start();
    else
        FRetry->stop();
}

void TCallRecorder::SetOutage(bool down)
{
    // Only a real change logs, moves the timer and emits, so repeated failures give one status
    // rather than one per call.
    if (FOutage == down) return;
    FOutage = down;
    if (down) {
        Log::Always(
            QStringLiteral(
                "TCallRecorder: データベースに接続できません。通話はジャーナルに残して再接続を待ちます %1")
                .arg(FJournal->Path()));
        FRetry->start();
    } else {
        Log::Always(QStringLiteral("TCallRecorder: データベースに再接続しました"));
        FRetry->stop();
    }
    emit OutageChanged(down);
}
