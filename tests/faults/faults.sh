#!/usr/bin/env bash
# Fault injection around the headless runner: runs killed at random moments, database servers
# that stop in the middle of a run, a full disk, passwords that must never show, names that
# must be quoted, many jobs at once. Every invariant is checked from outside the process:
# through each database's own client and the files on disk.
#
#   faults.sh RUNNER SCENARIO WORK-FOLDER
#
# FAULTS_FULL=1 runs the long form (`make test-faults`); the short form is the CTest case.
# Scenarios that need the test servers exit 77 (skipped) without them; the full disk needs
# root (a tmpfs is mounted) and exits 77 otherwise.
set -u

R=$(realpath "$1")
CASE=$2
WORK=$3/faults_$CASE
# Memory-backed when there is such a folder: a killed process loses nothing the kernel holds,
# so the invariants are the same, and SQLite's per-commit syncs do not decide the run time.
[ -d /dev/shm ] && [ -w /dev/shm ] && WORK=/dev/shm/pelmora-faults-$(id -u)/$CASE
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
FULL=${FAULTS_FULL:-0}
rm -rf "$WORK" && mkdir -p "$WORK" && cd "$WORK" || exit 1
export PELMORA_HOME=$WORK/home
unset PELMORA_PASSWORD PELMORA_RUN_CLOCK
# The ODBC drivers keep a configuration cache until exit, after the driver manager has
# unloaded them: runs that load a driver do without the leak check.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
PW=

fail() {
  echo "FAIL ($CASE): $*" >&2
  exit 1
}

note() { echo "faults ($CASE): $*"; }

# expect STATUS ARGS...: runs the runner with ARGS, stdout to out.txt and stderr to err.txt.
expect() {
  local want=$1
  shift
  "$R" "$@" >out.txt 2>err.txt
  local got=$?
  if [ "$got" -ne "$want" ]; then
    sed 's/^/  stderr: /' err.txt >&2
    fail "pelmora-run $* exited $got, not $want"
  fi
}

# json FILE KEY: the KEY of the first DBLink in a summary document (or of the document).
json() {
  python3 -c '
import json, sys
doc = json.load(open(sys.argv[1]))
key = sys.argv[2]
print(doc[key] if key in doc else doc["dblinks"][0][key])' "$1" "$2"
}

need_servers() {
  [ -n "${PELMORA_TEST_SERVERS_ENV:-}" ] || {
    echo "the test database servers are not running (scripts/test-servers.sh start)"
    exit 77
  }
  PW=$(cat "$PELMORA_TEST_MARIADB_PASSWORD_FILE")
}

# The second connection of each backend: sql BACKEND STATEMENT prints rows as a|b|c.
sql() {
  case $1 in
    sqlite) sqlite3 -separator '|' "$WORK/t.db" "$2" ;;
    mysql)
      MYSQL_PWD=$PW mysql -h "$PELMORA_TEST_MARIADB_HOST" -P "$PELMORA_TEST_MARIADB_PORT" \
        -u "$PELMORA_TEST_MARIADB_USER" -N -B "$PELMORA_TEST_MARIADB_DATABASE" -e "$2" |
        tr '\t' '|' ;;
    postgresql)
      PGPASSWORD=$PW PGOPTIONS="-c client_min_messages=warning" psql -X \
        -h "$PELMORA_TEST_POSTGRESQL_HOST" -p "$PELMORA_TEST_POSTGRESQL_PORT" \
        -U "$PELMORA_TEST_POSTGRESQL_USER" -d "$PELMORA_TEST_POSTGRESQL_DATABASE" -q -At -F '|' \
        -v ON_ERROR_STOP=1 -c "$2" ;;
  esac
}

