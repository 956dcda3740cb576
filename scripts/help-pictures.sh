#!/usr/bin/env bash
# Makes the pictures of the user's guide (resources/help/images/*.png) from the
# real program and its windows, so a changed window changes its picture.
# Usage: scripts/help-pictures.sh [out-folder]
# Reuses screenshot.sh (main window scenes) and screenshot-{handling,reports,
# settings}.sh; the windows of the 保守 tab, the memo and the sign-in are
# shot here from the program itself on a private X display and data root.
set -euo pipefail
cd "$(dirname "$0")/.."
OUT="$(realpath -m "${1:-resources/help/images}")"
mkdir -p "$OUT"
for tool in import xdotool; do
  command -v $tool >/dev/null || apt-get install -y --no-install-recommends imagemagick xdotool >/dev/null
done
[ -x build/app/main/kuruten3 ] || bash scripts/build.sh
TMP="$(mktemp -d /tmp/kuruten-help-XXXXXX)"
trap 'rm -rf "$TMP"' EXIT

# Small pictures: an 8-bit palette PNG, pngquant when it is there.
shrink() { # in.png out-name
  local out="$OUT/$2.png"
  if command -v pngquant >/dev/null; then
    pngquant --force --strip --quality 60-90 --output "$out" 256 "$1" 2>/dev/null ||
      convert "$1" -strip -colors 256 "PNG8:$out"
  else
    convert "$1" -strip -colors 256 "PNG8:$out"
  fi
}
# A root capture cut down to the program's window: the jwm tray and the empty
# desktop (one flat colour) are trimmed off.
crop_window() { # in.png out-name
  local w h bg
  read -r w h < <(identify -format '%w %h\n' "$1")
  bg=$(convert "$1" -format "%[pixel:p{$((w - 1)),$((h - 60))}]" info:)
  convert "$1" -gravity South -chop 0x32 -bordercolor "$bg" -border 1 -fuzz 3% -trim +repage "$TMP/crop.png"
  shrink "$TMP/crop.png" "$2"
}

# --- scenes of the existing picture scripts --------------------------------
# (HELP_PICTURES_APP_ONLY=1 skips them while the scenes below are worked on.)
reused_scenes() {
  for scene in main customer telbook; do
    bash scripts/screenshot.sh "$TMP/$scene.png" "$scene" >/dev/null
  done
  crop_window "$TMP/main.png" main
  crop_window "$TMP/customer.png" customer
  crop_window "$TMP/telbook.png" telbook
  bash scripts/screenshot-handling.sh "$TMP/handling" >/dev/null
  shrink "$TMP/handling/handling-tab-saved.png" handling-tab
  shrink "$TMP/handling/handling-list.png" handling-list
  shrink "$TMP/handling/main-handling-day.png" handling-day
  shrink "$TMP/handling/frmActSearch.png" act-search
  bash scripts/screenshot-reports.sh "$TMP/reports" >/dev/null
  shrink "$TMP/reports/frmTotal.png" total
  shrink "$TMP/reports/frmPreview.png" preview
  shrink "$TMP/reports/frmExport.png" export
  bash scripts/screenshot-settings.sh "$TMP/settings" >/dev/null
  shrink "$TMP/settings/frmSet-basic.png" settings-basic
  shrink "$TMP/settings/frmSet-link.png" settings-link
  shrink "$TMP/settings/frmInterface-edit.png" interface
}
[ -n "${HELP_PICTURES_APP_ONLY:-}" ] || reused_scenes

# --- the program itself: sign-in, 保守 tab, its windows, the memo ----------
WORK="$TMP/app"
DATA="$WORK/data/hoshiba/kuruten3"
mkdir -p "$WORK/rt" "$DATA" "$WORK/fblock" && chmod 700 "$WORK/rt"
printf '[UDP]\nBROADCAST_ADDRESS=127.0.0.1\n[SPEAK]\nENABLED=0\n' >"$DATA/kuruten3.ini"
. scripts/private-x.sh 1280x900
export KURUTEN_COMMON_APPDATA="$WORK/data" XDG_RUNTIME_DIR="$WORK/rt" XDG_CONFIG_HOME="$WORK/cfg" \
       KURUTEN_MSG_LOG="$WORK/msg.txt" KURUTEN_MSG_ANSWER=no FIREBIRD_LOCK="$WORK/fblock" KURUTEN_NO_SUPERVISOR=1
APP=""
trap 'kill $APP 2>/dev/null; wait $APP 2>/dev/null; kill $PRIVATE_JWM $PRIVATE_XVFB 2>/dev/null || true; rm -rf "$TMP"' EXIT

window() { # caption -> id of its visible window (waits up to 20 s)
  local id=""
  for _ in $(seq 1 100); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) && [ -n "$id" ] && break
    sleep 0.2
  done
  [ -n "$id" ] || { echo "no window 「$1」" >&2; exit 1; }
  echo "$id"
}
shoot() { # caption out-name
  local id; id=$(window "$1")
  sleep 1
  import -window "$id" -frame "$TMP/shot.png" 2>/dev/null || import -window "$id" "$TMP/shot.png"
  shrink "$TMP/shot.png" "$2"
}
# Clicks at a point given in the main window's own coordinates (the layout of
# frm_main: the 基本/保守 tabs, their button rows, the first call row).
TAB_BASIC="28 56" TAB_MAINT="75 56" BTN_MEMO="570 89" BTN_SIP="571 89" BTN_DELETE="313 89"
BTN_MASTER="399 89" FIRST_ROW="396 214"
click_main() { # x y
  local id; id=$(window "くるてん３")
  xdotool windowactivate --sync "$id" mousemove --window "$id" "$1" "$2" click 1
  sleep 1
}
start_app() {
  ./build/app/main/kuruten3 >/dev/null 2>&1 &
  APP=$!
}
stop_app() { kill "$APP"; wait "$APP" 2>/dev/null || true; APP=""; }

