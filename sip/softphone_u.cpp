#include "softphone_u.h"

#include "log_u.h"
#include "msg_u.h"
#include "resource_dir_u.h"
#include "settings_u.h"
#include "sip_uri_u.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QLockFile>
#include <QPointer>
#include <utility>

namespace {
// Query handed to FAccountSource, which yields at most one row; it is also written to the log.
const QString kAccountSql = QStringLiteral("select * from ACCOUNT");
// InitVaxObject tries each port from 5060 through 6999 in turn, so at most 1940 ports are tried.
constexpr int kFirstSipPort = 5060;
constexpr int kLastSipPort = 6999;
// OpenVaxLines moves 2 port numbers per attempt from here, whether the attempt succeeds or fails.
constexpr int kFirstRtpPort = 7000;
// Counted over all lines together: 1000 failed opens cover 2000 port numbers past 7000 before
// OpenVaxLines gives up.
constexpr int kMaxRtpFailures = 1000;
// Value passed to every VaxRegisterToProxy call in this file.
constexpr int kExpires = 3600;
// Image numbers sent out through RegisteredIcon and CallButtonsChanged; -1 goes with the
// not-registered state.
constexpr int kImageRegistered = 7;
constexpr int kImageNotRegistered = -1;
constexpr int kImageCall = 11;
constexpr int kImageAnswer = 12;
} // namespace

TSoftPhone::TSoftPhone(TSettings& settings, const TVaxAgentOptions& options, QObject* parent)
    : QObject(parent), FSettings(settings), FOptions(options)
{
    // Each engine later gets its own subfolder below this one, such as "<WorkFolder>/0".
    if (FOptions.WorkFolder.isEmpty()) FOptions.WorkFolder = settings.WorkFolder() + QStringLiteral("/sip");
    FRing.DialWavePath = ResourceDir::For(settings.Env().gExeDir) + QStringLiteral("wav/dial.wav");
    // Only the interval is set here; FirstShow starts the timer.
    FWatch.setInterval(60000);
    connect(&FWatch, &QTimer::timeout, this, &TSoftPhone::WatchTimerTick);
}

TSoftPhone::~TSoftPhone()
{
    // Stopped first so no tick runs against engines that are being deleted; the engine objects are
    // owned here as raw pointers.
    FWatch.stop();
    for (auto* obj : gVaxObjects) delete obj;
}

// Both the SIP port and every RTP port are bound to this address.
QString TSoftPhone::ListenAddress() const
{
    return FSettings.Env().gIpAddress;
}

// ---------------------------------------------------------------------------
// Engine objects and account

void TSoftPhone::CreateVaxObjects(int count)
{
    // Rebuilds everything for count engines and deletes the previous ones, so indices 0..count-1
    // are valid in every per-index vector afterwards.
    for (auto* obj : gVaxObjects) delete obj;
    gVaxObjects.clear();
    FConnectDeadline.clear();
    gVaxCount = count;
    // Default settings until LoadSIPAccount fills them.
    gVaxSips.assign(count, TVaxSIP{});
    // An invalid time makes the first RetryRegistration for an index wait 0 ms.
    FLastRetry.assign(count, QDateTime());
    FRetryTimers.clear();
    for (int i = 0; i < count; ++i) {
        auto timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        connect(timer.get(), &QTimer::timeout, this, [this, i] {
            // Stamped before acting, so the next RetryRegistration measures its gap from this
            // retry.
            FLastRetry[i] = QDateTime::currentDateTime();
            auto* obj = gVaxObjects[i];
            // The account may have been saved without registration meanwhile.
            if (!gVaxSips[i].RegistProxy) return;
            if (obj->VaxIsLineOpen(0)) obj->VaxRegisterToProxy(kExpires);
            else StartConnect(i);
        });
        FRetryTimers.push_back(std::move(timer));
        auto deadline = std::make_unique<QTimer>();
        deadline->setSingleShot(true);
        // The deadline reaches CheckConnect with deadlinePassed set, which ends the attempt as
        // failed unless it is registered by then.
        connect(deadline.get(), &QTimer::timeout, this, [this, i] { CheckConnect(i, true); });
        FConnectDeadline.push_back(std::move(deadline));
    }
    // Zero and an empty string mean that no failure has been seen.
    FFinalFailure.assign(count, 0);
    FTlsFailure.assign(count, QString());
    FLost.assign(count, false);
    for (int i = 0; i < count; ++i) {
        // A copy per engine, so that only the work folder differs: index 1 gets WorkFolder + "/1".
        TVaxAgentOptions o = FOptions;
        o.WorkFolder = FOptions.WorkFolder + QStringLiteral("/%1").arg(i);
        auto* obj = new TVaxSIPUserAgentOCX(o);
        obj->Tag = i;
        obj->SetAudioDeviceNames(FOutNames, FInNames);
        gVaxObjects.push_back(obj);
        // Bound after push_back, so TagOf can already find the object when its first event
        // arrives.
        BindEvents(obj);
    }
}

// A linear search; -1 means the sender is not in gVaxObjects, and every handler that indexes by
// tag returns early on a negative tag.
int TSoftPhone::TagOf(QObject* sender) const
{
    for (auto* obj : gVaxObjects)
        if (obj == sender) return obj->Tag;
    return -1;
}