# The target text of a backend for table TABLE.
target() {
  case $1 in
    sqlite) echo "sqlite:$WORK/t.db#$2" ;;
    mysql)
      echo "mysql://$PELMORA_TEST_MARIADB_USER@$PELMORA_TEST_MARIADB_HOST:$PELMORA_TEST_MARIADB_PORT/$PELMORA_TEST_MARIADB_DATABASE#$2" ;;
    postgresql) echo "odbc:$PELMORA_TEST_POSTGRESQL_DSN#$2" ;;
  esac
}

# SQL text of "name " followed by the id, per backend.
name_of_id() {
  case $1 in
    mysql) echo "concat('name ', id)" ;;
    *) echo "'name ' || id" ;;
  esac
}

# big_csv ROWS FILE: id,name,qty with ids 1..ROWS in order.
big_csv() {
  awk -v n="$1" 'BEGIN { print "id,name,qty"; for (i = 1; i <= n; i++) printf "%d,name %d,%d\n", i, i, i % 97 }' >"$2"
}

# keyed_table BACKEND TABLE: a new table with a primary key on id.
keyed_table() {
  sql "$1" "drop table if exists $2" >/dev/null
  sql "$1" "create table $2 (id integer primary key, name varchar(40), qty integer)" >/dev/null ||
    fail "cannot create $2"
}

