// The journal of calls not written yet: what survives a crash, and the
// recorder that writes it into a real embedded database, each row once.
#include "call_journal_u.h"
#include "call_recorder_u.h"
#include "db_test_util.h"
#include "sql_literal_u.h"
#include "tel_receive_u.h"

#include <QFile>
#include <QFileInfo>

namespace {
TJournalCall Incoming(const QString& telNo, const QDateTime& arrived, int port = 1)
{
    TJournalCall c;
    c.TelNo = telNo;
    c.Arrived = arrived;
    c.PortNo = port;
    return c;
}
} // namespace

class CallJournalTest : public TDbFixture
{
protected:
    QString JournalPath() const { return TCallJournal::PathFor(*Settings); }
    QByteArray JournalBytes() const
    {
        QFile f(JournalPath());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
};

TEST_F(CallJournalTest, KeepsWhatWasNotWrittenAcrossARestart)
{
    const QDateTime t0(QDate(2026, 4, 1), QTime(9, 30, 15, 250));
    {
        TCallJournal j(JournalPath());
        j.Load();
        TJournalCall a = Incoming(QStringLiteral("03\t12\n34%"), t0, 2);
        a.CalledReadName = QStringLiteral("だいひょう");
        a.CallerName = QStringLiteral("山田");
        TJournalCall b = Incoming(QStringLiteral("0311112222"), t0.addSecs(1));
        TJournalCall c = Incoming(QStringLiteral("0322223333"), t0.addSecs(2));
        c.Kind = TJournalCall::TKind::Outgoing;
        ASSERT_TRUE(j.Add(a));
        ASSERT_TRUE(j.Add(b));
        ASSERT_TRUE(j.Add(c));
        EXPECT_TRUE(j.Reserve(a.Id, 41));
        j.Done(b.Id);
    }
    // Private: the numbers of who called.
    EXPECT_EQ(QFileInfo(JournalPath()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    // A crash in the middle of a line.
    {
        QFile f(JournalPath());
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("Q\t99\t2026-04-01T09:31");
    }
    TCallJournal j(JournalPath());
    j.Load();
    ASSERT_EQ(j.Pending().size(), 2);
    const TJournalCall& a = j.Pending()[0];
    EXPECT_EQ(a.TelNo, QStringLiteral("03\t12\n34%"));
    EXPECT_EQ(a.Arrived, t0);
    EXPECT_EQ(a.PortNo, 2);
    EXPECT_EQ(a.CalledReadName, QStringLiteral("だいひょう"));
    EXPECT_EQ(a.CallerName, QStringLiteral("山田"));
    EXPECT_EQ(a.LogNo, 41);
    EXPECT_EQ(a.TelType(), QStringLiteral("着信"));
    EXPECT_EQ(j.Pending()[1].TelNo, QStringLiteral("0322223333"));
    EXPECT_EQ(j.Pending()[1].TelType(), QStringLiteral("発信"));
    EXPECT_FALSE(JournalBytes().contains("2026-04-01T09:31\n")) << "the torn line is dropped";

    // New entries never reuse a number; once all are written the file is empty.
    TJournalCall d = Incoming(QStringLiteral("0333334444"), t0.addSecs(3));
    ASSERT_TRUE(j.Add(d));
    EXPECT_GT(d.Id, j.Pending()[1].Id);
    for (const qint64 id : {j.Pending()[0].Id, j.Pending()[1].Id, d.Id})
        j.Done(id);
    EXPECT_FALSE(j.HasPending());
    EXPECT_TRUE(JournalBytes().isEmpty());
}

TEST_F(CallJournalTest, RecorderWritesWhatAnEarlierRunLeftOnceInOrder)
{
    UseCurrentEmbedded();
    const QDateTime t0(QDate(2026, 4, 1), QTime(9, 0, 0));
    int writtenBeforeTheCrash = 0;
    {
        TCallJournal j(JournalPath());
        j.Load();
        // The first call's row went in just before the crash; its "D" did not.
        TJournalCall a = Incoming(QStringLiteral("0311110000"), t0);
        ASSERT_TRUE(j.Add(a));
        writtenBeforeTheCrash = Dm().NextLogNo();
        ASSERT_TRUE(j.Reserve(a.Id, writtenBeforeTheCrash));
        TTelReceive(Dm(), *Settings)
            .InsertCallLogAs(writtenBeforeTheCrash, t0, a.TelNo, QStringLiteral("着信"), 1);
        // The second had its number but not its row; the third nothing yet.
        TJournalCall b = Incoming(QStringLiteral("0322220000"), t0.addSecs(5));
        ASSERT_TRUE(j.Add(b));
        ASSERT_TRUE(j.Reserve(b.Id, Dm().NextLogNo()));
        TJournalCall c = Incoming(QStringLiteral("0333330000"), t0.addSecs(9), 3);
        c.CallerName = QStringLiteral("鈴木");
        ASSERT_TRUE(j.Add(c));
    }
    TTelReceive tel(Dm(), *Settings);
    TCallRecorder recorder(Dm(), tel, JournalPath());
    QList<TJournalCall> late;
    QObject::connect(&recorder, &TCallRecorder::LateWritten, [&](const TJournalCall& c) { late << c; });
    recorder.Start();
    // All three are told of (the first one's notice never went out either).
    ASSERT_EQ(late.size(), 3);
    EXPECT_EQ(late[0].LogNo, writtenBeforeTheCrash);
    late.removeFirst();
    EXPECT_EQ(late[0].TelNo, QStringLiteral("0322220000"));
    EXPECT_EQ(late[1].TelNo, QStringLiteral("0333330000"));
    EXPECT_FALSE(recorder.Journal().HasPending());
    EXPECT_TRUE(JournalBytes().isEmpty());
    EXPECT_FALSE(recorder.Outage());

    EXPECT_EQ(Scalar("select count(*) from LOG"), "3");
    EXPECT_EQ(Scalar("select count(*) from LOG where TEL_NO = '0311110000'"), "1");
    // Each keeps the time it came in and the order of arrival.
    EXPECT_EQ(Scalar("select DT_FROM from LOG where TEL_NO = '0333330000'"),
              Scalar("select cast(" + SqlDateTime(t0.addSecs(9)) + " as timestamp) from RDB$DATABASE"));
    EXPECT_EQ(Scalar("select PORT_NO from LOG where TEL_NO = '0333330000'"), "3");
    EXPECT_EQ(Scalar("select LOG_NO from LOG where TEL_NO = '0322220000'"), QString::number(late[0].LogNo));
    EXPECT_LT(late[0].LogNo, late[1].LogNo);
    EXPECT_EQ(Scalar("select CALLER from TELS where TEL_NO = '0333330000'"), QStringLiteral("鈴木"));

    // A second start finds nothing to do.
    TCallRecorder again(Dm(), tel, JournalPath());
    again.Start();
    EXPECT_EQ(Scalar("select count(*) from LOG"), "3");
    EXPECT_TRUE(Rec->Shown.empty());
}
