#!/usr/bin/env bash
# Throwaway MariaDB and PostgreSQL servers on loopback, with an ODBC configuration for them
# and for SQLite, so that the database tests run against real servers. `make test` starts
# them before the tests and stops them afterwards.
#
#   scripts/test-servers.sh start        wipe a stale folder, start both servers, write the env file
#   scripts/test-servers.sh env          print the `export` lines the tests read
#   scripts/test-servers.sh stop         stop both servers and remove the folder (never fails)
#   scripts/test-servers.sh check KIND   SELECT 1 through ODBC and the native client
#                                        (KIND: mariadb, postgresql, sqlite); exits 77 (skip)
#                                        when the servers were not started
#
# To run single tests against the servers by hand:
#   scripts/test-servers.sh start && eval "$(scripts/test-servers.sh env)"
#
# Everything lives in one folder: PELMORA_TEST_SERVERS_DIR, by default one per clone under /tmp.
# The password (PELMORA_TEST_PASSWORD, or a random one) is only ever written to a 0600 file.
set -euo pipefail

repo_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dir=${PELMORA_TEST_SERVERS_DIR:-/tmp/pelmora-test-servers-$(printf '%s' "$repo_dir" | md5sum | cut -c1-8)}
start_timeout=${PELMORA_TEST_SERVERS_TIMEOUT:-60}

db_name=pelmora_test
db_user=pelmora

my_dir=$dir/mariadb
pg_dir=$dir/postgresql
odbc_dir=$dir/odbc
env_file=$dir/env
password_file=$dir/password

fail() {
  echo "test-servers: $*" >&2
  exit 1
}

# The servers run as the calling user, except PostgreSQL, which refuses to run as root and
# runs as its own system user then.
if [ "$(id -u)" -eq 0 ]; then
  pg_user=postgres
  as_pg() { runuser -u postgres -- "$@"; }
else
  pg_user=$(id -un)
  as_pg() { "$@"; }
fi

pg_bin() {
  local v
  v=$(ls /usr/lib/postgresql 2>/dev/null | sort -V | tail -n 1)
  [ -n "$v" ] && [ -x "/usr/lib/postgresql/$v/bin/postgres" ] ||
    fail "no PostgreSQL server under /usr/lib/postgresql (run scripts/install-deps.sh)"
  echo "/usr/lib/postgresql/$v/bin"
}

# True while PID is alive and its command line names FOLDER (guards against a reused pid).
pid_is_ours() {
  local pid=$1 folder=$2
  [ -n "$pid" ] && [ -r "/proc/$pid/cmdline" ] && tr '\0' ' ' <"/proc/$pid/cmdline" | grep -qF -- "$folder"
}

wait_gone() {
  local pid=$1 folder=$2 i
  for ((i = 0; i < 300; i++)); do
    pid_is_ours "$pid" "$folder" || return 0
    sleep 0.1
  done
  return 1
}

# Stops what runs in FOLDER (the layout `start` creates); never fails.
stop_servers() {
  local folder=$1 pid
  if [ -f "$folder/mariadb/mariadbd.pid" ]; then
    pid=$(cat "$folder/mariadb/mariadbd.pid" 2>/dev/null || true)
    if pid_is_ours "$pid" "$folder/mariadb"; then
      kill -TERM "$pid" 2>/dev/null || true # a clean shutdown
      if ! wait_gone "$pid" "$folder/mariadb"; then
        echo "test-servers: MariaDB (pid $pid) did not stop in 30 s; killing it" >&2
        kill -KILL "$pid" 2>/dev/null || true
        wait_gone "$pid" "$folder/mariadb" || true
      fi
    fi
  fi
  if [ -f "$folder/postgresql/data/postmaster.pid" ]; then
    pid=$(head -n 1 "$folder/postgresql/data/postmaster.pid" 2>/dev/null || true)
    if pid_is_ours "$pid" "$folder/postgresql"; then
      kill -INT "$pid" 2>/dev/null || true # the "fast" shutdown: ends sessions, then stops
      if ! wait_gone "$pid" "$folder/postgresql"; then
        echo "test-servers: PostgreSQL (pid $pid) did not stop in 30 s; killing it" >&2
        kill -KILL "$pid" 2>/dev/null || true
        wait_gone "$pid" "$folder/postgresql" || true
      fi
    fi
  fi
  rm -rf -- "$folder" 2>/dev/null || true
}

