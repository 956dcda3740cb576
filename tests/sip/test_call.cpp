// Calls against sipp on loopback: incoming (ring, pipeline, cancel, reject,
// answer), outgoing (ring-back, connect, failures), bursts and bad input.
#include "scenarios_test_util.h"
#include "sip_fixture.h"

#include <QRegularExpression>
#include <QUdpSocket>

using Scenario::TUacEnd;

class CallTest : public TSipFixture
{
protected:
    // Online without registration; outgoing calls go to proxy.
    void Online(const QString& proxy = QStringLiteral("127.0.0.1:5999"))
    {
        Row = AccountRow(proxy, false);
        ASSERT_TRUE(Connect());
    }
    // The engine's own SIP address. It is handed to sipp as the remote, so sipp calls the phone.
    QString EngineAddress() const { return QStringLiteral("127.0.0.1:%1").arg(EnginePort()); }
};

TEST_F(CallTest, IncomingCallRingsAndEntersPipelineThenCancelEndsRinging)
{
    // Display is the From display name, User the From user part, and Number the number expected in
    // the pipeline. The second case has an empty display name, so the number must come from the
    // user part.
    struct Case { const char* Display; const char* User; const char* Number; };
    const Case cases[] = {{"0312345678", "caller", "0312345678"}, {"", "0399998888", "0399998888"}};
    Online();
    for (const auto& c : cases) {
        // Cleared so that Submits[0] belongs to this round. The second round also shows that the
        // first call left nothing behind.
        Submits.clear();
        TSipp uac(Scenario::Uac(TUacEnd::Cancel, c.Display, c.User), EngineAddress());
        ASSERT_TRUE(uac.Start());
        // WaitFor pumps events, so the engine can take the INVITE in while the test waits.
        ASSERT_TRUE(SipTest::WaitFor([&] { return !Submits.empty(); }));
        EXPECT_EQ(Submits[0].TelNo, c.Number);
        EXPECT_TRUE(Submits[0].LogNo.isEmpty());
        EXPECT_TRUE(Submits[0].ReadName.isEmpty());
        EXPECT_EQ(Submits[0].PortNo, 1);
        EXPECT_EQ(Phone->PendingNumbers(), QStringList{c.Number});
        EXPECT_EQ(Phone->PendingSelected(), 0);
        EXPECT_FALSE(Phone->FIcomingCallId.isEmpty());
        // Buttons holds the captions and state the phone last set. They change while a call rings
        // and go back once it ends, as checked below.
        EXPECT_EQ(Buttons, "受話/12/拒否");
        EXPECT_EQ(LastStatus(), "電話着信中");
        EXPECT_TRUE(Phone->Ring().RingBackOn());
        // The caller hangs up before anyone answers.
        ASSERT_TRUE(SipTest::WaitFor([&] { return Phone->PendingNumbers().isEmpty(); }));
        EXPECT_EQ(LastStatus(), "オンライン");
        EXPECT_FALSE(Phone->Ring().RingBackOn());
        EXPECT_TRUE(Phone->FIcomingCallId.isEmpty());
        EXPECT_EQ(Buttons, "発信/11/切断");
        // Finish waits for sipp to exit; its output is printed only when a call failed.
        EXPECT_TRUE(uac.Finish()) << uac.Output().toStdString();
        // Still one entry: the CANCEL ends the ringing without submitting the call again.
        EXPECT_EQ(Submits.size(), 1u);
    }
    EXPECT_TRUE(LogText().contains("着信呼出停止： 電話番号"));
}

TEST_F(CallTest, RejectSendsBusyAndEmptiesThePendingList)
{
    Online();
    // This scenario waits for the phone to refuse the INVITE.
    TSipp uac(Scenario::Uac(TUacEnd::ExpectReject, "0312345678", "caller"), EngineAddress());
    ASSERT_TRUE(uac.Start());
    ASSERT_TRUE(SipTest::WaitFor([&] { return !Submits.empty(); }));
    // With a call ringing, hang-up rejects it instead of disconnecting; the trace below shows 486
    // sent.
    Phone->btnHangUpClick();
    EXPECT_TRUE(Phone->PendingNumbers().isEmpty());
    EXPECT_EQ(LastStatus(), "オンライン");
    EXPECT_EQ(Buttons, "発信/11/切断");
    EXPECT_TRUE(uac.Finish()) << uac.Output().toStdString();
    EXPECT_TRUE(uac.Trace().contains("SIP/2.0 486"));
    const QString log = LogText();
    EXPECT_TRUE(log.contains("RejectCall 成功"));
    EXPECT_TRUE(log.contains("TfrmMain.btnHangUpClick end"));
    // A reject must not show any message box.
    EXPECT_TRUE(Msgs->Shown.empty());
}

