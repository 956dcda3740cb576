#include "fb_backup_u.h"

#include "fb_u.h"

#include <QEventLoop>
#include <QFile>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
// Backup state bits of the header page's flags (ODS 12): normal 0,
// stalled 0x0400, merge 0x0800.
constexpr quint16 kBackupMask = 0x0C00;

[[noreturn]] void FileError(const QString& what, const QString& file, int error)
{
    throw EDbError(what + QStringLiteral(": ") + file + QStringLiteral(" (") +
                   QString::fromLocal8Bit(std::strerror(error)) + u')');
}

class TFd
{
public:
    explicit TFd(int fd) : Fd(fd) {}
    ~TFd() { Close(); }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    // 0, or the error of the close (a write the disk could not take).
    int Close()
    {
        const int error = Fd >= 0 && ::close(Fd) != 0 ? errno : 0;
        Fd = -1;
        return error;
    }
    int Fd;
};

// Copies the whole of from to to inside the kernel: copy_file_range, or
// sendfile where that is refused (older kernels, some file systems).
void KernelCopy(const QString& from, const QString& to)
{
    const TFd in(::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC));
    if (in.Fd < 0) FileError(QStringLiteral("データベースファイルを開けません"), from, errno);
    struct stat st{};
    if (::fstat(in.Fd, &st) != 0) FileError(QStringLiteral("データベースファイルを読めません"), from, errno);
    // With the database file's permissions, as a plain copy has them.
    TFd out(::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 0666));
    if (out.Fd < 0) FileError(QStringLiteral("バックアップファイルを作成できません"), to, errno);
    off_t done = 0;
    bool plainRange = true;
    while (done < st.st_size) {
        const size_t chunk = size_t(qMin<off_t>(st.st_size - done, off_t(1) << 30));
        ssize_t n = -1;
        if (plainRange) {
            n = ::copy_file_range(in.Fd, nullptr, out.Fd, nullptr, chunk, 0);
            if (n < 0 && done == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                plainRange = false;
                continue;
            }
        } else {
            n = ::sendfile(out.Fd, in.Fd, nullptr, chunk);
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) FileError(QStringLiteral("バックアップファイルに書き込めません"), to, errno);
        if (n == 0) FileError(QStringLiteral("データベースファイルが途中で終わっています"), from, EIO);
        done += n;
    }
    if (const int error = out.Close()) FileError(QStringLiteral("バックアップファイルに書き込めません"), to, error);
}

// The copy of a locked main file says "locked for backup" in its header;
// clearing that, as "nbackup -F" does, gives a database that opens as it is.
void MarkNormal(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite))
        throw EDbError(QStringLiteral("バックアップファイルを開けません: ") + file + QStringLiteral(" (") +
                       f.errorString() + u')');
    unsigned char head[64];
    if (f.read(reinterpret_cast<char*>(head), sizeof head) != qint64(sizeof head))
        throw EDbError(QStringLiteral("バックアップファイルが短すぎます: ") + file);
    const quint16 ods = qFromLittleEndian<quint16>(head + 18);
    const quint16 flags = qFromLittleEndian<quint16>(head + 42);
    if (head[0] != 1 || (ods & 0x7FFF) != 12 || (flags & kBackupMask) != 0x0400)
        throw EDbError(QStringLiteral("バックアップファイルの見出しがバックアップ中の状態ではありません: ") + file);
    unsigned char fixed[2];
    qToLittleEndian<quint16>(flags & ~kBackupMask, fixed);
    if (!f.seek(42) || f.write(reinterpret_cast<const char*>(fixed), 2) != 2 || !f.flush())
        throw EDbError(QStringLiteral("バックアップファイルを書き換えられません: ") + f.errorString());
}

void Exec(TFbDatabase& db, const QString& sql)
{
    TFbTransaction tr(db);
    TFbQuery q(db, tr);
    q.SQL = sql;
    q.ExecSQL();
}

int BackupState(TFbDatabase& db)
{
    TFbTransaction tr(db);
    TFbQuery q(db, tr);
    q.SQL = QStringLiteral("select MON$BACKUP_STATE from MON$DATABASE");
    q.Open();
    TFbQuery::TCloser closer(q);
    return q.Eof() ? 0 : q.Field(0).AsInteger();
}

// Runs work on a thread of its own while this thread goes on handling its
// events; the loop also ends early when the program is told to stop, and
// work still finishes before this returns.
void OffThread(const std::function<void()>& work)
{
    std::exception_ptr error;
    QEventLoop loop;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        // Queued: it waits for the loop if the work ends before it runs.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    if (error) std::rethrow_exception(error);
}
} // namespace

namespace FbBackup {

TDbName TDbName::Parse(const QString& name)
{
    const qsizetype colon = name.indexOf(u':');
    // "host:path"; a one-letter host before ":\" is a Windows drive.
    if (colon > 1 && !name.left(colon).contains(u'/') && !name.left(colon).contains(u'\\'))
        return {name.left(colon), name.mid(colon + 1)};
    return {QString(), name};
}

void CopyDatabase(TFbDatabase& db, const QString& target, bool keepWindowAlive)
{
    const QString source = TDbName::Parse(db.DatabaseName).Path;
    const QString part = target + QStringLiteral(".part");
    QFile::remove(part);
    struct TRemove
    {
        const QString& File;
        ~TRemove() { QFile::remove(File); }
    } removePart{part};

    // A lock left by a copy that never finished would leave the main file
    // as it was then: end it, so the copy below has every change.
    if (BackupState(db) != 0) Exec(db, QStringLiteral("ALTER DATABASE END BACKUP"));
    // Locked from this thread, between two of its statements: the engine
    // writes every finished change to the main file first, so the copy holds
    // no half-done one of ours (a page allocated but not yet linked).
    Exec(db, QStringLiteral("ALTER DATABASE BEGIN BACKUP"));
    try {
        if (keepWindowAlive) OffThread([&] { KernelCopy(source, part); });
        else KernelCopy(source, part);
    } catch (...) {
        try {
            Exec(db, QStringLiteral("ALTER DATABASE END BACKUP"));
        } catch (...) {
        }
        throw;
    }
    Exec(db, QStringLiteral("ALTER DATABASE END BACKUP"));
    MarkNormal(part);
    QFile::remove(target);
    if (!QFile::rename(part, target))
        throw EDbError(QStringLiteral("バックアップファイルの名前を変更できません: ") + target);
}

} // namespace FbBackup
