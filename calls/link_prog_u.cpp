/*
 * Hands a caller's number to the external program registered under an INTERFACE number, in the way
 * the entry's IF_TYPE names, and remembers the windows it reached for SendEndReq at shutdown.
 * ExecCustProg resolves the number, refuses one that starts with "-", reads the entry, then picks
 * the program path and working folder. It then starts, signals or opens according to the type, and
 * on success Remember adds the caption to FNotified. SetLinkMenu builds the menu from
 * LinkSql::AllEntries, and ApplyDefault marks the configured entry, which SetLinkMenuDefault
 * repeats after a settings change.
 */
#include "link_prog_u.h"

#include "clock_u.h"
#include "dm_cmn_u.h"
#include "link_sql_u.h"
#include "log_u.h"
#include "msg_u.h"
#include "settings_u.h"
#include "shell_u.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QSaveFile>
#include <QUrl>

namespace {
const QString kRefusedNumber = QStringLiteral("「-」で始まる番号は外部プログラムに渡せません。");
} // namespace

TLinkProg::TLinkProg(TdmCmn& dm, const TSettings& settings) : FDm(dm), FSettings(settings) {}

QString TLinkProg::TextFileName(const QString& textPath, bool withPort, bool withTime, int portNo,
                                const QDateTime& now)
{
    // The path is made absolute and cleaned first, so a relative TEXT_PATH resolves against the
    // current folder.
    const QFileInfo full(QDir::cleanPath(QFileInfo(textPath).absoluteFilePath()));
    if (!withPort && !withTime) return full.filePath();
    const QString suffix = full.suffix();
    // Port and time go between the base name and the suffix: /tmp/out.txt with port 2 gives
    // /tmp/out2.txt, and with the time as well it gives /tmp/out2_ followed by 17 digits and then
    // .txt.
    QString name = full.path() + QLatin1Char('/') + full.completeBaseName();
    if (withPort) name += QString::number(portNo);
    if (withTime) name += QLatin1Char('_') + now.toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    return suffix.isEmpty() ? name : name + QLatin1Char('.') + suffix;
}

QStringList TLinkProg::Arguments(const QString& command, const QString& number)
{
    // For example, with number 0312: the command "/s " gives [/s, 0312], the command "/n=" gives
    // [/n=0312], and an empty command gives [0312]; an empty command never reaches back().
    QStringList args = QProcess::splitCommand(command);
    if (number.isEmpty()) return args;
    if (args.isEmpty() || command.back().isSpace()) args << number;
    else args.last() += number;
    return args;
}

QString TLinkProg::Url(const QString& command, const QString& number)
{
    // Only the number is encoded and the command is used as it stands, so "03 1234" is appended as
    // 03%201234.
    return command + QString::fromLatin1(QUrl::toPercentEncoding(number));
}

void TLinkProg::Remember(const QString& caption, quint32 endMessage, bool access)
{
    // Captions are compared exactly, so a second launch of the same entry keeps its first end
    // message and Access flag.
    for (const TNotifiedWindow& w : FNotified)
        if (w.Caption == caption) return;
    FNotified << TNotifiedWindow{caption, endMessage, access};
}