TEST_F(CallTest, AnswerConnectsAndRemoteByeReturnsOnline)
{
    Online();
    // Level meters read all through the call and after its end.
    QTimer meters;
    int highest = 0;
    QObject::connect(&meters, &QTimer::timeout, [&] {
        highest = std::max({highest, Phone->SpkSoundLevel(), Phone->MicSoundLevel()});
    });
    meters.start(1);
    TSipp uac(Scenario::Uac(TUacEnd::ExpectAnswerThenBye, "0312345678", "caller"), EngineAddress());
    ASSERT_TRUE(uac.Start());
    ASSERT_TRUE(SipTest::WaitFor([&] { return !Submits.empty(); }));
    // With a call pending, the call button with no number answers it instead of dialling.
    Phone->btnCallClick(QString()); // pending call: answers
    EXPECT_EQ(LastStatus(), "通話中");
    EXPECT_TRUE(Phone->PendingNumbers().isEmpty());
    EXPECT_EQ(Buttons, "発信/11/切断");
    ASSERT_TRUE(SipTest::WaitFor([&] { return LogText().contains("Line-1: Success to connect."); }));
    ASSERT_TRUE(SipTest::WaitFor([&] { return LogText().contains("Line-1: Hung up."); }));
    EXPECT_EQ(LastStatus(), "オンライン");
    // A predicate that is never true makes WaitFor a plain 200 ms event pump, so sipp's last
    // messages are handled before Finish.
    SipTest::WaitFor([] { return false; }, 200);
    EXPECT_TRUE(uac.Finish()) << uac.Output().toStdString();
    EXPECT_TRUE(uac.Trace().contains("SIP/2.0 200 Ok"));
    EXPECT_LE(highest, 100);
    EXPECT_FALSE(Phone->gVaxObjects[0]->VaxIsLineBusy(0));
}

TEST_F(CallTest, CallerCancellingWhileAnswerIsPressedLeavesACleanState)
{
    Online();
    // The answer is queued with singleShot(0) right after the submit, so it races with the CANCEL
    // that follows the INVITE.
    QObject::connect(Phone.get(), &TSoftPhone::IncomingCallSubmitted, Phone.get(),
                     [this] { QTimer::singleShot(0, Phone.get(), [this] { Phone->SipAnswer(); }); });
    QString xml = Scenario::Uac(TUacEnd::Cancel, "0312345678", "caller");
    // Without the pause, the CANCEL goes out right behind the INVITE.
    xml.replace("<pause milliseconds=\"300\"/>", "");
    TSipp uac(xml, EngineAddress());
    ASSERT_TRUE(uac.Start());
    ASSERT_TRUE(SipTest::WaitFor([&] { return !Submits.empty(); }));
    // The result is not checked: depending on which came first, sipp sees either the answer or the
    // cancellation.
    uac.Finish(); // either ending is fine for the caller's side
    // Answered before the CANCEL got in: the user hangs up as usual.
    if (Phone->gVaxObjects[0]->VaxIsLineBusy(0)) Phone->btnHangUpClick();
    ASSERT_TRUE(SipTest::WaitFor([&] { return !Phone->gVaxObjects[0]->VaxIsLineBusy(0); }));
    EXPECT_TRUE(Phone->PendingNumbers().isEmpty());
    // A stale answer names a call that no longer exists.
    EXPECT_FALSE(Phone->gVaxObjects[0]->VaxAcceptCall(0, "gone@127.0.0.1", -1, -1));
    EXPECT_EQ(Phone->gVaxObjects[0]->VaxGetVaxObjectError(), 32);
}