void TSoftPhone::LoadSIPAccount()
{
    Log::Detail(QStringLiteral("LoadSIPAccount SQL=") + kAccountSql);
    std::optional<TAccountRow> row;
    // With no source or no row, nothing is filled and every index is reset below.
    if (FAccountSource) row = FAccountSource(kAccountSql);
    int filled = 0;
    if (row) {
        // The row states how many engines it configures; indices beyond gVaxCount are skipped.
        const qint16 lines = LineCountOfRow(*row);
        for (int i = 0; i < lines && i < gVaxCount; ++i) {
            // The same call is made for each index, and i is not passed to it.
            gVaxSips[i] = VaxSipFromRow(*row, lines);
            const TVaxSIP& s = gVaxSips[i];
            Log::Detail(QStringLiteral("LoadSIPAccount Index=%1 UserId=%2 DispName=%3 LoginId=%4 SipProxy=%5 "
                                       "RegistProxy=%6 DomainName=%7 OutProxy=%8 LineCount=%9 CountryCd=%10")
                            .arg(i)
                            .arg(s.UserId, s.DispName, s.LoginId, s.SipProxy, s.RegistProxy ? "1" : "0",
                                 s.DomainName, s.OutProxy)
                            .arg(s.LineCount)
                            .arg(s.CountryCd));
            filled = i + 1;
        }
    }
    // Indices the row did not fill are reset. With 2 lines and gVaxCount 3, index 2 is reset; with
    // no row, all of them are.
    for (int i = filled; i < gVaxCount; ++i) gVaxSips[i] = VaxSipReset();
}

bool TSoftPhone::InitVaxObject(int index)
{
    // A copy, taken before the port search starts.
    const TVaxSIP s = gVaxSips[index];
    auto* obj = gVaxObjects[index];
    // The stack binds with SO_REUSEADDR: two engines starting at the same
    // moment on this machine would both find one port free and share it.
    QLockFile portLock(QDir::tempPath() + QStringLiteral("/kuruten3-sip-ports.lock"));
    // A stale time of 0 means the lock file is never treated as stale.
    portLock.setStaleLockTime(0);
    // Waits up to 5 s, and on failure only logs and searches unlocked. The lock is released when
    // portLock leaves scope, so it covers the whole search.
    if (!portLock.tryLock(5000)) Log::Detail(QStringLiteral("InitVaxObject: port lock not taken"));
    obj->SetNat(FSettings.StunServer, FSettings.UseIce);
    int port = kFirstSipPort;
    for (; port <= kLastSipPort; ++port) {
        if (obj->VaxInitializeEx(BindToListenAddress, ListenAddress(), port, s.UserId, s.LoginId, s.Password,
                                 s.DispName, s.DomainName, s.SipProxy, s.OutProxy, s.UseSoundDevice, s.LineCount))
            break;
        // Only engine error 11 moves on to the next port; any other error is shown to the user and
        // ends the attempt.
        if (obj->VaxGetVaxObjectError() != 11) {
            ShowVaxError(index);
            return false;
        }
    }
    // Reaching this point means every port from 5060 to 6999 gave error 11.
    if (port > kLastSipPort) {
        Msg::Warn(QStringLiteral("有効なポートがありませんでした。"));
        return false;
    }
    Log::Detail(QStringLiteral("InitVaxObject ListenPort=%1 Index=%2").arg(port).arg(index));
    Log::Detail(QStringLiteral("InitVaxObject Transport=%1 NAT=%2").arg(obj->TransportText(), obj->NatPolicyText()));
    // The stack's STUN-only discovery binds the call's RTP port, which its own
    // stream already holds: only ICE asks the STUN server.
    if (!FSettings.StunServer.isEmpty() && !FSettings.UseIce)
        Log::Always(QStringLiteral("InitVaxObject: STUN サーバーは ICE とともに使われます（ICE=1 で有効）。STUN=") +
                    FSettings.StunServer);
    return true;
}

bool TSoftPhone::OpenVaxLines(int index)
{
    auto* obj = gVaxObjects[index];
    int rtp = kFirstRtpPort;
    int failures = 0;
    int line = 0;
    while (line < gVaxSips[index].LineCount) {
        const bool ok = obj->VaxOpenLine(line, BindToListenAddress, ListenAddress(), rtp);
        rtp += 2;
        if (ok) {
            ++line;
            continue;
        }
        if (obj->VaxGetVaxObjectError() != 11) {
            ShowVaxError(index);
            return false;
        }
        if (++failures >= kMaxRtpFailures) {
            Msg::Warn(QStringLiteral("ポートオープンできませんでした。"));
            return false;
        }
    }
    return true;
}

// Turns the asynchronous StartConnect into a blocking call that returns the ConnectFinished result
// for this index. Results for other indices are ignored by the lambda below.
bool TSoftPhone::ConnectVax(int index)
{
    bool done = false, ok = false;
    QString why;
    // The lambda captures locals by reference, so it is disconnected before they go out of scope.
    const auto finished = connect(this, &TSoftPhone::ConnectFinished, this,
                                  [&, index](int i, bool success, const QString& text, bool) {
                                      if (i != index) return;
                                      done = true;
                                      ok = success;
                                      why = text;
                                  });
    QPointer<TVaxSIPUserAgentOCX> guard(gVaxObjects[index]);
    // Saved and restored, so a nested ConnectVax for another index leaves the outer wait's
    // FAwaited intact.
    const int outer = std::exchange(FAwaited, index);
    // When registration is off, ConnectFinished is emitted inside this call, so done is already
    // true and the loop never runs.
    const bool started = StartConnect(index);
    // Events (the registration result among them) run inside this wait.
    while (started && !done && guard) PumpFor(100);
    FAwaited = outer;
    disconnect(finished);
    // A false StartConnect has already shown its own error message, so only a failed registration
    // shows why here.
    if (!started || !guard) return false;
    if (!ok) Msg::Error(why);
    return ok;
}

