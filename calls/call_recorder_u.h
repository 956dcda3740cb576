#pragma once
// Writes the rows of calls through the local journal: a call is journalled
// before anything else happens to it, its row is written in order of
// arrival, and while the database cannot be reached the calls wait in the
// journal (one status instead of an error per call) until a reconnection
// writes them, each once.
#include "call_journal_u.h"
#include "db_records_u.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <memory>

class QTimer;
class TdmCmn;
class TTelReceive;

class TCallRecorder : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRetryMs = 3000;

    TCallRecorder(TdmCmn& dm, TTelReceive& tel, const QString& journalPath, QObject* parent = nullptr);
    ~TCallRecorder() override;

    TCallJournal& Journal() { return *FJournal; }

    // Writes what an earlier run left in the journal (the start, once
    // connected). LateWritten tells of each.
    void Start();

    // Puts a call that Write gets later in the journal (synced); its Id is
    // set. Its caller's name, if it gave one, is kept with it.
    void Keep(TJournalCall& call);

    enum class TResult
    {
        Written,
        Kept
    };
    // Writes the call's rows (phone book, then LOG), after every earlier
    // call still waiting. Kept: the database cannot be reached; the call
    // waits in the journal. Other database errors are thrown (the call then
    // leaves the journal: retrying would not help and would hold back every
    // later call).
    TResult Write(TJournalCall& call, TTels& caller);

    // A call could not even be read: the status shows until a reconnection works.
    void NoteOutage();
    bool Outage() const { return FOutage; }

signals:
    void OutageChanged(bool down);
    // A call that waited has its row now (the LAN notice goes out then).
    void LateWritten(const TJournalCall& call);

private:
    void WriteOne(TJournalCall& call, TTels& caller);
    // Writes waiting calls in order, those before `below` (0: all), until
    // one fails to reach the database. Calls still on their way to Write
    // are theirs to write.
    bool WriteWaiting(qint64 below);
    bool Journal(TJournalCall& call);
    bool Reconnect();
    void Retry();
    void SetOutage(bool down);

    TdmCmn& FDm;
    TTelReceive& FTel;
    std::unique_ptr<TCallJournal> FJournal;
    QTimer* FRetry = nullptr;
    bool FOutage = false;
    bool FWriting = false;
    QSet<qint64> FQueued; // kept, not yet given to Write
};