# First start creates the database; then a day of calls with memos and a few
# users are written into it (CP932 text, as the program keeps it).
start_app
window "くるてん３" >/dev/null
sleep 2
stop_app
cat >"$TMP/seed.sql" <<'SQL'
insert into LOG (LOG_NO, DT_FROM, TEL_NO, TEL_TYPE, TEL_TERM, TEL_MEMO, TEL_TIME, PORT_NO)
  values (gen_id(SEQ_LOG_NO, 1), cast('NOW' as timestamp) - 0.005, '0312345678', '着信', '0:02:10', '見積の件で折り返し希望。午後３時以降なら在席とのこと。', 130, 1);
insert into LOG (LOG_NO, DT_FROM, TEL_NO, TEL_TYPE, TEL_TERM, TEL_MEMO, TEL_TIME, PORT_NO)
  values (gen_id(SEQ_LOG_NO, 1), cast('NOW' as timestamp) - 0.01, '0451112222', '発信', '0:05:00', '請求書の再発行', 300, 1);
insert into TELS (TEL_NO, CUST_TEL_NON, CALLER, READ_NAME, UPDT) values ('0312345678', '0312345678', '株式会社山田商店', 'やまだしょうてん', 'NOW');
insert into TELS (TEL_NO, CUST_TEL_NON, CALLER, READ_NAME, UPDT) values ('0451112222', '0451112222', '山田工務店', 'やまだこうむてん', 'NOW');
insert into USER_M (USERID, USERNM, PASSWD, AUTH, LISTID, FROMDT) values ('sato', '佐藤 花子', 'hanako', 1, '2', '2024-04-01');
insert into USER_M (USERID, USERNM, PASSWD, AUTH, LISTID, FROMDT) values ('suzuki', '鈴木 一郎', 'ichiro', 1, '3', '2024-04-01');
insert into CUSTOMER (CUST_NO, CUST_NAME, CUST_KANA, SEX, CUST_TEL, CUST_TEL_NON, ADDRESS, UPDT)
  values (gen_id(SEQ_CUST_NO, 1), '株式会社山田商店', 'カブシキガイシャヤマダショウテン', 0, '03-1234-5678', '0312345678', '東京都千代田区丸の内', 'NOW');
commit;
SQL
iconv -f UTF-8 -t CP932 "$TMP/seed.sql" >"$TMP/seed-cp932.sql"
isql-fb -q -ch NONE -user SYSDBA -password fbkey2468 "$WORK/data/hoshiba/common/KURUDB.FDB" \
  -i "$TMP/seed-cp932.sql" >/dev/null
# The sign-in window at the next start (the first start wrote its own [BASIC]).
sed -i '/^LOGIN_AUTH=/d' "$DATA/kuruten3.ini"
if grep -q '^\[BASIC\]' "$DATA/kuruten3.ini"; then
  sed -i 's/^\[BASIC\]\r\?$/&\nLOGIN_AUTH=1/' "$DATA/kuruten3.ini"
else
  printf '[BASIC]\nLOGIN_AUTH=1\n' >>"$DATA/kuruten3.ini"
fi

start_app
login=$(window "ログイン認証")
sleep 1
xdotool windowactivate --sync "$login" type "admin"
xdotool key Tab # the user's name shows once the ID is left
shoot "ログイン認証" login
xdotool windowactivate --sync "$login" key alt+l
window "くるてん３" >/dev/null
sleep 3
# The memo of the first call of the day: its row, then メモ(M).
click_main $FIRST_ROW
click_main $BTN_MEMO
shoot "発着信メモ" memo
xdotool windowactivate --sync "$(window '発着信メモ')" key Escape; sleep 1

click_main $TAB_MAINT
shoot "くるてん３" main-maint
click_main $BTN_SIP
# An example account, as an office would fill it in.
xdotool windowactivate --sync "$(window '通信設定')" type --delay 30 "201"
xdotool key Tab && xdotool type --delay 30 "secret" && xdotool key Tab && xdotool type --delay 30 "192.0.2.10:5060"
xdotool key Tab && xdotool type --delay 30 "office.example"
shoot "通信設定" set-sip
xdotool windowactivate --sync "$(window '通信設定')" key Escape; sleep 1
click_main $BTN_DELETE
shoot "発着信履歴データ削除" delete
xdotool windowactivate --sync "$(window '発着信履歴データ削除')" key Escape; sleep 1
click_main $BTN_MASTER
xdotool key Down Return
shoot "担当者登録" users
xdotool windowactivate --sync "$(window '担当者登録')" key alt+x; sleep 1

# The customer search: a caller's customer tab, then its 検索 (Alt+S).
click_main $TAB_BASIC
./build/app/main/kuruten3 /s 0312345678 >/dev/null 2>&1 || true
sleep 3
xdotool windowactivate --sync "$(window 'くるてん３')" key --clearmodifiers alt+i; sleep 2
xdotool key --clearmodifiers alt+s
xdotool windowactivate --sync "$(window '顧客情報検索')" type --delay 30 "03"
shoot "顧客情報検索" customer-search
ls "$OUT"
du -ch "$OUT"/*.png | tail -1