bool TSoftPhone::StartConnect(int index)
{
    auto* obj = gVaxObjects[index];
    CancelRetry(index);
    FConnectDeadline[index]->stop();
    if (obj->VaxIsLineOpen(0)) UnInitVax(index);
    if (!InitVaxObject(index)) return false;
    if (!OpenVaxLines(index)) return false;
    // Without proxy registration, an initialized engine with open lines already counts as
    // connected.
    if (!gVaxSips[index].RegistProxy) {
        emit ConnectFinished(index, true, QString(), FAwaited == index);
        return true;
    }
    // Failures from an earlier attempt are cleared so they cannot end this one at once.
    FFinalFailure[index] = 0;
    FTlsFailure[index].clear();
    if (!obj->VaxRegisterToProxy(kExpires)) {
        ShowVaxError(index);
        return false;
    }
    if (!gVaxSips[index].Registered) SetStatus(QStringLiteral("接続中…"));
    // From here an attempt is under way: Connecting() is true until CheckConnect stops this timer.
    FConnectDeadline[index]->start(RegisterWaitMs);
    // Ends the attempt at once if registration already counts as done or failed; otherwise the
    // register events or the deadline end it.
    CheckConnect(index);
    return true;
}

// True while a connect deadline is running, and false for an out-of-range index.
bool TSoftPhone::Connecting(int index) const
{
    return index >= 0 && index < static_cast<int>(FConnectDeadline.size()) && FConnectDeadline[index]->isActive();
}

// Ends a StartConnect once the registration is through, refused, its TLS
// connection failed (neither turns good by waiting) or the wait is over.
void TSoftPhone::CheckConnect(int index, bool deadlinePassed)
{
    if (index < 0 || index >= static_cast<int>(FConnectDeadline.size())) return;
    // Event-driven calls outside an attempt are ignored. The deadline's own call still passes,
    // because a single-shot timer that has fired is no longer active.
    if (!deadlinePassed && !Connecting(index)) return;
    if (gVaxSips[index].Registered) {
        FConnectDeadline[index]->stop();
        Log::Detail(QStringLiteral("SIP プロキシに認証済み"));
        emit ConnectFinished(index, true, QString(), FAwaited == index);
        return;
    }
    // Before the deadline, waiting goes on unless a final status code or a TLS failure has
    // arrived; a retryable -1 failure never sets FFinalFailure.
    if (!deadlinePassed && FFinalFailure[index] == 0 && FTlsFailure[index].isEmpty()) return;
    FConnectDeadline[index]->stop();
    QString why;
    const int code = FFinalFailure[index];
    // Credential codes take priority, then TLS text containing "verif" in any case, then any other
    // TLS text. A 404 with no TLS failure, or a bare timeout, gives only the closing sentence.
    if (code == 401 || code == 403 || code == 407)
        why = QStringLiteral("SIPサーバーがユーザIDまたはパスワードを受け付けませんでした（%1）。\r\n").arg(code);
    else if (FTlsFailure[index].contains(QLatin1String("verif"), Qt::CaseInsensitive))
        why = QStringLiteral("SIPサーバーの証明書を確認できませんでした（TLS）。サーバーの証明書と、このPCの"
                             "信頼する証明書（ca-certificates）を確認してください。\r\n");
    else if (!FTlsFailure[index].isEmpty())
        why = QStringLiteral("SIPサーバーとTLSで接続できませんでした。\r\n");
    // The status is cleared only when no incoming call is pending.
    if (!gVaxSips[index].Registered && FCallIds.isEmpty()) SetStatus(QString());
    emit ConnectFinished(index, false, why + QStringLiteral("接続できませんでした。"), FAwaited == index);
}

void TSoftPhone::UnInitVax(int index)
{
    // Timers are stopped so that neither a retry nor a deadline acts on an uninitialized engine.
    CancelRetry(index);
    FConnectDeadline[index]->stop();
    gVaxObjects[index]->VaxUnInitialize();
    // The icon changes only if this engine was registered, and FLost is cleared so a later
    // re-register is not treated as a return after a loss.
    if (gVaxSips[index].Registered) emit RegisteredIcon(kImageNotRegistered);
    gVaxSips[index].Registered = false;
    FLost[index] = false;
}

bool TSoftPhone::Online(int index) const
{
    if (index < 0 || index >= static_cast<int>(gVaxSips.size())) return false;
    const TVaxSIP& s = gVaxSips[index];
    return s.RegistProxy ? s.Registered : gVaxObjects[index]->VaxIsLineOpen(0);
}

void TSoftPhone::ShowOnline(int index)
{
    // A tag of -1 from an unknown sender is shown as index 0.
    SetStatus(Online(index < 0 ? 0 : index) ? QStringLiteral("オンライン") : QString());
}

