#!/usr/bin/env bash
# Sets a Debian 12 machine up as the office's Firebird server, so that every
# copy of kuruten3 on the LAN uses one database. Run as root; safe to run again.
#
#   scripts/lan-server-setup.sh [--dry-run] [--folder DIR] [--bind ADDRESS] [--host NAME]
#
#   --dry-run        print what would be done, change nothing
#   --folder DIR     shared database folder (default /srv/kuruten)
#   --bind ADDRESS   listen only on this LAN address (default: all addresses)
#   --host NAME      server name the other PCs use in DB_PATH (default: this host's name)
#
# What a LAN needs from the server is two settings: the SYSDBA password the
# program logs in with, and firebird.conf's RemoteBindAddress opened beyond
# localhost (Debian binds the server to localhost only).
set -euo pipefail

SYSDBA_PASSWORD=fbkey2468
PACKAGE=firebird3.0-server
SERVICE=firebird3.0
CONF=${KURUTEN_FB_CONF:-/etc/firebird/3.0/firebird.conf}
PASSWORD_FILE=/etc/firebird/3.0/SYSDBA.password
SEC_DB=/var/lib/firebird/3.0/system/security3.fdb
PORT=3050
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

DRY_RUN=0
FOLDER=/srv/kuruten
BIND=
HOST=$(hostname)

usage() { sed -n '5,10p' "$0" | sed 's/^# \{0,1\}//'; }
die() { echo "lan-server-setup: $*" >&2; exit 1; }
say() { echo "lan-server-setup: $*"; }

while [ $# -gt 0 ]; do
  case "$1" in
    --dry-run) DRY_RUN=1 ;;
    --folder) [ $# -ge 2 ] || die "--folder needs a value"; FOLDER=$2; shift ;;
    --bind) [ $# -ge 2 ] || die "--bind needs a value"; BIND=$2; shift ;;
    --host) [ $# -ge 2 ] || die "--host needs a value"; HOST=$2; shift ;;
    -h|--help) usage; exit 0 ;;
    *) usage >&2; die "unknown argument: $1" ;;
  esac
  shift
done

