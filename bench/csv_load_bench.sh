#!/usr/bin/env bash
# A delimited file of ROWS rows (ID int, NAME of 18 characters, AMOUNT decimal(12,2), DAY date,
# N int) loaded into SQLite, MariaDB and PostgreSQL, each time by a DBLink run (the text file
# dataset, four field references and Round(Src.AMOUNT * 1.1 * 100) / 100; sql_transfer_bench
# csv) and by the database's own loader from the same file in the same run: `sqlite3 .import`,
# `LOAD DATA LOCAL INFILE` through the mariadb client, `psql \copy` and pgloader. Prints
# rows/s and the DBLink's ratio to each loader, by wall time and by the processor time of the
# client process (which for SQLite is all the work; the servers' own time is not in it).
#
#   bench/csv_load_bench.sh BENCH_BIN_DIR [ROWS]      (ROWS: 1,000,000 by default)
#
# Needs the test servers' environment (`eval "$(scripts/test-servers.sh env)"`).
set -euo pipefail

bin=$1
rows=${2:-1000000}
: "${PELMORA_TEST_SERVERS_ENV:?start the test servers and eval their env}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
csv=$work/rows.csv
awk -v n="$rows" 'BEGIN {
  print "ID,NAME,AMOUNT,DAY,N"
  for (k = 1; k <= n; k++) {
    d = k % 3650
    printf "%d,customer %09d,%d.%02d,%04d-%02d-%02d,%d\n", k, k, (k * 7) % 1000000, k % 100,
      1995 + int(d / 336), 1 + int(d / 28) % 12, 1 + d % 28, k % 7
  }
}' >"$csv"

password=$(cat "$PELMORA_TEST_MARIADB_PASSWORD_FILE")
# The clients read the password from a file of their own, never from the command line.
printf '[client]\npassword=%s\n' "$password" >"$work/my.cnf"
chmod 600 "$work/my.cnf"
printf '*:*:*:*:%s\n' "$password" >"$work/pgpass"
chmod 600 "$work/pgpass"
export PGPASSFILE=$work/pgpass
export PGOPTIONS='-c client_min_messages=warning'

sqlite() { sqlite3 "$PELMORA_TEST_SQLITE_DATABASE" "$@"; }
maria() {
  mariadb --defaults-extra-file="$work/my.cnf" --local-infile=1 -h "$PELMORA_TEST_MARIADB_HOST" \
    -P "$PELMORA_TEST_MARIADB_PORT" -u "$PELMORA_TEST_MARIADB_USER" \
    "$PELMORA_TEST_MARIADB_DATABASE" -N -e "$1"
}
pg() {
  psql -X -q -t -A -h "$PELMORA_TEST_POSTGRESQL_SOCKET" -p "$PELMORA_TEST_POSTGRESQL_PORT" \
    -U "$PELMORA_TEST_POSTGRESQL_USER" -d "$PELMORA_TEST_POSTGRESQL_DATABASE" -c "$1"
}

table="pelmora_csv_dst"
columns="ID integer, NAME varchar(40), AMOUNT decimal(12,2), DAY date, N integer"
fresh() {  # system
  case $1 in
    sqlite) sqlite "DROP TABLE IF EXISTS $table; CREATE TABLE $table ($columns);" ;;
    mysql) maria "DROP TABLE IF EXISTS $table; CREATE TABLE $table ($columns)" ;;
    pg) pg "DROP TABLE IF EXISTS $table; CREATE TABLE $table ($columns)" ;;
  esac
}
count() {
  case $1 in
    sqlite) sqlite "SELECT COUNT(*) FROM $table" ;;
    mysql) maria "SELECT COUNT(*) FROM $table" ;;
    pg) pg "SELECT COUNT(*) FROM $table" ;;
  esac
}
per_s() { awk -v r="$rows" -v t="$1" 'BEGIN { if (t > 0) printf "%.0f", r / t; else print 0 }'; }

# Runs the command (after the target's fresh table) and prints its rows/s by wall time and by
# the processor time (user and system) of the processes it started; checks the count.
TIMEFORMAT='%3R %3U %3S'
timed() {  # system label command...
  local system=$1 label=$2
  shift 2
  fresh "$system"
  local failed=0 wall user sys
  { time "$@" >"$work/out" 2>&1; } 2>"$work/time" || failed=1
  if [ $failed = 1 ]; then
    cat "$work/out" >&2
    echo "  $label failed" >&2
    return 1
  fi
  read -r wall user sys <"$work/time"
  local landed
  landed=$(count "$system")
  if [ "$landed" != "$rows" ]; then
    cat "$work/out" >&2
    echo "  $label: $landed rows landed, not $rows" >&2
    return 1
  fi
  echo "$(per_s "$wall") $(per_s "$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')")"
}

