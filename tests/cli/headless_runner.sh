#!/usr/bin/env bash
# End-to-end cases of the headless runner on real data: SQLite files always, MariaDB (native
# and through ODBC) and PostgreSQL (through ODBC) when the test servers run (exit 77 skips a
# case that needs them). Each row is checked through a connection of the database's own
# client, never through the runner.
#
#   headless_runner.sh RUNNER CASE WORK-FOLDER
set -u

R=$1
CASE=$2
WORK=$3/runner_$CASE
rm -rf "$WORK" && mkdir -p "$WORK" && cd "$WORK" || exit 1
export PELMORA_HOME=$WORK/home
unset PELMORA_PASSWORD PELMORA_RUN_CLOCK
# The ODBC drivers keep a configuration cache until exit, after the driver manager has
# unloaded them, where no suppression can name them: runs that load a driver do without the
# leak check.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

fail() {
  echo "FAIL ($CASE): $*" >&2
  exit 1
}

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

# has FILE TEXT: FILE holds the line-part TEXT.
has() { grep -qF -- "$2" "$1" || fail "$1 lacks \"$2\": $(head -c 2000 "$1")"; }

# wait_for FILE TEXT PID: waits until FILE holds TEXT (the process PID must still be there).
wait_for() {
  local tries=0
  until grep -qF -- "$2" "$1"; do
    tries=$((tries + 1))
    if [ $tries -ge 600 ] || ! kill -0 "$3" 2>/dev/null; then
      kill -KILL "$3" 2>/dev/null
      fail "no \"$2\" in $1: $(cat "$1")"
    fi
    sleep 0.05
  done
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
    mysql | mariadb-odbc)
      MYSQL_PWD=$PW mysql -h "$PELMORA_TEST_MARIADB_HOST" -P "$PELMORA_TEST_MARIADB_PORT" \
        -u "$PELMORA_TEST_MARIADB_USER" -N -B "$PELMORA_TEST_MARIADB_DATABASE" -e "$2" |
        tr '\t' '|' ;;
    postgresql-odbc)
      PGPASSWORD=$PW PGOPTIONS="-c client_min_messages=warning" psql -h "$PELMORA_TEST_POSTGRESQL_HOST" -p "$PELMORA_TEST_POSTGRESQL_PORT" \
        -U "$PELMORA_TEST_POSTGRESQL_USER" -d "$PELMORA_TEST_POSTGRESQL_DATABASE" -q -At -F '|' \
        -c "$2" ;;
  esac
}

# The target text of a backend for table TABLE.
target() {
  case $1 in
    sqlite) echo "sqlite:$WORK/t.db#$2" ;;
    mysql)
      echo "mysql://$PELMORA_TEST_MARIADB_USER@$PELMORA_TEST_MARIADB_HOST:$PELMORA_TEST_MARIADB_PORT/$PELMORA_TEST_MARIADB_DATABASE#$2" ;;
    mariadb-odbc) echo "odbc:$PELMORA_TEST_MARIADB_DSN#$2" ;;
    postgresql-odbc) echo "odbc:$PELMORA_TEST_POSTGRESQL_DSN#$2" ;;
  esac
}

# Nothing the runner wrote shows the password: its output, the summary, the log, the job file.
no_password() {
  [ -n "${PW:-}" ] || return 0
  for f in out.txt err.txt "$@"; do
    [ -e "$f" ] || continue
    if grep -aqF -- "$PW" "$f"; then fail "$f shows the password"; fi
  done
}