TEST_F(CallTest, DialRingsBackConnectsAndRecordsTheCallAfterThePause)
{
    // A UAS that answers; its address becomes the account's proxy.
    TSipp uas(Scenario::UasAnswer());
    ASSERT_TRUE(uas.Start());
    Row = AccountRow(uas.Address(), false);
    // With country code 81, the dialled 09011112222 goes out as 819011112222: the leading 0 is
    // dropped and 81 is put in front, as the trace check at the end shows.
    Row["COUNTRY_CD"] = "81";
    ASSERT_TRUE(Connect());
    Phone->btnCallClick("09011112222");
    // Outgoing holds number/line pairs in the form "09011112222/1".
    EXPECT_EQ(Outgoing, QStringList{"09011112222/1"});
    EXPECT_TRUE(Status.contains("ダイアル中..."));
    // The status changes only once the UAS has answered.
    ASSERT_TRUE(SipTest::WaitFor([&] { return LastStatus() == "通話中"; }));
    const QString log = LogText();
    EXPECT_TRUE(log.contains("TelNo=09011112222"));
    EXPECT_TRUE(log.contains("ProvisionalResponse LineNo=1 応答: Ringing StatusCode:180"));
    EXPECT_FALSE(Phone->Ring().RingBackOn()); // stopped by the connect
    Phone->btnHangUpClick();
    EXPECT_TRUE(LogText().contains("Disconnect 成功"));
    EXPECT_EQ(LastStatus(), "オンライン");
    EXPECT_TRUE(uas.Finish()) << uas.Output().toStdString();
    EXPECT_TRUE(uas.Trace().contains("INVITE sip:819011112222@"));
}

TEST_F(CallTest, FailureResponsesShowTheirStatus)
{
    // Code and Phrase are what the UAS refuses with. Panel1 is the last status expected, and
    // Panel0 the joined text expected on the other panel. Only 486 writes anything there.
    struct Case { int Code; const char* Phrase; const char* Panel1; const char* Panel0; };
    const Case cases[] = {{486, "Busy Here", "     相手話中", "相手話中です。"},
                          {404, "Not Found", "     エラー", ""},
                          {503, "Service Unavailable", "     サーバエラー", ""}};
    for (const auto& c : cases) {
        TSipp uas(Scenario::UasRefuse(c.Code, c.Phrase));
        ASSERT_TRUE(uas.Start());
        // Cleared per case, because both lists grow with every status the phone sets.
        Status.clear();
        Status0.clear();
        Row = AccountRow(uas.Address(), false);
        ASSERT_TRUE(Connect());
        // The dial pause is kept to one step so the INVITE goes out soon.
        Phone->DialPauseSteps = 1;
        // SipDial is called directly, skipping the button's checks.
        Phone->SipDial("0312345678");
        ASSERT_TRUE(SipTest::WaitFor([&] { return LastStatus() == c.Panel1; })) << c.Code;
        EXPECT_EQ(Status0.join(""), QString::fromUtf8(c.Panel0));
        EXPECT_TRUE(uas.Finish()) << uas.Output().toStdString();
    }
    // 4xx and 5xx refusals are logged under different headings; these two lines check one of each.
    EXPECT_TRUE(LogText().contains("要求障害応答: Busy Here StatusCode:486"));
    EXPECT_TRUE(LogText().contains("サーバ障害応答: Service Unavailable StatusCode:503"));
}

TEST_F(CallTest, DiallingWhileOfflineSaysSoAndRecordsNoCall)
{
    // Bound but never read, so a REGISTER sent here gets no answer and registration stays pending.
    QUdpSocket silent; // a registrar that never answers
    ASSERT_TRUE(silent.bind(QHostAddress::LocalHost, 0));
    Row = AccountRow(QStringLiteral("127.0.0.1:%1").arg(silent.localPort()));
    Phone->LoadSIPAccount();
    // A 60 s wait keeps the connection in progress for the whole test.
    Phone->RegisterWaitMs = 60000;
    // StartConnect returns true at once while registration is still pending.
    ASSERT_TRUE(Phone->StartConnect(0)); // still connecting: not online
    Phone->DialPauseSteps = 1;
    Phone->btnCallClick("0312345678");
    // Exactly one warning box, and nothing dialled or recorded.
    ASSERT_EQ(Msgs->Shown.size(), 1u);
    EXPECT_EQ(Msgs->Shown[0].Kind, TMsgKind::Warning);
    EXPECT_TRUE(Msgs->Shown[0].Text.contains("オフライン"));
    EXPECT_TRUE(Msgs->Shown[0].Text.contains("通信設定"));
    EXPECT_TRUE(Outgoing.isEmpty());
    EXPECT_FALSE(Status.contains("ダイアル中..."));
    EXPECT_FALSE(Phone->gVaxObjects[0]->VaxIsLineBusy(0));
}

