#!/usr/bin/env bash
# Tests the Debian package as installed: builds it (scripts/package.sh; DEB=file
# takes a package already built), installs it with apt-get, starts the
# installed program headless on a private data root, hands a call over,
# checks the call's row in LOG, removes the package and checks that the data
# root is still there. Run as root (or a sudo user) on a Debian 12 machine.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
cd "$(dirname "$0")/.."
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ -z "${DEB:-}" ]; then
  bash scripts/package.sh
  DEB=$(ls -t build-deb/kuruten3_*.deb | head -n1)
fi
DEB=$(readlink -f "$DEB")
# isql-fb reads the call log back; it is the test's tool, not the package's.
dpkg-query -W -f='${Status}' firebird3.0-utils 2>/dev/null | grep -q "install ok installed" ||
  $SUDO apt-get install -y --no-install-recommends firebird3.0-utils
$SUDO apt-get install -y "$DEB"
[ -x /usr/bin/kuruten3 ] || { echo "FAIL: /usr/bin/kuruten3 missing" >&2; exit 1; }
/usr/bin/kuruten3 --version

# A private user session: nothing of the machine's user is read or written.
ROOT=$(mktemp -d /tmp/kuruten3-package-test.XXXXXX)
PID=""
cleanup() {
  if [ -n "$PID" ] && kill -0 "$PID" 2>/dev/null; then kill "$PID"; wait "$PID" 2>/dev/null || true; fi
  rm -rf "$ROOT"
}
trap cleanup EXIT
DATA="$ROOT/data"
mkdir -p "$DATA/hoshiba/kuruten3" "$ROOT/rt" "$ROOT/cfg" "$ROOT/cache" "$ROOT/home" "$ROOT/fblock"
chmod 700 "$ROOT/rt"
printf '[UDP]\nBROADCAST_ADDRESS=127.0.0.1\n' > "$DATA/hoshiba/kuruten3/kuruten3.ini"
export HOME="$ROOT/home" KURUTEN_COMMON_APPDATA="$DATA" XDG_RUNTIME_DIR="$ROOT/rt" XDG_CONFIG_HOME="$ROOT/cfg"
export XDG_CACHE_HOME="$ROOT/cache" FIREBIRD_LOCK="$ROOT/fblock" QT_QPA_PLATFORM=offscreen
# The first start's questions are answered "no" and written to a file instead of waiting for a click.
export KURUTEN_MSG_LOG="$ROOT/msg.txt" KURUTEN_MSG_ANSWER=no
unset DISPLAY WAYLAND_DISPLAY

log_has() { cat "$DATA"/hoshiba/kuruten3/log/*.txt 2>/dev/null | grep -qF -- "$1"; }
wait_for_log() {
  for _ in $(seq 1 "$2"); do
    log_has "$1" && return 0
    if ! kill -0 "$PID" 2>/dev/null; then echo "FAIL: the program ended" >&2; return 1; fi
    sleep 1
  done
  echo "FAIL: no \"$1\" in the log within $2 s" >&2
  cat "$ROOT/msg.txt" 2>/dev/null >&2 || true
  return 1
}

/usr/bin/kuruten3 &
PID=$!
wait_for_log "Soft Phone Ver. " 120
/usr/bin/kuruten3 /s 0312345678
wait_for_log "LogNo1=" 60
kill -TERM "$PID"
rc=0
wait "$PID" || rc=$?
PID=""
[ "$rc" -eq 0 ] || { echo "FAIL: the program ended with $rc after SIGTERM" >&2; exit 1; }

DB="$DATA/hoshiba/common/KURUDB.FDB"
rows=$(printf "set heading off;\nselect count(*) from LOG where TEL_NO = '0312345678';\n" |
       isql-fb -q -user SYSDBA "$DB" | tr -d '[:space:]')
[ "$rows" = "1" ] || { echo "FAIL: LOG rows of 0312345678: '$rows'" >&2; exit 1; }
echo "LOG row of the handed-over call: ok"

$SUDO apt-get remove -y kuruten3
[ ! -e /usr/bin/kuruten3 ] || { echo "FAIL: /usr/bin/kuruten3 still there" >&2; exit 1; }
[ -f "$DB" ] && [ -f "$DATA/hoshiba/kuruten3/kuruten3.ini" ] ||
  { echo "FAIL: the data root lost its files on removal" >&2; exit 1; }
echo "PASS: installed, handed a call over, logged it, removed; the data root stays"
