#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the archive tests and benchmarks:
#   pg_cluster.sh start <state-dir>   initdb, start on 127.0.0.1 at a free port,
#                                     create the archive database, its table
#                                     ARCHIVE and the role "{}" that may only read it
#   pg_cluster.sh stop <state-dir>    stop the server by its pid, remove the cluster
# <state-dir>/env then holds PGHOST, PGPORT, PGDATABASE and PGUSER (the owner,
# who fills the table). initdb refuses root, so as root the server runs as
# "nobody"; the cluster lives in a temporary folder that user can reach.
set -euo pipefail

usage() {
  echo "usage: $0 start|stop <state-dir>" >&2
  exit 2
}
[ $# -eq 2 ] || usage
action=$1
state=$2

bindir=${CHANSPECT_PG_BINDIR:-}
if [ -z "$bindir" ]; then
  bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
fi
if [ ! -x "$bindir/postgres" ]; then
  echo "pg_cluster.sh: no PostgreSQL server found (Debian package postgresql)" >&2
  exit 1
fi

owner=chanspect
database=archive

stop() {
  [ -f "$state/pid" ] || return 0
  local pid dir
  pid=$(cat "$state/pid")
  dir=$(cat "$state/dir" 2>/dev/null || true)
  # Only our own postmaster: the pid must still run postgres on our data folder.
  if [ -n "$dir" ] && kill -0 "$pid" 2>/dev/null &&
    tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "$dir/data"; then
    kill -INT "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
      kill -KILL "$pid" 2>/dev/null || true
    fi
  fi
  if [ -n "$dir" ] && [ -d "$dir" ]; then
    rm -rf "$dir"
  fi
  rm -f "$state/pid" "$state/dir" "$state/env"
}

start() {
  mkdir -p "$state"
  stop
  local dir runas=()
  dir=$(mktemp -d "${TMPDIR:-/tmp}/chanspect-pg.XXXXXX")
  echo "$dir" >"$state/dir"
  chmod 755 "$dir"
  if [ "$(id -u)" -eq 0 ]; then
    chown nobody "$dir"
    runas=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
  fi
  # "$dir" may sit where nobody has no home: keep the tools away from it.
  (cd "$dir" && HOME=$dir "${runas[@]}" "$bindir/initdb" -D "$dir/data" -U "$owner" \
    -A trust -E UTF8 --locale=C --no-sync >"$dir/initdb.log" 2>&1) || {
    cat "$dir/initdb.log" >&2
    return 1
  }

  local port pid ready=0
  for _ in $(seq 1 20); do
    port=$((20000 + RANDOM % 40000))
    (cd "$dir" && HOME=$dir exec "${runas[@]}" "$bindir/postgres" -D "$dir/data" -p "$port" \
      -c listen_addresses=127.0.0.1 -c unix_socket_directories="$dir" \
      -c fsync=off -c synchronous_commit=off -c full_page_writes=off \
      </dev/null >"$dir/server.log" 2>&1) &
    pid=$!
    echo "$pid" >"$state/pid"
    for _ in $(seq 1 150); do
      if ! kill -0 "$pid" 2>/dev/null; then
        break
      fi
      # Through our own socket folder: a server of someone else's on that
      # port cannot answer for ours.
      if pg_isready -q -h "$dir" -p "$port" -d postgres -U "$owner"; then
        ready=1
        break
      fi
      sleep 0.1
    done
    [ $ready -eq 1 ] && break
    # Most likely the port was taken: try another.
    kill -INT "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if [ $ready -ne 1 ]; then
    echo "pg_cluster.sh: the server did not start:" >&2
    cat "$dir/server.log" >&2
    return 1
  fi

  psql -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U "$owner" -d postgres \
    -c "create database $database" >/dev/null
  psql -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U "$owner" -d "$database" >/dev/null <<'SQL'
create table ARCHIVE (TIME timestamp(3), CHAN_NAME varchar(64), VALUE double precision);
create role "{}" login;
grant select on ARCHIVE to "{}";
SQL
  printf 'PGHOST=127.0.0.1\nPGPORT=%s\nPGDATABASE=%s\nPGUSER=%s\n' "$port" "$database" "$owner" \
    >"$state/env"
  echo "pg_cluster.sh: PostgreSQL on 127.0.0.1:$port, pid $pid"
}

case $action in
  start) start ;;
  stop) stop ;;
  *) usage ;;
esac
