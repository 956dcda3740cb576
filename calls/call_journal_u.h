#pragma once
// The local journal of calls whose rows are not written yet. A call is in it
// (on disk, synced) before a hand-off is acknowledged and before its row is
// written; it leaves once its LOG row is in the database. What a crash or a
// database outage leaves behind is written at the next chance, in order.
//
// One line per event, UTF-8, fields separated by tabs, texts percent-encoded:
//   Q <id> <arrived> <kind> <port> <number> <read name> <caller name>   queued
//   L <id> <LOG_NO>      the number taken for its row, synced before the insert
//   D <id>               written
// An entry with an L line may have its row already: the replay looks first.
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>

class TSettings;

struct TJournalCall
{
    enum class TKind
    {
        Incoming,
        Outgoing
    };
    qint64 Id = 0;     // 0: not in the journal
    QDateTime Arrived; // the call's DT_FROM
    TKind Kind = TKind::Incoming;
    int PortNo = 1;
    QString TelNo;
    QString CalledReadName;
    QString CallerName; // the name the caller gave, if any
    int LogNo = 0;      // taken for its row; 0 until then
    QString TelType() const;
};

class TCallJournal
{
public:
    // The journal of this user on this computer, in the data folder.
    static QString PathFor(const TSettings& settings);

    explicit TCallJournal(const QString& path);
    ~TCallJournal();
    TCallJournal(const TCallJournal&) = delete;
    TCallJournal& operator=(const TCallJournal&) = delete;

    QString Path() const { return FPath; }
    // Reads what an earlier run left and rewrites the file with only the
    // unwritten entries. A torn last line (a crash while writing) is dropped.
    void Load();
    // Appends and syncs the call; sets its Id. False (and logged) when the
    // file cannot be written: the call then goes on without the journal.
    bool Add(TJournalCall& call);
    // The LOG_NO its row gets, synced before the row is written.
    bool Reserve(qint64 id, int logNo);
    // The row is written. Once nothing is left the file is emptied.
    void Done(qint64 id);

    const QList<TJournalCall>& Pending() const { return FPending; }
    bool HasPending() const { return !FPending.isEmpty(); }
    // True when the entry is still unwritten.
    bool IsPending(qint64 id) const;

private:
    bool Append(const QByteArray& line, bool sync);
    bool OpenFile();

    QString FPath;
    QFile FFile;
    QList<TJournalCall> FPending;
    qint64 FNextId = 1;
};