void TLinkProg::ExecCustProg(int ifNo, const QString& telNo, int portNo, QWidget* parent)
{
    Log::Detail(QStringLiteral("TfrmMain.ExecCustProg InterfaceNo=%1 TelNo=%2 PortNo=%3").arg(ifNo).arg(telNo).arg(portNo));
    bool launched = true;

    // A number of a customer's phone-book row goes out as the customer's
    // representative number.
    QString number = telNo;
    TTels tels;
    // Without a phone-book row, or when its CUST_TEL_NON is empty, the number goes out as
    // received.
    if (FDm.GetTels(telNo, tels) && !tels.CUST_TEL_NON.isEmpty()) number = tels.CUST_TEL_NON;
    // A number is the caller's to choose: one beginning with "-" would reach
    // the program as an option (with no command it is the first argument).
    if (number.trimmed().startsWith(QLatin1Char('-'))) {
        Log::Always(QStringLiteral("TfrmMain.ExecCustProg 番号が「-」で始まるため外部プログラムに渡しません: TelNo=%1")
                        .arg(number));
        // Only a launch by hand (portNo 0) shows a box; a launch from a call only logs.
        if (portNo == 0) Msg::Warn(kRefusedNumber, parent);
        return;
    }

    TInterfaceInfo e;
    if (!FDm.GetInterfaceInfo(QString::number(ifNo), e)) {
        Msg::Warn(QStringLiteral("起動プログラムを設定してください。"), parent);
        // With no entry the user is warned first, and the settings dialog opens only if a handler
        // is set.
        if (OnSettingsRequested) OnSettingsRequested();
        return;
    }
    // The request numbers are offsets from WM_USER: START_REQ 5 gives WM_USER + 5.
    const quint32 startMsg = TXWindows::WM_USER + quint32(e.START_REQ);
    const quint32 endMsg = TXWindows::WM_USER + quint32(e.END_REQ);
    // A bare program name is looked for in the program's own folder first.
    QString program = e.EXEC_PATH;
    QString workDir = QFileInfo(e.EXEC_PATH).absolutePath();
    // A path without "/" counts as bare: the working folder becomes gExeDir, and the program is
    // taken from there only when that file exists and is executable; otherwise the bare name goes
    // to StartProgram unchanged.
    if (!e.EXEC_PATH.contains(QLatin1Char('/'))) {
        workDir = FSettings.Env().gExeDir;
        const QFileInfo own(workDir + e.EXEC_PATH);
        if (!e.EXEC_PATH.isEmpty() && own.isFile() && own.isExecutable()) program = own.absoluteFilePath();
    }
    Log::Detail(QStringLiteral(" IfName=") + e.IF_NAME + QStringLiteral(" IfType=") + e.IF_TYPE +
                QStringLiteral(" ExecPath=") + e.EXEC_PATH + QStringLiteral(" TextPath=") + e.TEXT_PATH +
                QStringLiteral(" Command=") + e.COMMAND + QStringLiteral(" IfCapt=") + e.CAPTION +
                QStringLiteral(" StartReq=") + QString::number(startMsg) + QStringLiteral(" EndReq=") +
                QString::number(endMsg) + QStringLiteral(" EveryClose=") + e.EVERY_CLOSE + QStringLiteral(" TextPort=") +
                e.TEXT_PORT);
    // Access is recognised by the path text alone, in any letter case.
    const bool access = e.EXEC_PATH.toUpper().contains(QLatin1String("MSACCESS.EXE"));
    const bool everyClose = e.EVERY_CLOSE == QLatin1String("1");
    // Every start sets launched, so a failed start leads to the warning at the end; sends and
    // posts leave it as it was.
    const auto start = [&](const QStringList& args) { launched = Shell::StartProgram(program, args, workDir); };
    const auto findWindow = [&] {
        int count = 0;
        const TXWindows::TWindow wk = FWindows.FindWindow(e.CAPTION, &count);
        Log::Detail(QStringLiteral("strWinCap=") + e.CAPTION + QStringLiteral(" wk=") + QString::number(wk));
        if (count > 1) Log::Detail(QStringLiteral("同じタイトルのウィンドウが%1個あります。最前面のウィンドウに送ります。").arg(count));
        if (wk && access && !everyClose)
            Log::Detail(QStringLiteral("access wk=%1 (Access のフォームウィンドウはこのシステムにはありません。見つかったウィンドウに送ります。)").arg(wk));
        return wk;
    };

    if (e.IF_TYPE == QLatin1String("EXE")) {
        const TXWindows::TWindow wk = findWindow();
        // With EVERY_CLOSE set, any open window is closed and a fresh copy is started each time;
        // without it, an open window gets the number and only a missing window leads to a start.
        if (everyClose) {
            if (wk) FWindows.CloseWindow(wk);
            start(Arguments(e.COMMAND, number));
        } else if (wk) {
            // Every outcome continues: no answer and failure are logged, and the launch still
            // counts as done.
            switch (FWindows.SendCopyData(wk, 1, number.toUtf8(), kCopyDataTimeoutMs)) {
            case TXWindows::TSendResult::Handled: break;
            case TXWindows::TSendResult::NoAnswer:
                Log::Always(QStringLiteral("TfrmMain.ExecCustProg %1 が %2 ms 以内に応答しませんでした。続行します。")
                                .arg(e.CAPTION)
                                .arg(kCopyDataTimeoutMs));
                break;
            case TXWindows::TSendResult::Failed:
                Log::Always(QStringLiteral("TfrmMain.ExecCustProg %1 に送れませんでした。").arg(e.CAPTION));
                break;
            }
        } else {
            start(Arguments(e.COMMAND, number));
        }
    } else if (e.IF_TYPE == QLatin1String("TXT")) {
        if (e.TEXT_PATH.isEmpty()) {
            Msg::Warn(QStringLiteral("テキスト出力先を設定してください。"), parent);
            return;
        }
        const QString file = TextFileName(e.TEXT_PATH, e.TEXT_PORT == QLatin1String("1"),
                                          e.TEXT_DT == QLatin1String("1"), portNo, Clock::Now());
        // QSaveFile replaces the target only on commit, so the program never reads a half-written
        // file, and a failed step leaves the old file in place.
        QSaveFile out(file);
        const QByteArray line = number.toUtf8() + "\r\n";
        if (!out.open(QIODevice::WriteOnly) || out.write(line) != line.size() || !out.commit()) {
            Log::Always(QStringLiteral("TfrmMain.ExecCustProg テキスト出力に失敗しました: ") + file);
            Msg::Error(QStringLiteral("テキストファイルを書き込めませんでした。\r\n") + file, parent);
            return;
        }
        Log::Detail(QStringLiteral("TextFile=") + file);
        const TXWindows::TWindow wk = findWindow();
        if (everyClose) {
            if (wk) FWindows.CloseWindow(wk);
            // The number reaches the program only through the file; the command gets no number.
            start(Arguments(e.COMMAND, QString()));
        } else if (wk) {
            // An open window is only nudged with the start message and is left to read the file.
            FWindows.PostMessage(wk, startMsg, 0, 0);
        } else {
            start(Arguments(e.COMMAND, QString()));
        }
    } else if (e.IF_TYPE == QLatin1String("URL")) {
        const QString url = Url(e.COMMAND, number);
        Log::Detail(QStringLiteral("Url=") + url);
        // With EXEC_PATH set, the address is the program's only argument; without it, the shell
        // seam opens the address.
        if (!e.EXEC_PATH.isEmpty()) start({url});
        else launched = Shell::OpenUrl(QUrl(url));
    }

    // An IF_TYPE other than EXE, TXT or URL does nothing, yet launched stays true and its caption
    // is remembered.
    if (launched) Remember(e.CAPTION, endMsg, access);
    else Msg::Warn(QStringLiteral("プログラムの起動に失敗しました。"), parent);
}