# prefix BACKEND TABLE: prints N when the table holds exactly the rows 1..N of big_csv, every
# value whole; fails otherwise.
prefix() {
  local got n lo hi good
  got=$(sql "$1" "select count(*), coalesce(min(id), 0), coalesce(max(id), 0),
                         coalesce(sum(case when name = $(name_of_id "$1") and qty = id % 97
                                           then 1 else 0 end), 0) from $2") ||
    fail "cannot count $2"
  IFS='|' read -r n lo hi good <<<"$got"
  if [ "$n" -ne 0 ] && { [ "$lo" -ne 1 ] || [ "$hi" -ne "$n" ] || [ "$good" -ne "$n" ]; }; then
    fail "$2 holds no prefix of the source: count $n, ids $lo..$hi, whole rows $good"
  fi
  echo "$n"
}

# Every file the runner keeps opens cleanly: the job files, the job group, the options, the
# error data and the logs. Temporary files a kill left beside them are counted, then removed.
files_open() {
  local f
  for f in *.job; do
    [ -e "$f" ] || continue
    "$R" show "$f" >/dev/null 2>show.txt || fail "$f does not load: $(cat show.txt)"
  done
  for f in *.jbg; do
    [ -e "$f" ] || continue
    "$R" group "$f" >/dev/null 2>show.txt || fail "$f does not load: $(cat show.txt)"
  done
  for f in *.err *.xml home/XFCore.env; do
    [ -e "$f" ] || continue
    "$R" to-text "$f" >/dev/null 2>show.txt || fail "$f does not load: $(cat show.txt)"
  done
  local left
  left=$(find . -maxdepth 1 -name '*.tmp*' | wc -l)
  TEMP_LEFT=$((TEMP_LEFT + left))
  find . -maxdepth 1 -name '*.tmp*' -delete
}
TEMP_LEFT=0

# kill_at I KILLS SPAN ARGS...: runs the runner with ARGS and kills it (-9) at the I-th of
# KILLS moments spread over SPAN milliseconds and a tenth past them, a random point within
# its stretch, so that every phase of a run gets its share; then the files must load.
kill_at() {
  local i=$1 kills=$2 span=$3 pid
  shift 3
  "$R" "$@" >out.txt 2>err.txt &
  pid=$!
  sleep "$(python3 -c "import random; print('%.3f' % ($span * 1.1 * ($i + random.random()) / $kills / 1000))")"
  kill -KILL $pid 2>/dev/null
  wait $pid 2>/dev/null
  files_open
}

# au_job FROM TO: the job FROM in imAppendUpdate with the key id.
au_job() {
  "$R" to-text "$1" | python3 -c '
import re, sys
lines = sys.stdin.read().split("\n")
out = []
target = max(i for i, l in enumerate(lines) if l.strip() == "Name = 06 \"Target\"")
start = max(i for i in range(target) if lines[i].strip().startswith("object TXF"))
for i, l in enumerate(lines):
    if l.strip().startswith("MatchModes = "):
        out.append(l[: len(l) - len(l.lstrip())] + "ImportMode = 02 2")
    if l.strip().startswith("ImportMode = ") or l.strip().startswith("DatasetKeys = "):
        continue
    out.append(l)
    if i == start:
        out.append(" " * (len(l) - len(l.lstrip()) + 2) + "DatasetKeys = 06 \"id\"")
sys.stdout.write("\n".join(out))' >au.txt && "$R" to-binary au.txt "$2" || fail "cannot make $2"
}

# killed BACKEND: kill -9 of run (and of group --run-all) at moments spread over a whole
# run, from opening to the last save; after each the files load and the target holds a prefix
# of the source. Then the job, in imAppendUpdate, completes the table: every row once.
killed() {
  local backend=$1 rows kills
  [ "$backend" = sqlite ] || need_servers
  if [ "$FULL" = 1 ]; then rows=200000 kills=50; else rows=5000 kills=4; fi
  big_csv $rows big.csv
  keyed_table "$backend" big
  local t0 t1
  t0=$(date +%s%N)
  PELMORA_PASSWORD=$PW expect 0 copy --from big.csv --to "$(target "$backend" big)" --save big.job \
    --json base.json --quiet
  t1=$(date +%s%N)
  [ "$(json base.json added)" = $rows ] || fail "baseline: $(cat base.json)"
  echo "$WORK/big.job" >g.jbg
  # The run's whole length, startup and saves included, in milliseconds.
  local span=$(((t1 - t0) / 1000000)) i n held=0
  for ((i = 0; i < kills; i++)); do
    sql "$backend" "delete from big" >/dev/null
    if ((i % 2)); then
      kill_at $i $kills $span group g.jbg --run-all
    else
      kill_at $i $kills $span run big.job --quiet
    fi
    n=$(prefix "$backend" big) || exit 1
    [ "$n" -gt 0 ] && held=$((held + 1))
  done
  au_job big.job au.job
  PELMORA_PASSWORD=$PW expect 0 run au.job --json au.json --quiet
  [ "$(prefix "$backend" big)" = $rows ] || fail "after the rerun: not every row once"
  files_open
  note "$kills kills over ${span} ms; $held left committed rows; $TEMP_LEFT temporary files left by kills; rerun complete"
}

# killed_csv: kill -9 of the run of a CSV export at moments spread over the run. The file is
# written under a temporary name and renamed into place: after each kill it is the whole file
# of the run before, never a part; the job, the log and the error data load.
killed_csv() {
  local rows kills
  if [ "$FULL" = 1 ]; then rows=200000 kills=50; else rows=20000 kills=4; fi
  big_csv $rows big.csv
  local t0 t1
  t0=$(date +%s%N)
  expect 0 copy --from big.csv --to out.csv --save big.job --json base.json --quiet
  t1=$(date +%s%N)
  [ "$(json base.json added)" = $rows ] || fail "baseline: $(cat base.json)"
  [ "$(wc -l <out.csv)" -eq $((rows + 1)) ] || fail "the export has $(wc -l <out.csv) lines"
  cp out.csv whole.csv
  local span=$(((t1 - t0) / 1000000)) i
  for ((i = 0; i < kills; i++)); do
    kill_at $i $kills $span run big.job --quiet
    cmp -s out.csv whole.csv || fail "after a kill the export is not the whole file: $(wc -l <out.csv) lines"
    # Any other leftover of the export's temporary file counts with the rest.
    TEMP_LEFT=$((TEMP_LEFT + $(find . -maxdepth 1 -name '*out.csv?*' | wc -l)))
    find . -maxdepth 1 -name '*out.csv?*' -delete
  done
  rm out.csv
  expect 0 run big.job --quiet
  cmp -s out.csv whole.csv || fail "the rerun did not write the whole file"
  note "$kills kills over ${span} ms; the export whole after each; $TEMP_LEFT temporary files left by kills"
}

# The server folder the test-servers script made.
servers_dir() { dirname "$PELMORA_TEST_SERVERS_ENV"; }

pg_bin() { ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1; }

as_pg() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

# stop_server KIND: a fast shutdown that ends the sessions; its command line is kept for
# start_server.
stop_server() {
  local dir
  dir=$(servers_dir)
  case $1 in
    mysql)
      local pid
      pid=$(cat "$dir/mariadb/mariadbd.pid")
      tr '\0' '\n' <"/proc/$pid/cmdline" >"$WORK/mariadbd.cmdline"
      kill -TERM "$pid"
      while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done ;;
    postgresql)
      as_pg "$(pg_bin)/pg_ctl" -D "$dir/postgresql/data" -m fast -w stop >/dev/null ;;
  esac
}

