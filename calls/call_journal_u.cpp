#include "call_journal_u.h"

#include "log_u.h"
#include "os_info_u.h"
#include "settings_u.h"

#include <QDir>
#include <QFileInfo>
#include <fcntl.h>
#include <unistd.h>

namespace {
const QString kTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");

QByteArray Enc(const QString& s)
{
    return s.toUtf8().toPercentEncoding();
}

QString Dec(const QByteArray& b)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(b));
}

QByteArray QueuedLine(const TJournalCall& c)
{
    const QList<QByteArray> f{"Q",
                              QByteArray::number(c.Id),
                              c.Arrived.toString(kTimeFormat).toLatin1(),
                              c.Kind == TJournalCall::TKind::Outgoing ? "O" : "I",
                              QByteArray::number(c.PortNo),
                              Enc(c.TelNo),
                              Enc(c.CalledReadName),
                              Enc(c.CallerName)};
    return f.join('\t') + '\n';
}

// The folder entry of a new or renamed file is durable too.
void SyncFolder(const QString& file)
{
    const int fd =
        ::open(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}
} // namespace

QString TJournalCall::TelType() const
{
    return Kind == TKind::Outgoing ? QStringLiteral("発信") : QStringLiteral("着信");
}

QString TCallJournal::PathFor(const TSettings& settings)
{
    // Users of a shared data root, and computers sharing a folder, each keep their own.
    QString user = OsInfo::UserName();
    user.replace(QLatin1Char('/'), QLatin1Char('_'));
    return settings.DataFolder() + QStringLiteral("/calls_") + settings.Env().gComputerName +
           QLatin1Char('_') + user + QStringLiteral(".journal");
}

TCallJournal::TCallJournal(const QString& path) : FPath(path), FFile(path) {}

TCallJournal::~TCallJournal() = default;

bool TCallJournal::IsPending(qint64 id) const
{
    for (const TJournalCall& c : FPending)
        if (c.Id == id) return true;
    return false;
}

void TCallJournal::Load()
{
    FFile.close();
    FPending.clear();
    QFile in(FPath);
    if (in.open(QIODevice::ReadOnly)) {
        const QByteArray all = in.readAll();
        in.close();
        const QList<QByteArray> lines = all.split('\n');
        // The part after the last newline never finished being written.
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            const QList<QByteArray> f = lines[i].split('\t');
            if (f.size() < 2) continue;
            const qint64 id = f[1].toLongLong();
            FNextId = qMax(FNextId, id + 1);
            if (f[0] == "Q" && f.size() >= 8) {
                TJournalCall c;
                c.Id = id;
                c.Arrived = QDateTime::fromString(QString::fromLatin1(f[2]), kTimeFormat);
                c.Kind = f[3] == "O" ? TJournalCall::TKind::Outgoing : TJournalCall::TKind::Incoming;
                c.PortNo = f[4].toInt();
                c.TelNo = Dec(f[5]);
                c.CalledReadName = Dec(f[6]);
                c.CallerName = Dec(f[7]);
                if (!c.Arrived.isValid()) c.Arrived = QDateTime::currentDateTime();
                FPending.append(c);
            } else if (f[0] == "L" && f.size() >= 3) {
                for (TJournalCall& c : FPending)
                    if (c.Id == id) c.LogNo = f[2].toInt();
            } else if (f[0] == "D") {
                for (qsizetype k = 0; k < FPending.size(); ++k)
                    if (FPending[k].Id == id) {
                        FPending.removeAt(k);
                        break;
                    }
            }
        }
    }
    if (!FPending.isEmpty())
        Log::Always(QStringLiteral("TCallJournal: 記録されていない通話が %1 件あります %2")
                        .arg(FPending.size())
                        .arg(QDir::toNativeSeparators(FPath)));
    // Start again with only what is left.
    QByteArray text;
    for (const TJournalCall& c : FPending) {
        text += QueuedLine(c);
        if (c.LogNo > 0) text += "L\t" + QByteArray::number(c.Id) + '\t' + QByteArray::number(c.LogNo) + '\n';
    }
    if (text.isEmpty()) {
        if (QFileInfo(FPath).size() > 0) QFile::resize(FPath, 0);
        return;
    }
    const QString temp = FPath + QStringLiteral(".new");
    QFile out(temp);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text) != text.size() ||
        !out.flush() || ::fsync(out.handle()) != 0) {
        Log::Always(QStringLiteral("TCallJournal: 書き込めません %1 %2").arg(temp, out.errorString()));
        out.close();
        QFile::remove(temp);
        return;
    }
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    out.close();
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(FPath).constData()) != 0) {
        Log::Always(QStringLiteral("TCallJournal: 置き換えられません %1").arg(FPath));
        QFile::remove(temp);
        return;
    }
    SyncFolder(FPath);
}

bool TCallJournal::OpenFile()
{
    if (FFile.isOpen()) return true;
    const bool existed = FFile.exists();
    if (!FFile.open(QIODevice::WriteOnly | QIODevice::Append)) {
        Log::Always(QStringLiteral("TCallJournal: 開けません %1 %2").arg(FPath, FFile.errorString()));
        return false;
    }
    if (!existed) {
        FFile.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        SyncFolder(FPath);
    }
    return true;
}

bool TCallJournal::Append(const QByteArray& line, bool sync)
{
    if (!OpenFile()) return false;
    if (FFile.write(line) != line.size() || !FFile.flush() || (sync && ::fdatasync(FFile.handle()) != 0)) {
        Log::Always(QStringLiteral("TCallJournal: 書き込めません %1 %2").arg(FPath, FFile.errorString()));
        // A half line must not glue itself to the next one.
        FFile.close();
        return false;
    }
    return true;
}

bool TCallJournal::Add(TJournalCall& call)
{
    call.Id = FNextId++;
    if (!Append(QueuedLine(call), true)) {
        call.Id = 0;
        return false;
    }
    FPending.append(call);
    return true;
}

bool TCallJournal::Reserve(qint64 id, int logNo)
{
    for (TJournalCall& c : FPending)
        if (c.Id == id) c.LogNo = logNo;
    return Append("L\t" + QByteArray::number(id) + '\t' + QByteArray::number(logNo) + '\n', true);
}

void TCallJournal::Done(qint64 id)
{
    for (qsizetype k = 0; k < FPending.size(); ++k)
        if (FPending[k].Id == id) {
            FPending.removeAt(k);
            break;
        }
    if (FPending.isEmpty() && FFile.isOpen()) {
        // Nothing left: an empty file, so a long day does not make it grow.
        FFile.resize(0);
        FFile.flush();
        return;
    }
    // Not synced: a lost "D" only makes the replay look for the row first.
    Append("D\t" + QByteArray::number(id) + '\n', false);
}