void TLinkProg::SendEndReq()
{
    Log::Detail(QStringLiteral("TfrmMain.SendEndReq"));
    for (const TNotifiedWindow& w : FNotified) {
        // Entries with an empty caption are skipped, and a window that cannot be found now gets
        // nothing.
        if (w.Caption.isEmpty()) continue;
        const TXWindows::TWindow wk = FWindows.FindWindow(w.Caption);
        Log::Detail(QStringLiteral("SendEndReq Caption=%1 wk=%2 EndReq=%3").arg(w.Caption).arg(wk).arg(w.EndMessage));
        if (wk) FWindows.PostMessage(wk, w.EndMessage, 0, 0);
    }
}

void TLinkProg::SetLinkMenu(QMenu& menu, const std::function<void(int)>& launch,
                            const std::function<void()>& ownCustomer)
{
    Log::Detail(QStringLiteral("TfrmMain.SetLinkMenu"));
    menu.clear();
    for (const TLinkEntry& e : LinkSql::AllEntries(FDm)) {
        // "&" in a name is text, not a mnemonic.
        QAction* a = menu.addAction(QString(e.IfName).replace(QLatin1Char('&'), QStringLiteral("&&")));
        a->setObjectName(QStringLiteral("mnuIf%1").arg(e.IfNo));
        // The entry number is stored as data so ApplyDefault can find this item again.
        a->setData(e.IfNo);
        const int ifNo = e.IfNo;
        // The lambda copies launch and ifNo, since the references passed in may not outlive the
        // menu; using the action as context ends the connection along with it.
        QObject::connect(a, &QAction::triggered, a, [launch, ifNo] {
            Log::Detail(QStringLiteral("TfrmMain.LinkProg"));
            launch(ifNo);
        });
    }
    // This item carries no data, so ApplyDefault never picks it.
    QAction* own = menu.addAction(QStringLiteral("くるてんの顧客情報"));
    own->setObjectName(QStringLiteral("mnuOwnCust"));
    QObject::connect(own, &QAction::triggered, own, [ownCustomer] { ownCustomer(); });
    ApplyDefault(menu);
}

void TLinkProg::SetLinkMenuDefault(QMenu& menu)
{
    Log::Detail(QStringLiteral("TfrmMain.SetLinkMenuDefault"));
    ApplyDefault(menu);
}

void TLinkProg::ApplyDefault(QMenu& menu)
{
    QAction* chosen = nullptr;
    // If several items carry the configured number, the last one wins; with the link off or no
    // match, null clears the default.
    if (FSettings.LinkEnabled)
        for (QAction* a : menu.actions())
            if (a->data().isValid() && a->data().toInt() == FSettings.LinkIfNo) chosen = a;
    // A menu shows its default item in bold.
    menu.setDefaultAction(chosen);
}