// Called by OnSuccessToRegister. It only turns options on, and codecs are reselected from scratch
// each time.
void TSoftPhone::ApplyVaxOptions(int index)
{
    auto* obj = gVaxObjects[index];
    const TVaxSIP& s = gVaxSips[index];
    if (s.EchoCancel) obj->VaxEnableEchoNoiseCancellation();
    if (s.Agc) obj->VaxEnableAGC(8000);
    if (s.MicBoost) obj->VaxEnableMicBoost();
    if (s.NoDisturb) obj->VaxEnableDonotDisturb();
    if (s.ForceInbandDtmf) {
        // The engine call is still made for each line after this log line.
        Log::Always(QStringLiteral("ApplyVaxOptions: インバウンドDTMFの強調はこのSIPエンジンでは適用されません。"));
        for (int line = 0; line < s.LineCount; ++line) obj->VaxForceInbandDTMF(line);
    }
    obj->VaxDeselectAllVoiceCodec();
    for (int k = 0; k < 5; ++k) {
        if (!s.Codecs[k]) continue;
        // An unavailable codec is logged and then selected anyway; the log names index 1 as iLBC
        // and gives the others by number.
        if (!obj->IsCodecAvailable(k))
            Log::Always(QStringLiteral("ApplyVaxOptions: コーデック %1 はこのSIPエンジンでは使用できません。")
                            .arg(k == 1 ? QStringLiteral("iLBC") : QString::number(k)));
        obj->VaxSelectVoiceCodec(k);
    }
    if (FSettings.KeepAlive) obj->VaxEnableKeepAlive(10);
}

void TSoftPhone::GetVaxErrorText(int index, int& code, QString& text) const
{
    // The engine's last error code, which is mapped to text below.
    code = gVaxObjects[index]->VaxGetVaxObjectError();
    text = VaxErrorText(code);
}

// The detailed text goes to the log, while the user gets the message for the same code.
void TSoftPhone::ShowVaxError(int index)
{
    int code = 0;
    QString text;
    GetVaxErrorText(index, code, text);
    Log::Always(text);
    Msg::Error(VaxErrorMessage(code));
}

void TSoftPhone::FirstShow(QWidget* parent)
{
    LoadSIPAccount();
    const TVaxSIP& s = gVaxSips[0];
    // Connects only engine 0, and only when user ID, password and proxy are all set; otherwise it
    // offers to open the settings.
    if (!s.UserId.isEmpty() && !s.Password.isEmpty() && !s.SipProxy.isEmpty()) {
        // The window is up at once; the result comes as ConnectFinished.
        StartConnect(0);
    } else if (Msg::Show(TMsgKind::Error,
                         QStringLiteral("通信のための設定されていません。電話着信できませんので通信設定を行ってください。"
                                        "\r\n今すぐ設定を行いますか？"),
                         mbYes | mbNo, parent) == mbYes) {
        emit SipSettingsRequested();
    }
    // The timers and the watch start whether or not a connection was started.
    emit TimersStartRequested();
    FWatch.start();
}

// ---------------------------------------------------------------------------
// Events

QString TSoftPhone::Prefix(int tag) const
{
    return QStringLiteral("TagNo-%1").arg(tag);
}

QString TSoftPhone::LinePrefix(int tag, int line) const
{
    return QStringLiteral("TagNo-%1 Line-%2").arg(tag).arg(line + 1);
}

