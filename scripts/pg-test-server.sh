#!/usr/bin/env bash
# pg-test-server.sh start DIR | stop DIR | pause DIR | resume DIR
# A throw-away PostgreSQL server for the tests: its own cluster in DIR, on
# 127.0.0.1 and a free port, password authentication only, the password in a
# libpq password file. Nothing of the machine's own servers is used.
# `start` writes DIR/env (QVT_TEST_PG_URL, PGPASSFILE, QVT_TEST_PG_PORT) and
# prints the URL. `pause` stops the server and keeps its data; `resume`
# starts it again on the same port (the outage tests).
set -euo pipefail
cmd=${1:?start or stop}; dir=${2:?folder}

bindir=""
for candidate in /usr/lib/postgresql/*/bin; do
  [ -x "$candidate/initdb" ] && bindir=$candidate
done
if [ -z "$bindir" ]; then
  command -v initdb >/dev/null 2>&1 && bindir=$(dirname "$(command -v initdb)")
fi
[ -n "$bindir" ] || { echo "no PostgreSQL server programs (Debian: postgresql)" >&2; exit 1; }

# The server refuses to run as root; run it as the packaged service user.
as_server_user() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

# A fleet of stations keeps a connection each.
start_server() {
  as_server_user "$bindir/pg_ctl" -D "$1/data" -l "$1/server.log" -w -t 30 \
    -o "-c listen_addresses=127.0.0.1 -p $2 -k $1 -c fsync=on -c max_connections=300" start >/dev/null
}

case $cmd in
  start)
    rm -rf "$dir"; mkdir -p "$dir"
    [ "$(id -u)" -eq 0 ] && chown postgres "$dir"
    password=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20)
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])' 2>/dev/null \
      || echo $((20000 + RANDOM % 20000)))
    pwfile="$dir/initdb-password"
    printf '%s\n' "$password" > "$pwfile"
    [ "$(id -u)" -eq 0 ] && chown postgres "$pwfile"
    chmod 600 "$pwfile"
    as_server_user "$bindir/initdb" -D "$dir/data" -U qvt --pwfile="$pwfile" \
      --auth=scram-sha-256 -E UTF8 --locale=C >"$dir/initdb.log" 2>&1
    rm -f "$pwfile"
    echo "$port" > "$dir/port"
    [ "$(id -u)" -eq 0 ] && chown postgres "$dir/port"
    start_server "$dir" "$port"
    # libpq refuses a password file that others can read.
    passfile="$dir/pgpass"
    printf '127.0.0.1:%s:*:qvt:%s\n' "$port" "$password" > "$passfile"
    chmod 600 "$passfile"
    PGPASSFILE="$passfile" "$bindir/createdb" -h 127.0.0.1 -p "$port" -U qvt qvt_test
    url="postgresql://qvt@127.0.0.1:$port/qvt_test"
    {
      echo "QVT_TEST_PG_URL=$url"
      echo "PGPASSFILE=$passfile"
      echo "QVT_TEST_PG_PORT=$port"
      echo "QVT_TEST_PG_DATA=$dir/data"
      echo "QVT_TEST_PG_BIN=$bindir"
    } > "$dir/env"
    echo "$url"
    ;;
  pause)
    as_server_user "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
    ;;
  resume)
    start_server "$dir" "$(cat "$dir/port")"
    ;;
  stop)
    if [ -d "$dir/data" ]; then
      as_server_user "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
    fi
    ;;
  *) echo "start, stop, pause or resume" >&2; exit 64 ;;
esac
