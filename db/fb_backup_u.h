#pragma once
// A consistent copy of a database that stays in use, made where its file
// is: the database is locked for backup (ALTER DATABASE BEGIN BACKUP: the
// engine writes every change to the .delta file beside it and leaves the
// main file alone), the main file is copied by the kernel, the lock is
// ended (END BACKUP merges the changes back) and the copy's header is marked
// as an ordinary database, as "nbackup -F" does. Calls go on being written
// meanwhile.
#include <QString>

class TFbDatabase;

namespace FbBackup {
// Database name as the engine sees it: "host:path" or a local file.
struct TDbName
{
    QString Host; // empty: this process's embedded engine
    QString Path;
    static TDbName Parse(const QString& name);
};

// Writes a copy of the database db is connected to (connecting it when it
// is not) to target, replacing a file there. The file copied is the
// database's path on this machine (for "host:path" the path part). The lock
// and unlock run on db from this thread; with keepWindowAlive the file is
// copied on a thread of its own while this one goes on handling its events
// (and writing calls through db). A database found still locked for backup
// (an earlier copy that never finished) is unlocked first. Throws EDbError
// (also for file errors); a failed copy leaves no file at target, and the
// lock is always ended.
void CopyDatabase(TFbDatabase& db, const QString& target, bool keepWindowAlive = false);
}