void TSoftPhone::BindEvents(TVaxSIPUserAgentOCX* obj)
{
    using A = TVaxSIPUserAgentOCX;
    // The tag is looked up when each event fires, not captured once, so an event from an object no
    // longer in gVaxObjects carries -1.
    auto tag = [this, obj] { return TagOf(obj); };
    connect(obj, &A::OnTryingToRegister, this, [=, this] { Log::Detail(Prefix(tag()) + " Trying to register."); });
    connect(obj, &A::OnTryingToReRegister, this,
            [=, this] { Log::Detail(Prefix(tag()) + " Trying to re-register."); });
    connect(obj, &A::OnTryingToUnRegister, this,
            [=, this] { Log::Detail(Prefix(tag()) + " Trying to un-register."); });
    connect(obj, &A::OnSuccessToRegister, this, [=, this] { OnSuccessToRegister(tag()); });
    connect(obj, &A::OnSuccessToReRegister, this, [=, this] { OnSuccessToReRegister(tag()); });
    connect(obj, &A::OnSuccessToUnRegister, this,
            [=, this] { Log::Detail(Prefix(tag()) + " Unregistered successfully."); });
    connect(obj, &A::OnFailToUnRegister, this, [=, this] { Log::Detail(Prefix(tag()) + " Fail to un-register."); });
    connect(obj, &A::OnFailToRegisterEx, this,
            [=, this](int code, const QString& reason) { OnFailToRegisterEx(tag(), code, reason); });
    connect(obj, &A::OnFailToReRegisterEx, this,
            [=, this](int code, const QString& reason) { OnFailToReRegisterEx(tag(), code, reason); });
    connect(obj, &A::OnTlsFailure, this, [=, this](const QString& reason) { OnTlsFailure(tag(), reason); });
    connect(obj, &A::OnIncomingCall, this,
            [=, this](const QString& id, const QString& disp, const QString& user, const QString& from,
                      const QString& to) { OnIncomingCall(tag(), id, disp, user, from, to); });
    connect(obj, &A::OnIncomingCallRingingStart, this, [=, this](const QString& id) {
        Log::Detail(QStringLiteral("★VaxSIPUserAgentOCXIncomingCallRingingStart"));
        Log::Detail(Prefix(tag()) + QStringLiteral(" 着信呼出開始： CallId=") + id);
    });
    connect(obj, &A::OnIncomingCallRingingStop, this,
            [=, this](const QString& id) { OnIncomingCallRingingStop(tag(), id); });
    connect(obj, &A::OnConnecting, this,
            [=, this](int line) { Log::Detail(LinePrefix(tag(), line) + ": Connecting."); });
    // The string and int arguments of the event are not used.
    connect(obj, &A::OnSuccessToConnect, this, [=, this](int line, const QString&, int) { OnSuccessToConnect(tag(), line); });
    // A failed connect only stops the sounds; the status and call buttons are left as they are.
    connect(obj, &A::OnFailToConnect, this, [=, this](int line) {
        Log::Detail(LinePrefix(tag(), line) + ": Fail to connect.");
        StopSounds();
    });
    connect(obj, &A::OnDisconnectCall, this, [=, this](int line) { OnDisconnectCall(tag(), line); });
    connect(obj, &A::OnProvisionalResponse, this, [=, this](int line, int code, const QString& reason) {
        OnProvisionalResponse(tag(), line, code, reason);
    });
    connect(obj, &A::OnRedirectionResponse, this,
            [=, this](int line, int code, const QString& reason, const QString& contact) {
                Log::Detail(LinePrefix(tag(), line) +
                            QStringLiteral(" RedirectionResponse LineNo=%1 応答: %2 StatusCode:%3 Contact:%4")
                                .arg(line + 1)
                                .arg(reason)
                                .arg(code)
                                .arg(contact));
                StopSounds();
            });
    connect(obj, &A::OnRequestFailureResponse, this, [=, this](int line, int code, const QString& reason) {
        OnRequestFailureResponse(tag(), line, code, reason);
    });
    connect(obj, &A::OnServerFailureResponse, this, [=, this](int line, int code, const QString& reason) {
        Log::Always(LinePrefix(tag(), line) + QStringLiteral(" ServerFailureResponse LineNo=%1 サーバ障害応答: %2 StatusCode:%3")
                                                  .arg(line + 1)
                                                  .arg(reason)
                                                  .arg(code));
        StopSounds();
        SetStatus(QStringLiteral("     サーバエラー"));
    });
    connect(obj, &A::OnGeneralFailureResponse, this, [=, this](int line, int, const QString& reason) {
        Log::Detail(Prefix(tag()) + QStringLiteral(" Line-%1 Response: %2").arg(line + 1).arg(reason));
        StopSounds();
    });
    connect(obj, &A::OnSessionLostEvent, this, [=, this](int line) {
        Log::Detail(Prefix(tag()) + QStringLiteral(" ライン%1: セッション切断!!!!").arg(line + 1));
    });
    connect(obj, &A::OnDTMFDigit, this, [=, this](int line, const QString& digit) {
        Log::Detail(LinePrefix(tag(), line) + ": Key-pressed: " + digit);
    });
    connect(obj, &A::OnPlayWaveDone, this,
            [=, this](int line) { Log::Detail(LinePrefix(tag(), line) + ": Play wave done."); });
    connect(obj, &A::OnCallTransferAccepted, this,
            [=, this](int line) { Log::Detail(LinePrefix(tag(), line) + ": Transfer accepted."); });
    connect(obj, &A::OnFailToTransfer, this, [=, this](int line, int, const QString& reason) {
        Log::Detail(LinePrefix(tag(), line) + " Fail to Transfer: " + reason);
    });
}

void TSoftPhone::OnSuccessToRegister(int tag)
{
    Log::Detail(Prefix(tag) + " Registered successfully.");
    if (tag < 0) return;
    // The tag check runs after the log line, so even unknown senders are logged.
    emit RegisteredIcon(kImageRegistered);
    SetStatus(QStringLiteral("オンライン"));
    FLost[tag] = false;
    // Set before CheckConnect, so that it sees success, stops the deadline and emits
    // ConnectFinished; options are applied first.
    gVaxSips[tag].Registered = true;
    gVaxSips[tag].RegisteredAt = QDateTime::currentDateTime();
    ApplyVaxOptions(tag);
    CheckConnect(tag);
}

void TSoftPhone::OnSuccessToReRegister(int tag)
{
    Log::Detail(Prefix(tag) + " Success to re-register.");
    if (tag < 0) return;
    // Registration is marked restored in every case, but the icon and status change only after
    // RegistrationLost has marked a loss.
    gVaxSips[tag].Registered = true;
    gVaxSips[tag].RegisteredAt = QDateTime::currentDateTime();
    if (!FLost[tag]) return;
    // Back after a loss: icon and status say so again (a call keeps its text).
    FLost[tag] = false;
    emit RegisteredIcon(kImageRegistered);
    // The status is left alone while an incoming call is pending or a call is in progress.
    if (FCallIds.isEmpty() && !gVaxObjects[tag]->CallInProgress()) SetStatus(QStringLiteral("オンライン"));
}

