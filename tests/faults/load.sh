# Load (sourced by faults.sh): twenty jobs of three DBLinks each (L1 after L0, L2 beside
# them), from CSV files into SQLite, MariaDB and PostgreSQL tables in turn, run by one group
# under MaxRunJobs 8. A watchdog ends a run that stalls (a deadlock); the peak resident size
# stays under RSS_BOUND_MB; every table holds exactly the rows of its source and the group
# reports every job ended ok.
need_servers
JOBS=20
if [ "$FULL" = 1 ]; then TOTAL=10000000; else TOTAL=200000; fi
# Rows are streamed and committed in bounded batches: memory must not grow with the row count.
RSS_BOUND_MB=400
PER_LINK=$((TOTAL / (JOBS * 3)))
mkdir -p home
printf 'TPF0\nobject TXFEnvironment\n  MaxRunJobs = 02 8\nend\n' >env.txt
"$R" to-binary env.txt home/XFCore.env || fail "cannot write the options"

big_csv $PER_LINK src.csv
backends=(sqlite mysql postgresql)
: >g.jbg
for ((j = 0; j < JOBS; j++)); do
  backend=${backends[$((j % 3))]}
  for k in 0 1 2; do
    ln -sf src.csv "j${j}_$k.csv"
    keyed_table "$backend" "load_${j}_$k"
  done
  # A one-DBLink job made by copy (one row), then turned into three DBLinks.
  printf '%s\n' 'id,name,qty' '1,name 1,1' >one.csv
  PELMORA_PASSWORD=$PW expect 0 copy --from one.csv --to "$(target "$backend" "load_${j}_0")" \
    --save "j$j.job" --quiet
  sql "$backend" "delete from load_${j}_0" >/dev/null
  "$R" to-text "j$j.job" >one.txt &&
    python3 "$HERE/three_links.py" one.txt "$WORK/j${j}_" "load_${j}_" >three.txt &&
    "$R" to-binary three.txt "j$j.job" || fail "cannot make j$j.job"
  echo "$WORK/j$j.job" >>g.jbg
done

# The watchdog: the whole group within WATCHDOG seconds, or a deadlock is assumed.
WATCHDOG=$([ "$FULL" = 1 ] && echo 1500 || echo 240)
/usr/bin/time -f '%M' -o rss.txt timeout -s KILL $WATCHDOG "$R" group g.jbg --run-all \
  >out.txt 2>err.txt
status=$?
[ $status -ne 137 ] || fail "the group did not end within $WATCHDOG s (a deadlock?): $(tail -5 err.txt)"
[ $status -eq 0 ] || fail "group --run-all exited $status: $(grep -v ' js' err.txt | tail -5)"
rss_kb=$(tail -n 1 rss.txt)
[ "$rss_kb" -lt $((RSS_BOUND_MB * 1024)) ] || fail "peak resident size $((rss_kb / 1024)) MB"
ended=$(grep -c "end j[0-9]* jsOk read $((PER_LINK * 3)) added $((PER_LINK * 3))" err.txt)
[ "$ended" -eq $JOBS ] || fail "$ended of $JOBS jobs ended ok with every row: $(grep 'end j' err.txt | head -5)"
# MaxRunJobs holds: eight jobs start, the rest wait until one ends. (Later lines prove less:
# the line of a job that ended may follow the start its freed slot allowed, as the threads
# that print them race.)
first=$(python3 -c '
import re, sys
started = 0
for line in open(sys.argv[1]):
    if re.search(r" end j\d+ ", line): break
    if re.search(r" start j\d+", line): started += 1
print(started)' err.txt)
[ "$first" -eq 8 ] || fail "$first jobs started before the first ended, under MaxRunJobs 8"
for ((j = 0; j < JOBS; j++)); do
  backend=${backends[$((j % 3))]}
  for k in 0 1 2; do
    [ "$(prefix "$backend" "load_${j}_$k")" = $PER_LINK ] || fail "load_${j}_$k: not every row once"
    sql "$backend" "drop table load_${j}_$k" >/dev/null
  done
done
note "$JOBS jobs x 3 DBLinks, $((PER_LINK * JOBS * 3)) rows, MaxRunJobs 8: peak RSS $((rss_kb / 1024)) MB (bound $RSS_BOUND_MB MB)"
