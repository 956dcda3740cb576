/*
 * Answers --help (or -h) and --version from argv alone, printing to stdout and returning the exit
 * code, and returns -1 for anything else so that the normal start goes on. The help text comes in
 * Japanese or English by the messages locale, read from the environment in the usual precedence. A
 * locale counts as Japanese when it is "ja" alone or "ja" followed by "_", "." or "@".
 */
#include "command_line_u.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#ifndef KURUTEN_VERSION_TEXT
// A build that does not define the version text prints this placeholder instead.
#define KURUTEN_VERSION_TEXT "0.0.0.0"
#endif

namespace {
const char kJapanese[] =
    "使い方: kuruten3 [ユーザID パスワード]\n"
    "        kuruten3 /s 電話番号|命令\n"
    "        kuruten3 --import-postal KEN_ALL.CSV\n"
    "        kuruten3 --help | --version\n"
    "\n"
    "事務所向けの電話（SIPソフトフォン）と顧客管理のプログラムです。\n"
    "\n"
    "  （引数なし）                 くるてん３を起動します。起動中ならその画面を前に出します。\n"
    "  ユーザID パスワード          その担当者でサインインして起動します（パスワードはプロセス一覧から見えます）。\n"
    "  /s 0312345678                起動中のくるてん３に着信番号を渡します。\n"
    "  /s \"kuruten:Dial?TelNo=番号\" 起動中のくるてん３からその番号へ発信します。\n"
    "  /s kuruten:IncAcceptCall     着信に応答します。\n"
    "  /s kuruten:HangUp            通話を切ります。\n"
    "  --import-postal ファイル       日本郵便の郵便番号データ（KEN_ALL.CSV）を取り込みます。\n"
    "  --help                       この説明を表示します。\n"
    "  --version                    版を表示します。\n"
    "\n"
    "環境変数:\n"
    "  KURUTEN_COMMON_APPDATA       データルート（なければ ~/.local/share）。\n"
    "                               設定は データルート/hoshiba/kuruten3/kuruten3.ini、\n"
    "                               組み込みのデータベースは データルート/hoshiba/common/KURUDB.FDB。\n"
    "  XDG_RUNTIME_DIR              起動中のくるてん３を見分けるロックとソケットの場所。\n"
    "  KURUTEN_NO_SUPERVISOR=1      異常終了したときに起動し直す見張り役なしで動かします。\n"
    "\n"
    "詳しくは man kuruten3 を見てください。\n";

const char kEnglish[] =
    "Usage: kuruten3 [USER-ID PASSWORD]\n"
    "       kuruten3 /s NUMBER|COMMAND\n"
    "       kuruten3 --import-postal KEN_ALL.CSV\n"
    "       kuruten3 --help | --version\n"
    "\n"
    "A SIP softphone and customer register for small Japanese offices.\n"
    "\n"
    "  (no arguments)               start the program; when it runs already, bring it to the front\n"
    "  USER-ID PASSWORD             start signed in as that user (the password shows in the process list)\n"
    "  /s 0312345678                hand a caller's number to the running program\n"
    "  /s \"kuruten:Dial?TelNo=NUMBER\" make the running program dial NUMBER\n"
    "  /s kuruten:IncAcceptCall     answer the ringing call\n"
    "  /s kuruten:HangUp            end the call\n"
    "  --import-postal FILE         import Japan Post's postal code data (KEN_ALL.CSV)\n"
    "  --help                       show this text\n"
    "  --version                    show the version\n"
    "\n"
    "Environment:\n"
    "  KURUTEN_COMMON_APPDATA       data root (default ~/.local/share); settings in\n"
    "                               DATAROOT/hoshiba/kuruten3/kuruten3.ini, the embedded\n"
    "                               database in DATAROOT/hoshiba/common/KURUDB.FDB\n"
    "  XDG_RUNTIME_DIR              where the running copy's lock and socket are\n"
    "  KURUTEN_NO_SUPERVISOR=1      run without the supervisor that restarts a crashed program\n"
    "\n"
    "See man kuruten3 for more.\n";

// The locale category messages come in: LC_ALL, then LC_MESSAGES, then LANG.
const char* MessagesLocale()
{
    // The first variable that is set and not empty wins: LC_ALL="" with LANG=ja_JP.UTF-8 gives
    // "ja_JP.UTF-8".
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv(name); v && *v) return v;
    // With none set the empty string never matches "ja", so the English text is used.
    return "";
}
} // namespace

bool LocaleIsJapanese()
{
    const char* loc = MessagesLocale();
    // "ja", "ja_JP.UTF-8" and "ja.UTF-8" count as Japanese, while a longer code that starts with
    // "ja", such as "jam", does not; loc[2] is read only after two non-null characters matched.
    return std::strncmp(loc, "ja", 2) == 0 && (loc[2] == 0 || loc[2] == '_' || loc[2] == '.' || loc[2] == '@');
}

const char* UsageText(bool japanese)
{
    return japanese ? kJapanese : kEnglish;
}

int CommandLineInfo(int argc, char** argv)
{
    // No arguments: a normal start.
    if (argc < 2) return -1;
    // Only argv[1] is looked at, so "kuruten3 /s --help" is a /s command, not help.
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(UsageText(LocaleIsJapanese()), stdout);
        // Exit code 1 when the text could not be written out, 0 otherwise.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("kuruten3 %s\n", KURUTEN_VERSION_TEXT);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // User ID and password, /s and --import-postal all come here and are left to the caller.
    return -1;
}