void TSoftPhone::OnFailToRegisterEx(int tag, int statusCode, const QString& reason)
{
    Log::Detail(Prefix(tag) + " FailedEx: " + reason);
    if (tag < 0) return;
    if (statusCode == 401 || statusCode == 403 || statusCode == 407)
        Log::Always(Prefix(tag) + QStringLiteral(" 登録を拒否されました（ユーザIDまたはパスワード） StatusCode:%1 %2")
                                      .arg(statusCode)
                                      .arg(reason));
    // Status -1 is retried and keeps the attempt waiting until the deadline. Any other code is
    // final: a 403, for example, sets FFinalFailure, and CheckConnect ends the attempt with the
    // credentials message.
    if (statusCode == -1) RetryRegistration(tag);
    else FFinalFailure[tag] = statusCode;
    CheckConnect(tag);
}

void TSoftPhone::OnFailToReRegisterEx(int tag, int statusCode, const QString& reason)
{
    Log::Detail(Prefix(tag) + " Fail to Re-RegisterEx: " + reason);
    if (tag < 0) return;
    // Other codes are not retried here; the watch tick registers again once RegisteredAt ages past
    // WatchIntervalSec.
    RegistrationLost(tag);
    if (statusCode == -1) RetryRegistration(tag);
}

void TSoftPhone::OnTlsFailure(int tag, const QString& reason)
{
    Log::Always(Prefix(tag) + QStringLiteral(" TLS 接続失敗: ") + reason);
    if (tag < 0) return;
    // Any TLS failure ends a pending attempt at once through CheckConnect.
    FTlsFailure[tag] = reason;
    CheckConnect(tag);
}

// Registered no longer: the status stops saying "オンライン" (a call in
// progress keeps its text) and the icon goes back to the program's own.
void TSoftPhone::RegistrationLost(int index)
{
    // The early return keeps the icon and status from being changed again when the loss is already
    // recorded.
    if (!gVaxSips[index].Registered) return;
    gVaxSips[index].Registered = false;
    FLost[index] = true;
    emit RegisteredIcon(kImageNotRegistered);
    if (FCallIds.isEmpty() && !gVaxObjects[index]->CallInProgress()) SetStatus(QString());
}

// A registration that got no answer is tried again: at once the first time,
// then at most every RetryGapSec seconds, so an unreachable proxy (which can
// fail within milliseconds on a closed port) never turns into a busy loop.
void TSoftPhone::RetryRegistration(int index)
{
    QTimer& timer = *FRetryTimers[index];
    // A retry already pending is left as it is.
    if (timer.isActive()) return;
    qint64 waitMs = 0;
    if (FLastRetry[index].isValid()) {
        const qint64 since = FLastRetry[index].msecsTo(QDateTime::currentDateTime());
        // With RetryGapSec 30 and the last retry 10 s ago, the wait is 20000 ms; with the last
        // retry 40 s ago, it is 0.
        if (since < RetryGapSec * 1000LL) waitMs = RetryGapSec * 1000LL - since;
    }
    timer.start(static_cast<int>(waitMs));
}

void TSoftPhone::CancelRetry(int index)
{
    // Safe to call before CreateVaxObjects or with a tag of -1.
    if (index >= 0 && index < static_cast<int>(FRetryTimers.size())) FRetryTimers[index]->stop();
}

void TSoftPhone::OnIncomingCall(int tag, const QString& callId, const QString& displayName, const QString& userName,
                                const QString& fromUri, const QString& toUri)
{
    Log::Detail(QStringLiteral("★VaxSIPUserAgentOCXIncomingCall"));
    Log::Detail(Prefix(tag) + QStringLiteral(" Incoming Call CallId=%1 DisplayName=%2 UserName=%3 FromURI=%4 ToURI= %5")
                                  .arg(callId, displayName, userName, fromUri, toUri));
    // PBXs often put the caller's name in the display name: it is the number
    // only when it reads as one; else the user part is, and the name goes
    // with the call for a number the phone book does not know yet.
    const bool numeric = IsPhoneNumberText(displayName);
    const QString number = numeric ? displayName : userName;
    const QString callerName = numeric ? QString() : displayName.trimmed();
    bool isNew = false;
    // A repeated event for a known call ID refreshes the list and buttons but does not ring or
    // submit the call a second time.
    if (!FCallIds.contains(callId)) {
        FCallIds << callId;
        FIncomTels << number;
        isNew = true;
    }
    if (FIncomSelected < 0 && !FIncomTels.isEmpty()) FIncomSelected = 0;
    emit PendingCallsChanged(FIncomTels, FIncomSelected);
    emit CallButtonsChanged(QStringLiteral("受話"), kImageAnswer, QStringLiteral("拒否"));
    // The newest call ID switches the call button into answer mode; SipAnswer still answers the
    // selected item.
    FIcomingCallId = callId;
    if (isNew) {
        FRing.RingBackStart();
        // With IncomMutePc set, the PC plays no ring wave, though RingBackStart still runs.
        if (!FSettings.IncomMutePc) FRing.PlayRingWave();
        if (!callerName.isEmpty()) emit CallerNameOffered(number, callerName);
        emit IncomingCallSubmitted(number, QString(), QString(), 1);
    }
    SetStatus(QStringLiteral("電話着信中"));
}

void TSoftPhone::OnIncomingCallRingingStop(int tag, const QString& callId)
{
    Log::Detail(QStringLiteral("★VaxSIPUserAgentOCXIncomingCallRingingStop"));
    const int i = FCallIds.indexOf(callId);
    // Only that call's item is removed. The buttons then go back to dial mode and FIcomingCallId
    // is cleared, even if other calls are still listed.
    if (i >= 0) RemovePending(i);
    ResetCallButtons();
    StopSounds();
    Log::Detail(Prefix(tag) + QStringLiteral(" 着信呼出停止： 電話番号") + callId);
    ShowOnline(tag);
}

