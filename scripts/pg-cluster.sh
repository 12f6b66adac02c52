#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the server tests.
#
#   scripts/pg-cluster.sh start DIR   makes a cluster in DIR (which must not exist yet), starts it
#                                     and writes DIR/env.sh with the connection facts to source
#   scripts/pg-cluster.sh stop DIR    stops it and removes DIR
#
# The server listens on 127.0.0.1 at a free port and on a socket in DIR. The test role `zwtest`
# logs in with a password (scram-sha-256 over TCP) that only the generated .pgpass file holds, so
# the tests go through libpq's own password handling; it may create databases. As root, the
# server runs as the system user `zwpg` (PostgreSQL refuses to run as root), made when missing.
set -euo pipefail

command="${1:-}"
dir="${2:-}"
if [ -z "$command" ] || [ -z "$dir" ]; then
  echo "usage: $0 start|stop DIR" >&2
  exit 2
fi

bindir="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
  echo "PostgreSQL server programs not found (Debian package postgresql)" >&2
  exit 1
fi

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u zwpg -- "$@"
  else
    "$@"
  fi
}

port_is_free() {
  ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

start() {
  if [ -e "$dir" ]; then
    echo "$dir exists already" >&2
    exit 1
  fi
  mkdir -p "$dir"
  dir="$(cd "$dir" && pwd)"
  if [ "$(id -u)" -eq 0 ]; then
    id zwpg >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin zwpg
    chown zwpg "$dir"
    # The server must reach its directory through every parent.
    chmod 711 "$dir"
  fi
  as_owner mkdir "$dir/data" "$dir/socket"

  password="$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')"
  printf '%s\n' "$password" >"$dir/superuser-password"
  chmod 644 "$dir/superuser-password"
  as_owner "$bindir/initdb" -D "$dir/data" -U zwadmin --pwfile="$dir/superuser-password" \
    -E UTF8 --locale=C -A scram-sha-256 >"$dir/initdb.log"
  rm -f "$dir/superuser-password"

  # Unix socket: the cluster's owner only (trust); TCP: passwords.
  as_owner tee "$dir/data/pg_hba.conf" >/dev/null <<EOF
local all zwadmin trust
local all all scram-sha-256
host all all 127.0.0.1/32 scram-sha-256
EOF

  local port started=""
  for attempt in 1 2 3 4 5 6 7 8; do
    port=$((20000 + RANDOM % 40000))
    port_is_free "$port" || continue
    if as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
      -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$dir/socket -c fsync=off" \
      start >/dev/null; then
      started=yes
      break
    fi
  done
  if [ -z "$started" ]; then
    echo "PostgreSQL did not start; see $dir/server.log" >&2
    exit 1
  fi

  local test_password
  test_password="$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')"
  as_owner "$bindir/psql" -h "$dir/socket" -p "$port" -U zwadmin -d postgres -q -v ON_ERROR_STOP=1 \
    -v pw="$test_password" >/dev/null <<'EOF'
CREATE ROLE zwtest LOGIN CREATEDB PASSWORD :'pw';
CREATE DATABASE zwtest OWNER zwtest;
EOF

  umask 077
  printf '127.0.0.1:%s:*:zwtest:%s\n' "$port" "$test_password" >"$dir/pgpass"
  cat >"$dir/env.sh" <<EOF
export ZW_TEST_PG_HOST=127.0.0.1
export ZW_TEST_PG_PORT=$port
export ZW_TEST_PG_USER=zwtest
export ZW_TEST_PG_DBNAME=zwtest
export PGPASSFILE=$dir/pgpass
EOF
  echo "PostgreSQL test cluster on 127.0.0.1:$port ($dir)"
}

stop() {
  [ -d "$dir/data" ] || exit 0
  as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}

case "$command" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