TEST_F(CallTest, StartConnectReturnsAtOnceAndEndsWithTheRegistrationOrItsFailure)
{
    // Each ConnectFinished is recorded as (ok, reason). awaited must be false, because
    // StartConnect does not block.
    std::vector<std::pair<bool, QString>> ends;
    QObject::connect(Phone.get(), &TSoftPhone::ConnectFinished,
                     [&](int, bool ok, const QString& why, bool awaited) {
                         EXPECT_FALSE(awaited);
                         ends.emplace_back(ok, why);
                     });
    // A server that never answers: the wait ends by itself, with no box.
    QUdpSocket silent;
    ASSERT_TRUE(silent.bind(QHostAddress::LocalHost, 0));
    Row = AccountRow(QStringLiteral("127.0.0.1:%1").arg(silent.localPort()));
    Phone->LoadSIPAccount();
    // A 1 s wait, so the failure arrives well within the 5 s WaitFor below.
    Phone->RegisterWaitMs = 1000;
    ASSERT_TRUE(Phone->StartConnect(0));
    EXPECT_TRUE(Phone->Connecting(0));
    EXPECT_EQ(LastStatus(), "接続中…");
    // Nothing is reported before the event loop runs.
    EXPECT_TRUE(ends.empty());
    ASSERT_TRUE(SipTest::WaitFor([&] { return !ends.empty(); }, 5000));
    EXPECT_FALSE(ends[0].first);
    EXPECT_EQ(ends[0].second, "接続できませんでした。");
    // The status is cleared after the failure, and no box is shown.
    EXPECT_EQ(LastStatus(), "");
    EXPECT_TRUE(Msgs->Shown.empty());

    // A registrar that answers: online, and the same end is reported once.
    TSipp registrar(Scenario::Registrar("100", "secret"));
    ASSERT_TRUE(registrar.Start());
    Row = AccountRow(registrar.Address());
    Phone->LoadSIPAccount();
    Phone->RegisterWaitMs = 10000;
    ASSERT_TRUE(Phone->StartConnect(0));
    // Exactly one more end is expected, making two in all.
    ASSERT_TRUE(SipTest::WaitFor([&] { return ends.size() == 2; }, 10000));
    EXPECT_TRUE(ends[1].first);
    EXPECT_EQ(LastStatus(), "オンライン");
    EXPECT_FALSE(Phone->Connecting(0));
    EXPECT_TRUE(registrar.Finish()) << registrar.Output().toStdString();
}

TEST_F(CallTest, EmptyNumberAsksForOne)
{
    Online();
    int focus = 0;
    // Counts the requests to focus the number box.
    QObject::connect(Phone.get(), &TSoftPhone::NumberBoxFocusRequested, [&] { ++focus; });
    Phone->btnCallClick(QString());
    EXPECT_TRUE(Msgs->Saw("電話番号を入力してください。"));
    EXPECT_EQ(focus, 1);
    EXPECT_TRUE(Outgoing.isEmpty());
}