void TSoftPhone::OnSuccessToConnect(int tag, int line)
{
    Log::Detail(LinePrefix(tag, line) + ": Success to connect.");
    StopSounds();
    SetStatus(QStringLiteral("通話中"));
    if (tag < 0) return;
    // Stored volumes are applied to the engine that connected, since SetSpkVolume and SetMicVolume
    // reach only engine 0.
    gVaxObjects[tag]->VaxSetSpkVolume(FSpkVolume);
    gVaxObjects[tag]->VaxSetMicVolume(FMicVolume);
}

void TSoftPhone::OnDisconnectCall(int tag, int line)
{
    Log::Detail(LinePrefix(tag, line) + ": Hung up.");
    ResetCallButtons();
    StopSounds();
    ShowOnline(tag);
}

void TSoftPhone::OnProvisionalResponse(int tag, int line, int statusCode, const QString& reason)
{
    Log::Detail(Prefix(tag) + QStringLiteral(" ProvisionalResponse LineNo=%1 応答: %2 StatusCode:%3")
                                  .arg(line + 1)
                                  .arg(reason)
                                  .arg(statusCode));
    // 180 starts the ring-back sound and 183 stops the sounds; other provisional codes are only
    // logged.
    if (statusCode == 180) FRing.RingBackStart();
    else if (statusCode == 183) StopSounds();
}

void TSoftPhone::OnRequestFailureResponse(int tag, int line, int statusCode, const QString& reason)
{
    Log::Detail(LinePrefix(tag, line) + QStringLiteral(" RequestFailureResponse LineNo=%1 要求障害応答: %2 StatusCode:%3")
                                            .arg(line + 1)
                                            .arg(reason)
                                            .arg(statusCode));
    StopSounds();
    // 486 is reported as busy, 487 leaves the status as it is, and any other code shows an error.
    if (statusCode == 486) {
        emit StatusText(0, QStringLiteral("相手話中です。"));
        SetStatus(QStringLiteral("     相手話中"));
    } else if (statusCode != 487) {
        SetStatus(QStringLiteral("     エラー"));
    }
}

// ---------------------------------------------------------------------------
// Call control

void TSoftPhone::StopSounds()
{
    FRing.SoundStop();
    FRing.StopRingWave();
}