start_server() {
  local dir i
  dir=$(servers_dir)
  case $1 in
    mysql)
      local args=()
      mapfile -t args <"$WORK/mariadbd.cmdline"
      setsid "${args[@]}" </dev/null >>"$dir/mariadb/server.log" 2>&1 &
      for ((i = 0; i < 300; i++)); do
        sql mysql "select 1" >/dev/null 2>&1 && return 0
        sleep 0.1
      done ;;
    postgresql)
      as_pg "$(pg_bin)/pg_ctl" -D "$dir/postgresql/data" -l "$dir/postgresql/server.log" -w start \
        >/dev/null && return 0 ;;
  esac
  fail "the $1 server did not start again"
}

# Nothing the runner wrote shows the password: its output, the summaries, the job, the error
# data and the log, as bytes and as text.
no_password() {
  [ -n "$PW" ] || return 0
  local f
  for f in out.txt err.txt *.json *.job *.err *.xml home/*; do
    [ -e "$f" ] || continue
    if grep -aqF -- "$PW" "$f"; then fail "$f shows the password"; fi
    case $f in
      *.err | *.xml)
        if "$R" to-text "$f" 2>&1 | grep -aqF -- "$PW"; then fail "$f shows the password"; fi ;;
    esac
  done
}

# server_dies BACKEND: the server stops while rows are being written; the run ends jsError
# with a clear message; what it counts as written is in the table, the rows read and not
# written are in the error data; after the restart run --errors sends exactly those (the rows
# never read are the kill scenario's rerun's business).
server_dies() {
  local backend=$1 rows
  need_servers
  if [ "$FULL" = 1 ]; then rows=1000000; else rows=200000; fi
  big_csv $rows big.csv
  keyed_table "$backend" big
  printf '%s\n' 'id,name,qty' '1,name 1,1' >one.csv
  PELMORA_PASSWORD=$PW expect 0 copy --from one.csv --to "$(target "$backend" big)" --save big.job --quiet
  "$R" to-text big.job | sed "s|$WORK/one.csv|$WORK/big.csv|" >big.txt && "$R" to-binary big.txt big.job ||
    fail "cannot point the job at big.csv"
  sql "$backend" "delete from big" >/dev/null
  # A trigger-free way to be sure the stop falls mid-run: wait for the first committed rows.
  "$R" run big.job --json run.json >out.txt 2>err.txt &
  local pid=$! i
  for ((i = 0; i < 600; i++)); do
    [ "$(sql "$backend" "select count(*) from big" 2>/dev/null || echo 0)" -gt 0 ] && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.05
  done
  # Frozen while the server goes down, so a fast run cannot finish in between.
  kill -STOP $pid 2>/dev/null
  stop_server "$backend"
  kill -CONT $pid 2>/dev/null
  wait $pid
  local status=$?
  start_server "$backend"
  [ $status -eq 1 ] || fail "exit $status after the server stopped, not 1: $(tail -5 err.txt)"
  [ "$(json run.json status)" = jsError ] || fail "status: $(cat run.json)"
  local read added errors stored kept
  read=$(json run.json read) added=$(json run.json added) errors=$(json run.json errors)
  [ "$read" -lt $rows ] || fail "the run ended before the server stopped (raise the row count)"
  stored=$(prefix "$backend" big) || exit 1
  [ "$stored" -eq "$added" ] || fail "counted $added as written, the table holds $stored"
  kept=$("$R" to-text bigCopy.err | sed -n 's/^rows //p')
  [ "$kept" -eq "$errors" ] && [ $((stored + errors)) -eq "$read" ] ||
    fail "read $read, stored $stored, errors $errors, error data $kept"
  grep -qiE 'connect|server|lost|gone|terminat|closed' err.txt ||
    fail "no clear message: $(tail -5 err.txt)"
  no_password
  files_open

  cp err.txt stopped.txt
  expect 0 run big.job --errors --json errors.json
  [ "$(json errors.json added)" = "$errors" ] || fail "run --errors: $(cat errors.json)"
  [ "$(prefix "$backend" big)" = "$read" ] || fail "after run --errors: not the rows read, once each"
  no_password
  note "stopped after $read of $rows rows: $stored committed, $errors kept and sent again;" \
    "$(grep -m 1 -iE 'connect|server|lost|gone|terminat|closed' stopped.txt | cut -c 1-200)"
}

# secrets: a password given by the environment shows nowhere: not in the process's command
# line or environment while it runs, not in its output, summaries, job, error data or log,
# also where the server refuses it or a row.
secrets() {
  need_servers
  big_csv 200000 big.csv
  keyed_table mysql sec
  local pid i seen=0
  PELMORA_PASSWORD=$PW "$R" copy --from big.csv --to "$(target mysql sec)" --save sec.job \
    --json copy.json >out.txt 2>err.txt &
  pid=$!
  # From the moment the job runs: between exec and its first instruction a process cannot
  # hide what it was started with.
  for ((i = 0; i < 600; i++)); do
    grep -qF "Copy: started" err.txt 2>/dev/null && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.02
  done
  for ((i = 0; i < 600; i++)); do
    [ -r /proc/$pid/environ ] || break
    if grep -aqF -- "$PW" /proc/$pid/environ /proc/$pid/cmdline 2>/dev/null; then
      kill -KILL $pid
      fail "the password shows in /proc/$pid"
    fi
    grep -aqF PELMORA_PASSWORD /proc/$pid/environ 2>/dev/null || seen=$((seen + 1))
    [ "$(sql mysql "select count(*) from sec")" -gt 0 ] && break
    sleep 0.05
  done
  [ $seen -gt 0 ] || fail "PELMORA_PASSWORD stays in the environment of the running process"
  wait $pid || fail "the copy failed: $(tail -5 err.txt)"
  no_password
  # Rows the server refuses, a wrong password, a server that is not there.
  sql mysql "delete from sec where id > 10" >/dev/null
  expect 1 run sec.job --json refused.json
  [ "$(json refused.json errors)" -gt 0 ] || fail "no refused rows: $(cat refused.json)"
  no_password
  PELMORA_PASSWORD="wrong-$PW" expect 3 copy --from big.csv --to "$(target mysql sec)"
  no_password
  if grep -aqF -- "wrong-" out.txt err.txt; then fail "the wrong password shows"; fi
  PELMORA_PASSWORD=$PW expect 3 copy --from big.csv \
    --to "mysql://$PELMORA_TEST_MARIADB_USER@127.0.0.1:1/nosuch#sec"
  no_password
  files_open
}

# identifiers: table, column and key names with quotes, backquotes, semicolons and
# multi-byte characters, on every backend, through every import mode.
identifiers() {
  local backend=$1
  [ "$backend" = sqlite ] || need_servers
  local table='we"ird`t;ab Zoë名' q
  local cid='i"d' cname='na`me' cqty='q;ty ü名'
  case $backend in
    mysql) q() { local s=${1//\`/\`\`}; printf '`%s`' "$s"; } ;;
    *) q() { local s=${1//\"/\"\"}; printf '"%s"' "$s"; } ;;
  esac
  sql "$backend" "drop table if exists $(q "$table")" >/dev/null
  sql "$backend" "create table $(q "$table") ($(q "$cid") integer primary key, $(q "$cname") varchar(20), $(q "$cqty") integer)" >/dev/null ||
    fail "cannot create the table"
  local to maps=() rows
  to=$(target "$backend" "$table")
  maps=(--map "$cid=Source.id" --map "$cname=Source.name" --map "$cqty=Source.qty")
  printf '%s\n' 'id,name,qty' '1,a,1' '2,b,2' '3,c,3' >in.csv
  count() { sql "$backend" "select count(*), coalesce(sum($(q "$cqty")), 0) from $(q "$table")"; }
  PELMORA_PASSWORD=$PW expect 0 copy --from in.csv --to "$to" "${maps[@]}" --mode append --json j.json
  [ "$(count)" = "3|6" ] || fail "append: $(count)"
  printf '%s\n' 'id,name,qty' '1,a,10' '2,b,20' '4,d,4' >in.csv
  # A row the update does not find is passed over.
  PELMORA_PASSWORD=$PW expect 0 copy --from in.csv --to "$to" "${maps[@]}" --mode update --key "$cid"
  [ "$(count)" = "3|33" ] || fail "update: $(count)"
  PELMORA_PASSWORD=$PW expect 0 copy --from in.csv --to "$to" "${maps[@]}" --mode append-update --key "$cid"
  [ "$(count)" = "4|37" ] || fail "append-update: $(count)"
  printf '%s\n' 'id,name,qty' '4,d,4' >in.csv
  PELMORA_PASSWORD=$PW expect 0 copy --from in.csv --to "$to" "${maps[@]}" --mode delete --key "$cid"
  [ "$(count)" = "3|33" ] || fail "delete: $(count)"
  PELMORA_PASSWORD=$PW expect 0 copy --from in.csv --to "$to" "${maps[@]}" --mode copy
  [ "$(count)" = "1|4" ] || fail "copy (emptied first): $(count)"
  rows=$(sql "$backend" "select $(q "$cid"), $(q "$cname") from $(q "$table")")
  [ "$rows" = "4|d" ] || fail "rows: $rows"
  # The table as a source: selected by its quoted name.
  # The table as a source: selected by its quoted name; its fields reached by name, which
  # no expression could spell.
  sqlite3 copy.db "create table back (id integer, name varchar(20), qty integer)"
  PELMORA_PASSWORD=$PW expect 0 copy --from "$to" --to "sqlite:$WORK/copy.db#back" \
    --map "id=FieldValue(Source, '$cid')" --map "name=FieldValue(Source, '$cname')" \
    --map "qty=FieldValue(Source, '$cqty')" --json back.json
  [ "$(sqlite3 copy.db 'select id, name, qty from back')" = "4|d|4" ] ||
    fail "select: $(cat back.json) $(sqlite3 copy.db 'select * from back')"
  sql "$backend" "drop table $(q "$table")" >/dev/null
  no_password
}

trap 'status=$?; [ $status -eq 0 ] && rm -rf "$WORK"' EXIT

case $CASE in
  killed_sqlite) killed sqlite ;;
  killed_mysql) killed mysql ;;
  killed_postgresql) killed postgresql ;;
  killed_csv) killed_csv ;;
  server_dies_mysql) server_dies mysql ;;
  server_dies_postgresql) server_dies postgresql ;;
  secrets) secrets ;;
  identifiers_sqlite) identifiers sqlite ;;
  identifiers_mysql) identifiers mysql ;;
  identifiers_postgresql) identifiers postgresql ;;
  disk_full) . "$HERE/disk_full.sh" ;;
  load) . "$HERE/load.sh" ;;
  *) fail "no such case" ;;
esac
exit 0