dblink() { "$bin/sql_transfer_bench" csv --target "$1" --file "$csv"; }
sqlite_import() { sqlite3 "$PELMORA_TEST_SQLITE_DATABASE" ".import --csv --skip 1 $csv $table"; }
maria_load() {
  maria "LOAD DATA LOCAL INFILE '$csv' INTO TABLE $table FIELDS TERMINATED BY ',' IGNORE 1 LINES"
}
psql_copy() { pg "\\copy $table FROM '$csv' WITH (FORMAT csv, HEADER true)"; }
pgloader_load() {
  PGPASSWORD=$password pgloader --quiet --type csv --field "ID,NAME,AMOUNT,DAY,N" \
    --with "skip header = 1" --with "fields terminated by ','" "$csv" \
    "postgresql://$PELMORA_TEST_POSTGRESQL_USER@$PELMORA_TEST_POSTGRESQL_HOST:$PELMORA_TEST_POSTGRESQL_PORT/$PELMORA_TEST_POSTGRESQL_DATABASE?$table"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
# label, rows/s by wall time, rows/s by processor time
line() { printf '  %-34s %10s rows/s  (%s rows/s of processor time)\n' "$1" "$2" "$3"; }
# The peak resident size that the last DBLink run reported.
peak() { sed -n 's/.*peak_mb=\([0-9.]*\).*/  DBLink peak resident \1 MB/p' "$work/out"; }
verdict() { awk -v r="$1" -v g="$2" 'BEGIN { print (r != "n/a" && r >= g) ? "met" : "missed" }'; }

echo "csv load, $rows rows ($(du -h "$csv" | cut -f1)), each DBLink beside its loader"
ok=0

# Each result is "rows/s by wall time, rows/s by processor time"; "0 0" when a run failed.
measure() { timed "$@" || { echo "0 0"; return 1; }; }

echo "SQLite (an ODBC data source of the SQLite driver, served by the native driver)"
res=$(measure sqlite "sqlite3 .import" sqlite_import) || ok=1
read -r ref refcpu <<<"$res"
res=$(measure sqlite "DBLink" dblink sqlite) || ok=1
read -r ours ourscpu <<<"$res"
line "sqlite3 .import (reference)" "$ref" "$refcpu"
line "DBLink, text file -> SQLite" "$ours" "$ourscpu"
peak
r=$(ratio "$ours" "$ref")
echo "  ratio ${r}x .import by wall time (goal >= 1.0x: $(verdict "$r" 1.0)), $(ratio "$ourscpu" "$refcpu")x by processor time"

echo "MariaDB (native)"
res=$(measure mysql "LOAD DATA LOCAL INFILE" maria_load) || ok=1
read -r ref refcpu <<<"$res"
res=$(measure mysql "DBLink" dblink mysql) || ok=1
read -r ours ourscpu <<<"$res"
line "LOAD DATA LOCAL INFILE (reference)" "$ref" "$refcpu"
line "DBLink, text file -> native" "$ours" "$ourscpu"
peak
r=$(ratio "$ours" "$ref")
echo "  ratio ${r}x LOAD DATA (goal >= 0.7x: $(verdict "$r" 0.7))"

echo "PostgreSQL (its ODBC data source, served by the native driver)"
res=$(measure pg "psql \\copy" psql_copy) || ok=1
read -r copy copycpu <<<"$res"
loader=0 loadercpu=0
if command -v pgloader >/dev/null; then
  res=$(measure pg "pgloader" pgloader_load) || ok=1
  read -r loader loadercpu <<<"$res"
else
  echo "  pgloader is not installed (Debian package pgloader)"
fi
res=$(measure pg "DBLink" dblink pg) || ok=1
read -r ours ourscpu <<<"$res"
line "psql \\copy (reference)" "$copy" "$copycpu"
line "pgloader (reference)" "$loader" "$loadercpu"
line "DBLink, text file -> native" "$ours" "$ourscpu"
peak
r=$(ratio "$ours" "$loader")
r2=$(ratio "$ours" "$copy")
echo "  ratio ${r2}x \\copy (goal >= 0.7x: $(verdict "$r2" 0.7))"
echo "  ratio ${r}x pgloader (goal >= 5x: $(verdict "$r" 5))"

for s in sqlite mysql pg; do
  case $s in
    sqlite) sqlite "DROP TABLE IF EXISTS $table" ;;
    mysql) maria "DROP TABLE IF EXISTS $table" ;;
    pg) pg "DROP TABLE IF EXISTS $table" ;;
  esac
done
exit $ok