# copy of a CSV into a new table, the rows checked through a second connection; then run of
# the saved job after the file changed: one row added, one updated.
copy_and_run() {
  local backend=$1 table=cli_people_${1//-/_}
  [ "$backend" = sqlite ] || need_servers
  printf '%s\n' 'id,name,qty' '1,Ann,3' '2,"Smith, Jr.",4' '3,"say ""hi""",5' '4,Zoë,6' \
    >people.csv
  sql "$backend" "drop table if exists $table" >/dev/null
  PELMORA_PASSWORD=${PW:-} expect 0 copy --from people.csv --to "$(target "$backend" "$table")" \
    --create-table --mode append-update --key id --save people.job --json copy.json
  no_password copy.json people.job people.xml
  [ "$(json copy.json added)" = 4 ] && [ "$(json copy.json status)" = jsOk ] ||
    fail "copy summary: $(cat copy.json)"
  local rows
  rows=$(sql "$backend" "select id, name, qty from $table order by id")
  [ "$rows" = $'1|Ann|3\n2|Smith, Jr.|4\n3|say "hi"|5\n4|Zoë|6' ] || fail "rows after copy: $rows"

  # Every quantity changes: an update that changes nothing is not counted the same way by
  # every driver.
  printf '%s\n' 'id,name,qty' '1,Ann,30' '2,"Smith, Jr.",40' '3,"say ""hi""",50' '4,Zoë,60' \
    '5,Eve,7' >people.csv
  PELMORA_PASSWORD=${PW:-} expect 0 run people.job --json run.json --quiet
  no_password run.json people.job people.xml
  [ "$(json run.json read)/$(json run.json added)/$(json run.json updated)" = 5/1/4 ] ||
    fail "run summary: $(cat run.json)"
  rows=$(sql "$backend" "select id, qty from $table order by id")
  [ "$rows" = $'1|30\n2|40\n3|50\n4|60\n5|7' ] || fail "rows after run: $rows"
  has err.txt "Job people: ok"
  # --quiet: the summary only.
  if grep -qF "started" err.txt; then fail "--quiet showed progress"; fi
  sql "$backend" "drop table $table" >/dev/null
  [ "$backend" = sqlite ] || return 0
  # The summary document holds any name as JSON does.
  expect 0 copy --from people.csv --to "$(target sqlite quoted)" --create-table \
    --save 'naïve "q" \.job' --json quoted.json --quiet
  [ "$(json quoted.json job)" = 'naïve "q" \' ] || fail "job name in JSON: $(cat quoted.json)"
}

# A CSV into a new dBase file, read back by an independent reader; that file into a new
# SQLite table; a second copy appends to the existing file and leaves its structure alone.
copy_dbase() {
  printf '%s\n' 'id,name,qty' '1,Ann,3' '2,"Smith, Jr.",4' '3,"say ""hi""",5' '4,Zoë,6' \
    >people.csv
  expect 0 copy --from people.csv --to people.dbf --create-table --json d.json --quiet
  [ "$(json d.json added)/$(json d.json status)" = 4/jsOk ] || fail "summary: $(cat d.json)"
  local rows
  # dbfread from the system's Python, which has it.
  rows=$(/usr/bin/python3 -c '
import sys
from dbfread import DBF
for r in DBF(sys.argv[1], encoding="cp1252"):
    print("|".join(str(v).strip() for v in r.values()))' people.dbf) || fail "people.dbf does not read"
  [ "$rows" = $'1|Ann|3\n2|Smith, Jr.|4\n3|say "hi"|5\n4|Zoë|6' ] || fail "rows in people.dbf: $rows"

  expect 0 copy --from people.dbf --to "sqlite:$WORK/t.db#people" --create-table --json s.json
  [ "$(json s.json read)/$(json s.json added)" = 4/4 ] || fail "summary: $(cat s.json)"
  rows=$(sqlite3 -separator '|' t.db "select trim(id), trim(name), trim(qty) from people
                                      order by cast(id as integer)")
  [ "$rows" = $'1|Ann|3\n2|Smith, Jr.|4\n3|say "hi"|5\n4|Zoë|6' ] || fail "rows in SQLite: $rows"

  local before
  before=$(head -c 32 people.dbf | tail -c 24 | od -An -tx1)
  printf '%s\n' 'id,name,qty' '5,Eve,7' >more.csv
  expect 0 copy --from more.csv --to people.dbf --create-table --quiet
  [ "$(/usr/bin/python3 -c 'import sys; from dbfread import DBF; print(len(DBF(sys.argv[1])))' \
      people.dbf)" = 5 ] || fail "the second copy did not append"
  [ "$(head -c 32 people.dbf | tail -c 24 | od -An -tx1)" = "$before" ] ||
    fail "the second copy changed the file's structure"

  # A name the dataset would take as a pattern over the folder is refused.
  cp people.dbf 'p*.dbf'
  expect 3 copy --from 'p*.dbf' --to "sqlite:$WORK/t.db#other"
  has err.txt 'p*.dbf'
  expect 3 copy --from people.csv --to missing/people.dbf
}

# A row the database refuses: exit 1, the row in the DBLink's error data; once the conflicting
# row is corrected, run --errors sends it and nothing else.
refused_row() {
  sqlite3 t.db "create table stock (id integer primary key, code varchar(8) unique, qty integer);
                insert into stock values (100, 'B7', 0);"
  printf '%s\n' 'id,code,qty' '1,A1,1' '2,B7,2' '3,C3,3' >stock.csv
  expect 1 copy --from stock.csv --to "sqlite:$WORK/t.db#stock" --save stock.job --json j.json
  [ "$(json j.json read)/$(json j.json added)/$(json j.json errors)" = 3/2/1 ] ||
    fail "summary: $(cat j.json)"
  [ -s stockCopy.err ] || fail "no error data file"
  [ "$(sqlite3 t.db 'select group_concat(id) from (select id from stock order by id)')" = 1,3,100 ] ||
    fail "rows: $(sqlite3 t.db 'select * from stock')"

  sqlite3 t.db "update stock set code = 'B7-old' where id = 100"
  expect 0 run stock.job --errors --json e.json
  [ "$(json e.json read)/$(json e.json added)/$(json e.json errors)" = 1/1/0 ] ||
    fail "summary of the error run: $(cat e.json)"
  [ "$(sqlite3 t.db "select id from stock where code = 'B7'")" = 2 ] || fail "row 2 not sent"
  [ "$(sqlite3 t.db 'select count(*) from stock')" = 4 ] || fail "rows sent twice"
  # The job reads its source again afterwards, and nothing is left to send.
  expect 0 run stock.job --errors
  has err.txt "Copy: no error data to send"
  expect 1 run stock.job --json again.json
  [ "$(json again.json errors)" = 3 ] || fail "a normal run did not read the file again"
}

# SIGTERM in the middle of a run: exit 2, every row read is either in the table or an error
# row; the log and the error data are written. A second signal ends the process at once.
stop_signal() {
  awk 'BEGIN { print "id,name,qty"; for (i = 1; i <= 100000; i++) printf "%d,name %d,%d\n", i, i, i % 97 }' >big.csv
  "$R" copy --from big.csv --to "sqlite:$WORK/t.db#big" --create-table --save big.job \
    --json j.json >out.txt 2>err.txt &
  local pid=$!
  wait_for err.txt "Copy: started" $pid
  kill -TERM $pid
  wait $pid
  local status=$?
  [ $status -eq 2 ] || { cat err.txt >&2; fail "exit $status after SIGTERM, not 2"; }
  local read added errors stored
  read=$(json j.json read) added=$(json j.json added) errors=$(json j.json errors)
  stored=$(sqlite3 t.db 'select count(*) from big')
  [ "$read" -lt 100000 ] || fail "the run ended before the signal (raise the row count)"
  # Every row counted as written is in the table, and every row read is written or kept.
  [ "$stored" -eq "$added" ] || fail "stored $stored, added $added"
  [ $((stored + errors)) -eq "$read" ] ||
    fail "read $read, stored $stored, added $added, errors $errors"
  [ "$(json j.json status)" = jsStop ] || fail "status $(json j.json status)"
  [ -e bigCopy.err ] && [ -e big.xml ] || fail "no error data or log file: $(ls)"
  has err.txt "Job big: stopped"

  # The second signal, while the stop waits for a database another session has locked.
  rm -f lock.fifo && mkfifo lock.fifo
  sqlite3 t.db <lock.fifo >holder.txt &
  local holder=$!
  exec 3>lock.fifo
  echo "begin exclusive; select 'locked';" >&3
  wait_for holder.txt locked $holder
  "$R" run big.job >out.txt 2>err.txt &
  pid=$!
  wait_for err.txt "Copy: started" $pid
  kill -TERM $pid
  wait_for err.txt "a second signal ends at once" $pid
  kill -TERM $pid
  wait $pid
  status=$?
  exec 3>&-
  wait $holder
  [ $status -eq 2 ] || fail "exit $status after two signals, not 2"
  has err.txt "stopped at once"
}

# validate: a job with an expression that does not translate, and a job whose DBLink waits for
# itself; run refuses both (exit 3).
validate() {
  printf '%s\n' 'id,name' '1,a' >v.csv
  sqlite3 t.db "create table v (id integer, name varchar(9))"
  expect 0 copy --from v.csv --to "sqlite:$WORK/t.db#v" --save good.job --quiet
  expect 0 validate good.job
  [ ! -s out.txt ] || fail "problems in a good job: $(cat out.txt)"

  expect 3 copy --from v.csv --to "sqlite:$WORK/t.db#v" --map 'id=Source.id' \
    --map 'name=Source.nosuch + 1' --save bad.job
  has err.txt "nosuch"
  expect 1 validate bad.job
  has out.txt "bad.job: "
  has out.txt "nosuch"
  [ "$(wc -l <out.txt)" -eq 1 ] || fail "one problem expected: $(cat out.txt)"

  "$R" to-text good.job |
    sed 's/^\( *\)Name = 06 "Copy"$/&\n\1PriorDBLinkName = 06 "Copy"\n\1FRunMode = 02 2/' \
      >cyclic.txt && "$R" to-binary cyclic.txt cyclic.job || fail "cannot make the cyclic job"
  expect 1 validate cyclic.job
  has out.txt "DBLink:Copy will not run"
  expect 3 run cyclic.job --json cyclic.json
  has err.txt "DBLink:Copy will not run"
  [ "$(json cyclic.json result)/$(json cyclic.json exitStatus)" = "not started/3" ] ||
    fail "summary of a job that did not start: $(cat cyclic.json)"
  [ "$(sqlite3 t.db 'select count(*) from v')" = 1 ] || fail "a refused job ran"
}

# A job file that does not load, and wrong command lines: exit 3, the file and the reason.
no_start() {
  expect 3 run missing.job
  has err.txt "pelmora-run: missing.job: Cannot open file"
  printf '%s\n' 'id' '1' >a.csv
  expect 0 copy --from a.csv --to "sqlite:$WORK/t.db#a" --create-table --save a.job --quiet
  head -c 300 a.job >cut.job
  for command in run validate; do
    expect 3 $command cut.job
    [ "$(wc -l <err.txt)" -eq 1 ] || fail "one line expected: $(cat err.txt)"
    has err.txt "pelmora-run: cut.job: "
  done
  expect 3 run
  expect 3 run a.job --no-such-option
  expect 3 run a.job --dblink NoSuchLink
  has err.txt 'the job has no DBLink "NoSuchLink"'
  expect 3 copy --from a.csv
  expect 3 copy --from a.xls --to "sqlite:$WORK/t.db#a"
  expect 3 copy --from a.csv --to "sqlite:$WORK/t.db"
  expect 3 copy --from a.csv --to "sqlite:$WORK/t.db#a" --mode sideways
  expect 3 copy --from a.csv --to a.csv
  for command in run validate copy to-text to-binary show eval; do
    expect 0 $command --help
    has out.txt "Usage"
  done
}

# A password given by the environment never shows, even where the connection fails.
password_hidden() {
  need_servers
  printf '%s\n' 'id' '1' >a.csv
  PELMORA_PASSWORD=$PW expect 3 copy --from a.csv --to "odbc:NoSuchSource#t" --save p.job
  no_password p.job
  has err.txt "NoSuchSource"
  PELMORA_PASSWORD="wrong-$PW" expect 3 copy --from a.csv \
    --to "mysql://$PELMORA_TEST_MARIADB_USER@$PELMORA_TEST_MARIADB_HOST:$PELMORA_TEST_MARIADB_PORT/$PELMORA_TEST_MARIADB_DATABASE#t"
  no_password
  if grep -aqF -- "wrong-" out.txt err.txt; then fail "the wrong password shows"; fi
}

# A job file of two rows into table TABLE, run automatically every day at 09:00 from
# 2026-12-15 (date-time 46371.375, the local time of the injected clock below).
daily_job() {
  printf '%s\n' 'id,name' '1,a' '2,b' >"$1.csv"
  expect 0 copy --from "$1.csv" --to "sqlite:$WORK/t.db#$1" --create-table --save "$1.job" --quiet
  "$R" to-text "$1.job" | python3 -c '
import re, sys
t = sys.stdin.read()
t = re.sub(r"( *)object TScheduleMode FScheduleMode\n", lambda m: m.group(0) + m.group(1) + "  RunMode = 02 1\n", t)
t = re.sub(r" *LastTime = 05 [0-9.]+\n", "", t)
t = re.sub(r"(object TScheduleEveryDay Schedule\n *)StartDateTime = 05 [0-9.]+", r"\g<1>StartDateTime = 05 46371.375", t)
sys.stdout.write(t)' >"$1.txt" && "$R" to-binary "$1.txt" "$1.job" || fail "cannot make $1.job"
}

# group --schedule on a clock that starts ten seconds before 09:00 UTC of 2026-12-15: the
# due job starts once and ends; SIGHUP reloads the file; SIGTERM stops cleanly (exit 0).
group_schedule() {
  export TZ=UTC
  daily_job daily
  daily_job other
  echo "$WORK/daily.job" >g.jbg
  PELMORA_RUN_CLOCK=1797325190 "$R" group g.jbg --schedule >out.txt 2>err.txt &
  local pid=$!
  wait_for err.txt "end daily jsOk read 2 added 2" $pid
  echo "$WORK/other.job" >>g.jbg
  kill -HUP $pid
  wait_for err.txt "reloaded 2 jobs" $pid
  kill -TERM $pid
  wait $pid
  local status=$?
  [ $status -eq 0 ] || fail "exit $status after SIGTERM: $(cat err.txt)"
  has err.txt "stopping every job"
  [ "$(grep -c "start daily" err.txt)" -eq 1 ] || fail "daily started more than once: $(cat err.txt)"
  has err.txt "2026-12-15 08:59:5"
  # Two rows from the copy that made the job, two from the one scheduled run.
  [ "$(sqlite3 t.db 'select count(*) from daily')" = 4 ] || fail "rows: $(sqlite3 t.db 'select count(*) from daily')"
  if grep -qF "start other" err.txt; then fail "other is not due"; fi
}

# group --run-all: every job runs and the command ends; a missing job file is dropped with a
# line; a job with a refused row makes the exit status 1.
group_run_all() {
  printf '%s\n' 'id' '1' '2' >a.csv
  expect 0 copy --from a.csv --to "sqlite:$WORK/t.db#a" --create-table --save a.job --quiet
  expect 0 copy --from a.csv --to "sqlite:$WORK/t.db#b" --create-table --save b.job --quiet
  printf '%s\n' "$WORK/a.job" "$WORK/missing.job" "$WORK/b.job" >g.jbg
  expect 0 group g.jbg
  [ "$(cut -f1 out.txt | tr '\n' ' ')" = "a b " ] || fail "jobs listed: $(cat out.txt)"
  expect 0 group g.jbg --run-all
  has err.txt "missing.job"
  has err.txt "end a jsOk read 2 added 2"
  has err.txt "end b jsOk read 2 added 2"
  [ "$(sqlite3 t.db 'select count(*) from a')/$(sqlite3 t.db 'select count(*) from b')" = 4/4 ] ||
    fail "rows"
  sqlite3 t.db "delete from b; create unique index b_id on b (id); insert into b values (1), (2)"
  expect 1 group g.jbg --run-all
  grep -q "end b js[A-Za-z]* read 2 added 0 updated 0 deleted 0 errors 2" err.txt ||
    fail "refused rows not reported: $(cat err.txt)"
  expect 3 group no-such.jbg
  expect 3 group g.jbg --run-all --schedule
}

# A question a dialog would ask (a text file with more columns than asked about) is answered
# No, which ends the run in error; --yes answers Yes. Either way the question shows.
questions() {
  printf '%s\n' 'a,b,c' '1,2,3' >wide.csv
  sqlite3 t.db "create table wide (a integer, b integer, c integer)"
  # Asked while the job is built: it cannot start.
  expect 3 copy --from wide.csv --from-option max-fields-warn=2 --to "sqlite:$WORK/t.db#wide"
  grep -q "^pelmora-run: .*3 fields.* No$" err.txt || fail "the question and its answer: $(cat err.txt)"
  expect 0 copy --from wide.csv --from-option max-fields-warn=2 --to "sqlite:$WORK/t.db#wide" \
    --save wide.job --yes
  grep -q "^pelmora-run: .*3 fields.* Yes$" err.txt || fail "the question and its answer: $(cat err.txt)"
  # Asked while the job runs: the run fails and writes nothing.
  expect 1 run wide.job
  grep -q "^pelmora-run: .*3 fields.* No$" err.txt || fail "the question and its answer: $(cat err.txt)"
  [ "$(sqlite3 t.db 'select count(*) from wide')" = 1 ] || fail "rows written after No"
  expect 0 run wide.job --yes
  [ "$(sqlite3 t.db 'select count(*) from wide')" = 2 ] || fail "no row written after Yes"
}

# Progress: redrawn in place on a terminal (a pseudo-terminal through script), plain lines
# without control sequences otherwise, the summary at the end in both.
progress() {
  # Enough rows that the run outlasts several progress ticks (a quarter second each) on a fast
  # machine too: a run that ends before the second tick has nothing to redraw.
  awk 'BEGIN { print "id,name"; for (i = 1; i <= 300000; i++) printf "%d,name %d\n", i, i }' >p.csv
  expect 0 copy --from p.csv --to "sqlite:$WORK/t.db#plain" --create-table
  if grep -q $'\x1b' err.txt; then fail "control sequences without a terminal"; fi
  has err.txt "Copy: js"
  has err.txt "  Copy: jsOk  read 300000  added 300000"
  script -qec "'$R' copy --from p.csv --to 'sqlite:$WORK/t.db#tty' --create-table" /dev/null \
    >tty.txt 2>&1 || fail "the run on a terminal failed: $(cat tty.txt)"
  grep -q $'\x1b\\[1A\r\x1b\\[J' tty.txt || fail "no redrawn line on a terminal: $(head -c 500 tty.txt)"
  has tty.txt "  Copy: jsOk  read 300000  added 300000"
}

case $CASE in
  copy_sqlite) copy_and_run sqlite ;;
  copy_mysql) copy_and_run mysql ;;
  copy_mariadb_odbc) copy_and_run mariadb-odbc ;;
  copy_postgresql_odbc) copy_and_run postgresql-odbc ;;
  copy_dbase) copy_dbase ;;
  refused_row) refused_row ;;
  stop_signal) stop_signal ;;
  validate) validate ;;
  no_start) no_start ;;
  password_hidden) password_hidden ;;
  group_schedule) group_schedule ;;
  group_run_all) group_run_all ;;
  progress) progress ;;
  questions) questions ;;
  *) fail "no such case" ;;
esac
exit 0