void TSoftPhone::PumpFor(int ms)
{
    // A nested event loop runs every event for ms milliseconds, so objects may be deleted
    // meanwhile; callers check a QPointer afterwards.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void TSoftPhone::RemovePending(int index)
{
    // An index of -1 from a failed indexOf changes nothing and emits nothing.
    if (index < 0 || index >= FCallIds.size()) return;
    FCallIds.removeAt(index);
    FIncomTels.removeAt(index);
    // A list box keeps no selection once its selected item is gone.
    if (FIncomSelected == index) FIncomSelected = -1;
    else if (FIncomSelected > index) --FIncomSelected;
    emit PendingCallsChanged(FIncomTels, FIncomSelected);
}

void TSoftPhone::SetPendingSelected(int index)
{
    // Any out-of-range index clears the selection.
    FIncomSelected = (index >= 0 && index < FIncomTels.size()) ? index : -1;
}

void TSoftPhone::ResetCallButtons()
{
    // With the ID cleared, the next btnCallClick dials instead of answering.
    FIcomingCallId.clear();
    emit CallButtonsChanged(QStringLiteral("発信"), kImageCall, QStringLiteral("切断"));
}

int TSoftPhone::FreeSipLine()
{
    return gVaxObjects[0]->VaxIsLineBusy(0) ? -1 : 0;
}

void TSoftPhone::btnCallClick(const QString& number)
{
    if (!FIcomingCallId.isEmpty()) SipAnswer();
    else SipDial(number);
}

void TSoftPhone::SipAnswer()
{
    // Needs both an incoming call and a valid selection, otherwise nothing happens.
    if (FIcomingCallId.isEmpty() || FIncomSelected < 0 || FIncomSelected >= FCallIds.size()) return;
    const QString callId = FCallIds.at(FIncomSelected);
    const int line = FreeSipLine();
    if (line == -1) {
        Msg::Error(QStringLiteral("空きラインがありません。"));
        return;
    }
    // The device indices are passed one lower than stored.
    if (!gVaxObjects[0]->VaxAcceptCall(line, callId, MicDeviceIndex - 1, SpkDeviceIndex - 1)) {
        ShowVaxError(0);
        return;
    }
    StopSounds();
    // The answered call's own item, even if the ringing-stop of another call
    // moved the selection meanwhile.
    RemovePending(FCallIds.indexOf(callId));
    // Other calls still pending get their first item selected.
    if (FIncomSelected < 0 && !FIncomTels.isEmpty()) {
        FIncomSelected = 0;
        emit PendingCallsChanged(FIncomTels, FIncomSelected);
    }
    FIcomingCallId.clear();
    SetStatus(QStringLiteral("通話中"));
    ResetCallButtons();
}

void TSoftPhone::SipDial(const QString& number)
{
    if (number.isEmpty()) {
        Msg::Info(QStringLiteral("電話番号を入力してください。"));
        emit NumberBoxFocusRequested();
        return;
    }
    Log::Detail(QStringLiteral("TelNo=") + number);
    // Offline the stack would still "dial" and the log would show a call
    // that never left this PC.
    if (!Online(0)) {
        Log::Always(QStringLiteral("SipDial: オフラインのため発信しません。TelNo=") + number);
        Msg::Warn(QStringLiteral("電話がオフラインのため発信できません（SIPサーバーに接続していません）。\r\n"
                                 "「通信設定」を確認してください。"));
        return;
    }
    const int line = FreeSipLine();
    if (line == -1) {
        Msg::Error(QStringLiteral("空きラインがありません。"));
        return;
    }
    QString dialled = number;
    const QString country = gVaxSips.empty() ? QString() : gVaxSips[0].CountryCd;
    // A number longer than 9 characters loses its first character to the country code: with
    // country code 81, "0123456789" becomes "81123456789".
    if (number.size() > 9 && !country.isEmpty()) dialled = country + number.mid(1);
    if (!gVaxObjects[0]->VaxDialCall(line, dialled, MicDeviceIndex - 1, SpkDeviceIndex - 1)) {
        ShowVaxError(0);
        return;
    }
    SetStatus(QStringLiteral("ダイアル中..."));
    // Keep the window alive while the call sets up, then record it.
    QPointer<TSoftPhone> guard(this);
    // Lets the status text paint before the pause.
    QCoreApplication::processEvents();
    // Pauses for DialPauseSteps × 100 ms, stopping early if this object is deleted during a pump.
    for (int i = 0; i < DialPauseSteps && guard; ++i) PumpFor(100);
    if (!guard) return;
    // The number is recorded as typed, not as dialled.
    emit OutgoingCallDialled(number, 1);
}

void TSoftPhone::btnHangUpClick()
{
    Log::Always(QStringLiteral("TfrmMain.btnHangUpClick FIcomingCallId=") + FIcomingCallId);
    StopSounds();
    if (!FIcomingCallId.isEmpty()) {
        const QString callId = FIcomingCallId;
        if (!gVaxObjects[0]->VaxRejectCall(callId)) {
            Log::Always(QStringLiteral("RejectCall error"));
            ShowVaxError(0);
            // On a failed reject the buttons stay in answer mode, since the status and button
            // reset below are skipped.
            return;
        }
        Log::Always(QStringLiteral("RejectCall 成功"));
        // Drop the rejected call's item (not whichever item is selected).
        RemovePending(FCallIds.indexOf(callId));
    } else if (!gVaxObjects[0]->VaxIsLineBusy(0)) {
        // Nothing to hang up: nothing happens.
        Log::Always(QStringLiteral("TfrmMain.btnHangUpClick end"));
        return;
    } else if (gVaxObjects[0]->VaxDisconnect(0)) {
        Log::Always(QStringLiteral("Disconnect 成功"));
    } else {
        Log::Always(QStringLiteral("Disconnect error"));
        ShowVaxError(0);
    }
    ShowOnline(0);
    ResetCallButtons();
    Log::Always(QStringLiteral("TfrmMain.btnHangUpClick end"));
}

void TSoftPhone::WatchTimerTick()
{
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < static_cast<int>(gVaxObjects.size()); ++i) {
        auto* obj = gVaxObjects[i];
        const TVaxSIP& s = gVaxSips[i];
        // An account that is not to register is never registered by the watch.
        if (!s.RegistProxy || !obj->VaxIsLineOpen(0)) continue;
        // Skips an account whose last success is within WatchIntervalSec. With 1800, a
        // registration 100 s old is skipped and one 1900 s old is renewed; an account never
        // registered is always tried.
        if (s.RegisteredAt.isValid() && now <= s.RegisteredAt.addSecs(FSettings.WatchIntervalSec)) continue;
        obj->VaxRegisterToProxy(kExpires);
    }
}

// ---------------------------------------------------------------------------
// Audio

void TSoftPhone::SetSpkVolume(int volume)
{
    // Stored so OnSuccessToConnect can apply it to whichever engine connects.
    FSpkVolume = volume;
    if (!gVaxObjects.empty()) gVaxObjects[0]->VaxSetSpkVolume(volume);
}

void TSoftPhone::SetMicVolume(int volume)
{
    FMicVolume = volume;
    if (!gVaxObjects.empty()) gVaxObjects[0]->VaxSetMicVolume(volume);
}

void TSoftPhone::MuteSpk(bool mute)
{
    // Mute state is not stored, so it is not reapplied to a new call.
    if (!gVaxObjects.empty()) gVaxObjects[0]->VaxMuteSpk(mute);
}

void TSoftPhone::MuteMic(bool mute)
{
    if (!gVaxObjects.empty()) gVaxObjects[0]->VaxMuteMic(mute);
}

int TSoftPhone::SpkSoundLevel() const
{
    // Gives 0 when no engine exists.
    return gVaxObjects.empty() ? 0 : gVaxObjects[0]->VaxGetSpkSoundLevel();
}

int TSoftPhone::MicSoundLevel() const
{
    return gVaxObjects.empty() ? 0 : gVaxObjects[0]->VaxGetMicSoundLevel();
}

void TSoftPhone::SetAudioDeviceNames(const QStringList& outputs, const QStringList& inputs)
{
    // Stored for engines that CreateVaxObjects makes later, and also passed to existing ones.
    FOutNames = outputs;
    FInNames = inputs;
    for (auto* obj : gVaxObjects) obj->SetAudioDeviceNames(outputs, inputs);
}
