#!/usr/bin/env bash
# pg-test-fixture.sh setup POINTER | cleanup POINTER
# The test suite's own PostgreSQL server (scripts/pg-test-server.sh) in a
# fresh folder under /tmp, which the server's user can reach; POINTER is a
# file that tells the tests where (they read FOLDER/env). Without the server
# programs the tests skip, except under CI, where they must run.
set -euo pipefail
cmd=${1:?setup or cleanup}; pointer=${2:?pointer file}
here=$(cd "$(dirname "$0")" && pwd)

case $cmd in
  setup)
    rm -f "$pointer"
    if ! compgen -G "/usr/lib/postgresql/*/bin/initdb" >/dev/null && ! command -v initdb >/dev/null 2>&1; then
      if [ "${CI:-}" = true ]; then
        echo "no PostgreSQL server programs; scripts/install-deps.sh installs them" >&2
        exit 1
      fi
      echo "no PostgreSQL server programs: the server tests skip"
      exit 0
    fi
    top=$(mktemp -d /tmp/qvt-pg-test.XXXXXX)
    chmod 755 "$top"
    "$here/pg-test-server.sh" start "$top/server"
    echo "$top/server" > "$pointer"
    ;;
  cleanup)
    [ -f "$pointer" ] || exit 0
    dir=$(cat "$pointer")
    "$here/pg-test-server.sh" stop "$dir" || true
    case $dir in /tmp/qvt-pg-test.*/server) rm -rf "$(dirname "$dir")" ;; esac
    rm -f "$pointer"
    ;;
  *) echo "setup or cleanup" >&2; exit 64 ;;
esac