TEST_F(CallTest, MalformedMessagesAndABurstOfInvitesEachReachThePipelineOnce)
{
    Online();
    // An unbound socket sends from an ephemeral port.
    QUdpSocket junk;
    // These are a request with no headers, a Content-Length far past the body, 3000 bytes of 0xff,
    // a response with a non-numeric CSeq, and a request line with control bytes and broken
    // headers.
    const QByteArray bad[] = {
        "INVITE sip:100@127.0.0.1 SIP/2.0\r\n\r\n",
        "INVITE sip:100@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:9;branch=z9hG4bKx\r\n"
        "Content-Length: 99999\r\n\r\nv=0",
        QByteArray(3000, '\xff'),
        "SIP/2.0 200 OK\r\nCSeq: x\r\n\r\n",
        "REGISTER \x01\x02 SIP/9.9\r\nFrom: <>\r\nTo: <\r\nCall-ID:\r\n\r\n",
    };
    for (const QByteArray& b : bad) junk.writeDatagram(b, QHostAddress::LocalHost, EnginePort());
    // Pumps events for 300 ms so the junk is handled before the burst starts.
    SipTest::WaitFor([] { return false; }, 300);

    // 50 callers at once; each rings for a second and gives up.
    const QString xml = QStringLiteral(R"(<?xml version="1.0" encoding="ISO-8859-1" ?>
<scenario name="burst">
%1<recv response="100" optional="true"/>
<recv response="180" optional="true" next="ringing"/>
<recv response="486" optional="true" next="refused"/>
<recv response="603" optional="true" next="refused"/>
<recv response="503" next="refused"/>
<label id="ringing"/>
<pause milliseconds="1000"/>
<send><![CDATA[
CANCEL sip:100@[remote_ip]:[remote_port] SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=z9hG4bK[pid]x[call_number]inv
From: <sip:caller[call_number]@[local_ip]:[local_port]>;tag=[pid]SIPpTag00[call_number]
To: <sip:100@[remote_ip]:[remote_port]>
Call-ID: [call_id]
CSeq: 1 CANCEL
Max-Forwards: 70
Content-Length: 0

]]></send>
<recv response="200"/>
<recv response="487"/>
<label id="refused"/>
<send><![CDATA[
ACK sip:100@[remote_ip]:[remote_port] SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=z9hG4bK[pid]x[call_number]inv
[last_From:]
[last_To:]
Call-ID: [call_id]
CSeq: 1 ACK
Max-Forwards: 70
Content-Length: 0

]]></send>
</scenario>
)").arg(QString(R"(<send retrans="500"><![CDATA[
INVITE sip:100@[remote_ip]:[remote_port] SIP/2.0
Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=z9hG4bK[pid]x[call_number]inv
From: <sip:caller[call_number]@[local_ip]:[local_port]>;tag=[pid]SIPpTag00[call_number]
To: <sip:100@[remote_ip]:[remote_port]>
Call-ID: [call_id]
CSeq: 1 INVITE
Contact: sip:caller[call_number]@[local_ip]:[local_port]
Max-Forwards: 70
Content-Type: application/sdp
Content-Length: [len]

v=0
o=user1 53655765 2353687637 IN IP[local_ip_type] [local_ip]
s=-
c=IN IP[media_ip_type] [media_ip]
t=0 0
m=audio [media_port] RTP/AVP 8
a=rtpmap:8 PCMA/8000
]]></send>
)"));
    // 50 calls at a rate of 50 per second, with at most 50 open at once. Each INVITE is resent
    // every 500 ms until answered. After a 180 the caller waits 1 s and cancels; a refusal (486,
    // 603 or 503) skips straight to the ACK.
    TSipp burst(xml, EngineAddress(), 50, {"-r", "50", "-l", "50"});
    ASSERT_TRUE(burst.Start());
    EXPECT_TRUE(burst.Finish(60000)) << burst.Output().toStdString();
    // Waits until the engine has no call left in progress.
    ASSERT_TRUE(SipTest::WaitFor([&] { return !Phone->gVaxObjects[0]->CallInProgress(); }));
    SipTest::WaitFor([] { return false; }, 200);
    // Every 180 in the trace is a call the engine accepted. Refused calls never ring, so they must
    // not be submitted either.
    const int rang = burst.Trace().count("SIP/2.0 180 Ringing");
    EXPECT_GT(rang, 0);
    ASSERT_EQ(static_cast<int>(Submits.size()), rang);
    QStringList numbers;
    for (const auto& s : Submits) numbers << s.TelNo;
    numbers.removeDuplicates();
    // Each call's From user is caller plus its call number, so duplicate numbers would mean a call
    // was submitted twice.
    EXPECT_EQ(static_cast<int>(numbers.size()), rang);
    EXPECT_TRUE(Phone->PendingNumbers().isEmpty());
    EXPECT_EQ(LastStatus(), "オンライン");
}