port_in_use() {
  ss -Htln "sport = :$1" 2>/dev/null | grep -q . ||
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

free_port() {
  local p=$1 end=$(($1 + 100))
  while [ "$p" -lt "$end" ]; do
    port_in_use "$p" || { echo "$p"; return 0; }
    p=$((p + 1))
  done
  fail "no free port in $1..$((end - 1))"
}

log_tail() {
  echo "---- last lines of $1 ----" >&2
  tail -n 40 "$1" >&2 2>/dev/null || true
  echo "----" >&2
}

so_path() {
  local path
  path=$(dpkg -L "$1" 2>/dev/null | grep -m 1 "/$2\$" || true)
  [ -n "$path" ] && [ -e "$path" ] || fail "ODBC driver $2 of package $1 not found (run scripts/install-deps.sh)"
  echo "$path"
}

# SQL string literal bodies: MariaDB reads backslash escapes, PostgreSQL does not.
sql_quote_mariadb() { local s=${1//\\/\\\\}; printf '%s' "${s//\'/\'\'}"; }
sql_quote_pg() { printf '%s' "${1//\'/\'\'}"; }

start_mariadb() {
  local port=$1 password=$2 sock=$my_dir/mysql.sock pid i
  local user_opt=()
  [ "$(id -u)" -eq 0 ] && user_opt=(--user=root)
  mkdir -p "$my_dir/data" "$my_dir/tmp"
  # --skip-name-resolve everywhere: without network a host-name lookup can hang.
  mariadb-install-db --no-defaults "${user_opt[@]}" --datadir="$my_dir/data" \
    --skip-test-db --skip-name-resolve --auth-root-authentication-method=socket \
    >"$my_dir/install.log" 2>&1 || { log_tail "$my_dir/install.log"; fail "mariadb-install-db failed"; }
  setsid mariadbd --no-defaults "${user_opt[@]}" --datadir="$my_dir/data" --tmpdir="$my_dir/tmp" \
    --socket="$sock" --port="$port" --bind-address=127.0.0.1 --skip-name-resolve \
    --pid-file="$my_dir/mariadbd.pid" --log-error="$my_dir/server.log" \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci \
    --local-infile=1 --innodb-flush-log-at-trx-commit=2 --max-allowed-packet=256M \
    </dev/null >>"$my_dir/server.log" 2>&1 &
  pid=$!
  # Until the server writes its own, the pid we started is the one `stop` must end.
  echo "$pid" >"$my_dir/mariadbd.pid"
  for ((i = 0; i < start_timeout * 5; i++)); do
    if mariadb-admin --no-defaults --socket="$sock" -u "$(id -un)" --connect-timeout=2 ping >/dev/null 2>&1; then
      break
    fi
    kill -0 "$pid" 2>/dev/null || { log_tail "$my_dir/server.log"; fail "MariaDB exited while starting (port $port)"; }
    sleep 0.2
  done
  mariadb-admin --no-defaults --socket="$sock" -u "$(id -un)" ping >/dev/null 2>&1 ||
    { log_tail "$my_dir/server.log"; fail "MariaDB did not answer within ${start_timeout} s"; }
  local q
  q=$(sql_quote_mariadb "$password")
  mariadb --no-defaults --socket="$sock" -u "$(id -un)" >>"$my_dir/setup.log" 2>&1 <<SQL ||
CREATE DATABASE $db_name CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
CREATE USER '$db_user'@'127.0.0.1' IDENTIFIED BY '$q';
CREATE USER '$db_user'@'localhost' IDENTIFIED BY '$q';
-- WITH GRANT OPTION and CREATE USER: tests log in as users of their own (odd names)
GRANT ALL PRIVILEGES ON $db_name.* TO '$db_user'@'127.0.0.1' WITH GRANT OPTION;
GRANT ALL PRIVILEGES ON $db_name.* TO '$db_user'@'localhost' WITH GRANT OPTION;
-- a second database of the tests' own, for tables of the same name in another schema
GRANT ALL PRIVILEGES ON ${db_name}_other.* TO '$db_user'@'127.0.0.1';
GRANT ALL PRIVILEGES ON ${db_name}_other.* TO '$db_user'@'localhost';
-- LOAD DATA INFILE and the catalogue of other schemas
GRANT FILE, PROCESS, CREATE USER ON *.* TO '$db_user'@'127.0.0.1';
GRANT FILE, PROCESS, CREATE USER ON *.* TO '$db_user'@'localhost';
SQL
    { log_tail "$my_dir/setup.log"; fail "creating the MariaDB database and user failed"; }
}

start_postgresql() {
  local port=$1 password=$2 bin
  bin=$(pg_bin)
  mkdir -p "$pg_dir"
  chown "$pg_user" "$pg_dir"
  chmod 0755 "$pg_dir"
  as_pg test -w "$pg_dir" ||
    fail "user $pg_user cannot write to $pg_dir (choose another PELMORA_TEST_SERVERS_DIR)"
  local admin=$pg_user
  as_pg "$bin/initdb" -D "$pg_dir/data" -E UTF8 --no-locale --auth-local=peer \
    --auth-host=scram-sha-256 >"$pg_dir/initdb.log" 2>&1 ||
    { log_tail "$pg_dir/initdb.log"; fail "initdb failed"; }
  as_pg tee -a "$pg_dir/data/postgresql.conf" >/dev/null <<CONF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$pg_dir'
# a throwaway server: no waiting for the disk
fsync = off
synchronous_commit = off
full_page_writes = off
CONF
  # The admin (the server's own user) by peer; everyone else by password, on socket and TCP.
  as_pg tee "$pg_dir/data/pg_hba.conf" >/dev/null <<HBA
local all $admin peer
local all all scram-sha-256
host all all 127.0.0.1/32 scram-sha-256
HBA
  as_pg "$bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/server.log" -w -t "$start_timeout" start \
    >"$pg_dir/pg_ctl.log" 2>&1 ||
    { log_tail "$pg_dir/pg_ctl.log"; log_tail "$pg_dir/server.log"; fail "PostgreSQL did not start (port $port)"; }
  local q
  q=$(sql_quote_pg "$password")
  # From standard input psql runs each statement on its own (CREATE DATABASE refuses a transaction).
  as_pg "$bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$pg_dir" -p "$port" -d postgres >>"$pg_dir/setup.log" 2>&1 <<SQL ||
CREATE ROLE $db_user LOGIN CREATEROLE PASSWORD '$q';
CREATE DATABASE $db_name OWNER $db_user ENCODING 'UTF8' TEMPLATE template0;
SQL
    { log_tail "$pg_dir/setup.log"; fail "creating the PostgreSQL database and role failed"; }
}

write_odbc() {
  local my_port=$1 pg_port=$2 maria pg sqlite
  maria=$(so_path odbc-mariadb libmaodbc.so)
  pg=$(so_path odbc-postgresql psqlodbcw.so)
  sqlite=$(so_path libsqliteodbc libsqlite3odbc.so)
  mkdir -p "$odbc_dir" "$dir/sqlite"
  cat >"$odbc_dir/odbcinst.ini" <<INI
[MariaDB Unicode]
Description = MariaDB Connector/ODBC
Driver = $maria
Threading = 0

[PostgreSQL Unicode]
Description = PostgreSQL ODBC driver (Unicode)
Driver = $pg

[SQLite3]
Description = SQLite3 ODBC driver
Driver = $sqlite
INI
  # No passwords here: the tests add PWD={...} from the password file.
  cat >"$odbc_dir/odbc.ini" <<INI
[PelmoraMariaDB]
Description = Pelmora test MariaDB
Driver = MariaDB Unicode
Server = 127.0.0.1
Port = $my_port
Database = $db_name
User = $db_user
Charset = utf8mb4

[PelmoraPostgreSQL]
Description = Pelmora test PostgreSQL
Driver = PostgreSQL Unicode
Servername = 127.0.0.1
Port = $pg_port
Database = $db_name
Username = $db_user

# The same, with results read through a server cursor a block at a time (the driver keeps
# the whole result in memory otherwise), for reading large tables.
[PelmoraPostgreSQLStream]
Description = Pelmora test PostgreSQL, streaming results
Driver = PostgreSQL Unicode
Servername = 127.0.0.1
Port = $pg_port
Database = $db_name
Username = $db_user
UseDeclareFetch = 1
Fetch = 2000

[PelmoraSQLite]
Description = Pelmora test SQLite
Driver = SQLite3
Database = $dir/sqlite/$db_name.db
INI
}

# Single-quoted for the shell.
shq() { printf "'%s'" "${1//\'/\'\\\'\'}"; }

write_env() {
  local my_port=$1 pg_port=$2
  {
    echo "export PELMORA_TEST_SERVERS_ENV=$(shq "$env_file")"
    echo "export PELMORA_TEST_MARIADB_HOST=127.0.0.1"
    echo "export PELMORA_TEST_MARIADB_PORT=$my_port"
    echo "export PELMORA_TEST_MARIADB_SOCKET=$(shq "$my_dir/mysql.sock")"
    echo "export PELMORA_TEST_MARIADB_USER=$db_user"
    echo "export PELMORA_TEST_MARIADB_PASSWORD_FILE=$(shq "$password_file")"
    echo "export PELMORA_TEST_MARIADB_DATABASE=$db_name"
    echo "export PELMORA_TEST_MARIADB_DSN=PelmoraMariaDB"
    echo "export PELMORA_TEST_POSTGRESQL_HOST=127.0.0.1"
    echo "export PELMORA_TEST_POSTGRESQL_PORT=$pg_port"
    echo "# the folder of the socket, as libpq's host= takes it"
    echo "export PELMORA_TEST_POSTGRESQL_SOCKET=$(shq "$pg_dir")"
    echo "export PELMORA_TEST_POSTGRESQL_USER=$db_user"
    echo "export PELMORA_TEST_POSTGRESQL_PASSWORD_FILE=$(shq "$password_file")"
    echo "export PELMORA_TEST_POSTGRESQL_DATABASE=$db_name"
    echo "export PELMORA_TEST_POSTGRESQL_DSN=PelmoraPostgreSQL"
    echo "export PELMORA_TEST_POSTGRESQL_STREAM_DSN=PelmoraPostgreSQLStream"
    echo "export PELMORA_TEST_SQLITE_DSN=PelmoraSQLite"
    echo "export PELMORA_TEST_SQLITE_DATABASE=$(shq "$dir/sqlite/$db_name.db")"
    echo "export ODBCSYSINI=$(shq "$odbc_dir")"
    echo "export ODBCINI=$(shq "$odbc_dir/odbc.ini")"
  } >"$env_file.tmp"
  mv "$env_file.tmp" "$env_file"
}

cmd_start() {
  command -v mariadbd >/dev/null || PATH=$PATH:/usr/sbin
  command -v mariadbd >/dev/null && command -v isql >/dev/null ||
    fail "MariaDB or unixODBC is missing (run scripts/install-deps.sh)"
  [ ${#dir} -le 80 ] || fail "PELMORA_TEST_SERVERS_DIR is too long for a socket path: $dir"
  stop_servers "$dir"
  [ ! -e "$dir" ] || fail "cannot remove the stale folder $dir"
  mkdir -p "$dir"
  chmod 0755 "$dir" # PostgreSQL's own user must reach its folder inside
  (
    umask 077
    if [ -n "${PELMORA_TEST_PASSWORD:-}" ]; then
      printf '%s' "$PELMORA_TEST_PASSWORD" >"$password_file"
    else
      printf 'P%s' "$(head -c 18 /dev/urandom | base64 | tr -d '/+=\n')" >"$password_file"
    fi
  )
  local password my_port pg_port
  password=$(cat "$password_file")
  my_port=$(free_port "${PELMORA_TEST_MARIADB_PORT:-33306}")
  pg_port=$(free_port "${PELMORA_TEST_POSTGRESQL_PORT:-35432}")
  # On any failure below, leave nothing running.
  trap 'stop_servers "$dir"' EXIT
  start_mariadb "$my_port" "$password"
  start_postgresql "$pg_port" "$password"
  write_odbc "$my_port" "$pg_port"
  (umask 077; write_env "$my_port" "$pg_port")
  trap - EXIT
}

cmd_env() {
  [ -f "$env_file" ] || fail "the test servers are not running (scripts/test-servers.sh start)"
  cat "$env_file"
}

# The value as an ODBC connection-string value: braced, with } doubled.
odbc_brace() { printf '{%s}' "${1//\}/\}\}}"; }

cmd_check() {
  local kind=${1:-}
  if [ -z "${PELMORA_TEST_SERVERS_ENV:-}" ]; then
    echo "skipped: the test database servers are not running (\`make test\` starts them)"
    exit 77
  fi
  [ -f "$PELMORA_TEST_SERVERS_ENV" ] || fail "PELMORA_TEST_SERVERS_ENV names a missing file: $PELMORA_TEST_SERVERS_ENV"
  # shellcheck disable=SC1090
  . "$PELMORA_TEST_SERVERS_ENV"
  local dsn out conn password=
  case "$kind" in
  mariadb)
    dsn=$PELMORA_TEST_MARIADB_DSN
    password=$(cat "$PELMORA_TEST_MARIADB_PASSWORD_FILE")
    out=$(MYSQL_PWD=$password mariadb --no-defaults -h "$PELMORA_TEST_MARIADB_HOST" \
      -P "$PELMORA_TEST_MARIADB_PORT" -u "$PELMORA_TEST_MARIADB_USER" -N -B \
      -e 'SELECT 1' "$PELMORA_TEST_MARIADB_DATABASE" 2>&1) || fail "mariadb client: $out"
    [ "$out" = 1 ] || fail "mariadb client: unexpected answer: $out"
    ;;
  postgresql)
    dsn=$PELMORA_TEST_POSTGRESQL_DSN
    password=$(cat "$PELMORA_TEST_POSTGRESQL_PASSWORD_FILE")
    out=$(PGPASSWORD=$password "$(pg_bin)/psql" -X -A -t -h "$PELMORA_TEST_POSTGRESQL_HOST" \
      -p "$PELMORA_TEST_POSTGRESQL_PORT" -U "$PELMORA_TEST_POSTGRESQL_USER" \
      -d "$PELMORA_TEST_POSTGRESQL_DATABASE" -c 'SELECT 1' 2>&1) || fail "psql: $out"
    [ "$out" = 1 ] || fail "psql: unexpected answer: $out"
    ;;
  sqlite) dsn=$PELMORA_TEST_SQLITE_DSN ;;
  *) fail "check: unknown kind '$kind' (mariadb, postgresql, sqlite)" ;;
  esac
  conn="DSN=$dsn"
  [ -z "$password" ] || conn="$conn;PWD=$(odbc_brace "$password")"
  out=$(echo 'SELECT 1 AS one' | isql -b -k -x0x09 "$conn" 2>&1) || fail "isql $dsn: $out"
  printf '%s\n' "$out" | grep -qx '1' || fail "isql $dsn: unexpected answer: $out"
  echo "$dsn answers"
}

case "${1:-}" in
start) cmd_start ;;
stop) stop_servers "$dir" ;;
env) cmd_env ;;
check) cmd_check "${2:-}" ;;
*)
  echo "usage: $0 start|stop|env|check KIND" >&2
  exit 2
  ;;
esac
