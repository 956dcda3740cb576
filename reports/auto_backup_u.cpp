/*
 * Copies the open database file into the backup folder set in the settings under a fixed file
 * name, after moving any earlier copy aside with a time-stamped name. Problems go to a message box
 * when showMessages is set and only to the log otherwise. AutoBackup returns true only when the
 * copy itself succeeded, and a call made while another is still running returns false at once.
 */
#include "auto_backup_u.h"

#include "clock_u.h"
#include "dm_cmn_u.h"
#include "errors_u.h"
#include "fb_backup_u.h"
#include "log_u.h"
#include "msg_u.h"
#include "settings_u.h"

#include <QFile>
#include <QFileInfo>

namespace {
const QString kFileName = QStringLiteral("KURUDB.FDB");

void Problem(const QString& text, bool showMessages, TMsgKind kind, QWidget* parent)
{
    if (showMessages) Msg::Show(kind, text, mbOK, parent);
    else Log::Always(text);
}
} // namespace

bool AutoBackup(TSettings& settings, TdmCmn& dm, bool showMessages, QWidget* parent)
{
    static bool running = false;
    if (running) return false; // a second click while the copy runs
    running = true;
    // The destructor clears the flag on every way out, including the early returns and a thrown
    // exception, so a failed backup never blocks later ones.
    struct TReset
    {
        ~TReset() { running = false; }
    } reset;

    Log::Always(QStringLiteral("TfrmMain.AutoBackup begin"));
    try {
        QString folder = settings.AutoBackupPath;
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
            Problem(QStringLiteral("バックアップ先が無効です。環境設定画面で有効なバックアップ先を確認設定してください。"),
                    showMessages, TMsgKind::Warning, parent);
            return false;
        }
        // Adds a separator so folder + kFileName forms a path, e.g. "D:/bk" becomes
        // "D:/bk/KURUDB.FDB"; both slash kinds count as already present.
        if (!folder.endsWith(u'/') && !folder.endsWith(u'\\')) folder += u'/';
        // A server path (host:path) is copied from that path on this machine.
        const QString database = dm.DatabaseName();
        Log::Always(QStringLiteral("FromFile=") + FbBackup::TDbName::Parse(database).Path);
        const QString target = folder + kFileName;
        Log::Always(QStringLiteral("ToFile=") + target);
        // An earlier copy is renamed to the same name plus "_RENAME" and the current time as
        // yyyyMMdd_HHmmss.
        if (QFileInfo::exists(target)) {
            const QString old = target + QStringLiteral("_RENAME") +
                                Clock::Now().toString(QStringLiteral("yyyyMMdd_HHmmss"));
            Log::Always(QStringLiteral("ToBackFile=") + old);
            QFile::rename(target, old);
        }
        try {
            // From the button the window stays alive and calls go on meanwhile.
            FbBackup::CopyDatabase(dm.IBDatabase1, target, showMessages);
        } catch (const std::exception& e) {
            Log::Always(QStringLiteral("TfrmMain.AutoBackup E.Message=") + ExceptionText(e));
            Problem(QStringLiteral("データファイル 「KURUDB.FDB」 を指定された場所にコピーできませんでした。"), showMessages,
                    TMsgKind::Error, parent);
            Log::Always(QStringLiteral("TfrmMain.AutoBackup end"));
            return false;
        }
        Log::Always(QStringLiteral("TfrmMain.AutoBackup end"));
        return true;
    } catch (const std::exception& e) {
        Log::Always(QStringLiteral("TfrmMain.AutoBackup E.Message=") + ExceptionText(e));
        Log::Always(QStringLiteral("TfrmMain.AutoBackup end"));
        return false;
    }
}