case "$FOLDER" in /*) ;; *) die "--folder must be an absolute path" ;; esac
[[ "$BIND" =~ ^[A-Za-z0-9.:_-]*$ ]] || die "--bind: not an address: $BIND"

# Every change to the machine goes through run, so --dry-run shows them all.
run() {
  if [ "$DRY_RUN" = 1 ]; then
    printf '[dry-run]'; printf ' %q' "$@"; printf '\n'
  else
    "$@"
  fi
}

if [ "$DRY_RUN" = 0 ] && [ "$(id -u)" -ne 0 ]; then
  die "must be run as root (or try --dry-run)"
fi

has_systemd() { [ -d /run/systemd/system ] && command -v systemctl >/dev/null; }
port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; }
sysdba_login_works() {
  command -v fbsvcmgr >/dev/null &&
    fbsvcmgr "127.0.0.1:service_mgr" -user SYSDBA -password "$SYSDBA_PASSWORD" \
      -info_server_version >/dev/null 2>&1
}

INIT_SCRIPT=/etc/init.d/$SERVICE

# Without systemd the project's firebird-server.sh runs the server; one started
# another way (Debian's init script) is stopped through that script instead.
stop_server() {
  if has_systemd; then
    run systemctl stop "$SERVICE"
    return
  fi
  [ -x "$HERE/firebird-server.sh" ] && run "$HERE/firebird-server.sh" stop
  if [ "$DRY_RUN" = 0 ] && port_open && [ -x "$INIT_SCRIPT" ]; then
    run "$INIT_SCRIPT" stop
    for _ in 1 2 3 4 5 6 7 8 9 10; do port_open || break; sleep 1; done
  fi
  if [ "$DRY_RUN" = 0 ] && port_open; then
    die "a Firebird server is still running on port $PORT; stop it and run this script again"
  fi
}

start_server() {
  if has_systemd; then
    run systemctl enable "$SERVICE"
    run systemctl start "$SERVICE"
  elif [ -x "$HERE/firebird-server.sh" ]; then
    run "$HERE/firebird-server.sh" start
  elif [ -x "$INIT_SCRIPT" ]; then
    run "$INIT_SCRIPT" start
  else
    die "no systemd here: start the server as root with  scripts/firebird-server.sh start"
  fi
}

restart_server() {
  if has_systemd; then
    run systemctl enable "$SERVICE"
    run systemctl restart "$SERVICE"
  else
    stop_server
    start_server
  fi
}

# 1. The package. Debian asks for the SYSDBA password only on the first install.
if dpkg-query -W -f='${Status}' "$PACKAGE" 2>/dev/null | grep -q 'ok installed'; then
  say "$PACKAGE is installed"
else
  say "installing $PACKAGE"
  if [ "$DRY_RUN" = 1 ]; then
    echo "[dry-run] echo '$PACKAGE shared/firebird/sysdba_password/first_install password ********' | debconf-set-selections"
  else
    echo "$PACKAGE shared/firebird/sysdba_password/first_install password $SYSDBA_PASSWORD" |
      debconf-set-selections
  fi
  run apt-get update
  run env DEBIAN_FRONTEND=noninteractive apt-get install -y "$PACKAGE" firebird3.0-utils
fi

# 2. firebird.conf: open the listener to the LAN. Only the RemoteBindAddress
#    lines change; a backup of the file as it was is kept beside it.
conf_changed=0
if [ -f "$CONF" ]; then
  new_conf=$(mktemp)
  trap 'rm -f "$new_conf"' EXIT
  if [ -n "$BIND" ]; then
    # One active line with the address: replace the first active (or our
    # commented) one, drop any further active ones.
    awk -v bind="$BIND" '
      /^[ \t]*RemoteBindAddress[ \t]*=/ { if (!done) { print "RemoteBindAddress = " bind; done = 1 } ; next }
      { print }
      END { if (!done) print "RemoteBindAddress = " bind }
    ' "$CONF" >"$new_conf"
  else
    # Commented out, the server listens on every address.
    sed -E 's/^([ \t]*RemoteBindAddress[ \t]*=.*)$/#\1/' "$CONF" >"$new_conf"
  fi
  if cmp -s "$CONF" "$new_conf"; then
    say "$CONF already has the LAN setting"
  else
    backup="$CONF.kuruten-$(date +%Y%m%d-%H%M%S)"
    say "changing RemoteBindAddress in $CONF (backup: $backup)"
    if [ "$DRY_RUN" = 1 ]; then
      diff -u "$CONF" "$new_conf" | sed 's/^/[dry-run]   /' || true
    fi
    run cp -p "$CONF" "$backup"
    run cp "$new_conf" "$CONF"
    conf_changed=1
  fi
elif [ "$DRY_RUN" = 1 ]; then
  say "$CONF does not exist yet; after the install, RemoteBindAddress would be ${BIND:-commented out}"
  conf_changed=1
else
  die "$CONF not found after installing $PACKAGE"
fi

# 3. The shared folder: the server runs as user firebird and opens the files itself.
if [ -d "$FOLDER" ] && [ "$(stat -c %U:%G "$FOLDER")" = firebird:firebird ]; then
  say "$FOLDER exists and belongs to firebird"
else
  run install -d -o firebird -g firebird -m 0770 "$FOLDER"
fi
if [ -f "$FOLDER/KURUDB.FDB" ] && [ "$(stat -c %U "$FOLDER/KURUDB.FDB")" != firebird ]; then
  run chown firebird:firebird "$FOLDER/KURUDB.FDB"
fi

# 4. The service, restarted when firebird.conf changed.
if [ "$conf_changed" = 1 ] && { [ "$DRY_RUN" = 1 ] || port_open; }; then
  restart_server
else
  start_server
fi

# 5. The program's login. A server installed earlier may know another SYSDBA
#    password; it is changed the way Debian's package does it (embedded, server down).
if [ "$DRY_RUN" = 0 ]; then
  for _ in 1 2 3 4 5 6 7 8 9 10; do port_open && break; sleep 1; done
fi
if sysdba_login_works; then
  say "SYSDBA logs in with the program's password"
elif [ "$DRY_RUN" = 1 ] && ! port_open; then
  say "the server is not answering now; once started, its SYSDBA login is checked and, if it fails, set like this:"
  echo "[dry-run] stop the server; echo \"create or alter user SYSDBA password '********';\" | runuser -u firebird -- isql-fb -q -user SYSDBA $SEC_DB"
  echo "[dry-run] set ISC_PASSWORD in $PASSWORD_FILE; start the server"
elif [ "$DRY_RUN" = 0 ] && ! port_open; then
  die "the server does not answer on port $PORT; see the messages above"
else
  say "setting the SYSDBA password the program logs in with"
  stop_server
  if [ "$DRY_RUN" = 1 ]; then
    echo "[dry-run] echo \"create or alter user SYSDBA password '********';\" | runuser -u firebird -- isql-fb -q -user SYSDBA $SEC_DB"
    echo "[dry-run] set ISC_PASSWORD in $PASSWORD_FILE"
  else
    printf "create or alter user SYSDBA password '%s';\ncommit;\n" "$SYSDBA_PASSWORD" |
      runuser -u firebird -- isql-fb -q -user SYSDBA "$SEC_DB" >/dev/null
    # Debian's maintenance scripts read the password from this file.
    if [ -f "$PASSWORD_FILE" ]; then
      cp -p "$PASSWORD_FILE" "$PASSWORD_FILE.kuruten-$(date +%Y%m%d-%H%M%S)"
      if grep -q '^ *ISC_PASSWORD=' "$PASSWORD_FILE"; then
        sed -i "s/^ *ISC_PASSWORD=.*/ISC_PASSWORD=\"$SYSDBA_PASSWORD\"/" "$PASSWORD_FILE"
      else
        echo "ISC_PASSWORD=\"$SYSDBA_PASSWORD\"" >>"$PASSWORD_FILE"
      fi
    fi
  fi
  start_server
  if [ "$DRY_RUN" = 0 ]; then
    for _ in 1 2 3 4 5 6 7 8 9 10; do sysdba_login_works && break; sleep 1; done
    sysdba_login_works || die "SYSDBA still cannot log in; see docs/lan-server.md"
  fi
fi

db_path="$HOST:$FOLDER/KURUDB.FDB"
ready="The server is ready."
[ "$DRY_RUN" = 1 ] && ready="Dry run: nothing was changed."
cat <<EOF

$ready Next:
  - Copy the office's KURUDB.FDB to $FOLDER/ and run: chown firebird:firebird $FOLDER/KURUDB.FDB
  - Open TCP port $PORT to the LAN only (never to the Internet).
  - In kuruten3.ini of every PC, section [KURUTEN_DB]:

      DB_PATH=$db_path

    and on the client PCs also:

      CLIENT=1

EOF
