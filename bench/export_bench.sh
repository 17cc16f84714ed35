#!/usr/bin/env bash
# A SQLite table of ROWS rows and five columns (ID integer, NAME text, AMOUNT real, DAY date,
# N integer) written to a CSV file by a DBLink run (`pelmora-run copy --to FILE.csv`) and by
# `sqlite3 -csv DB 'select * from t'` in the same run, RUNS times each, alternating. Prints
# for every run the elapsed and CPU seconds and the peak resident size of both, and the
# DBLink's speed as a ratio of sqlite3's (elapsed and CPU). The machine may be shared: the
# CPU ratio is the steadier one.
#
#   bench/export_bench.sh PELMORA_RUN [ROWS] [RUNS]      (1,000,000 rows, 3 runs by default)
set -euo pipefail

run=$1
rows=${2:-1000000}
runs=${3:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
db=$work/rows.db

sqlite3 "$db" "CREATE TABLE t (ID integer, NAME varchar(40), AMOUNT real, DAY date, N integer);
WITH RECURSIVE c(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM c WHERE k < $rows)
INSERT INTO t SELECT k, printf('customer %09d', k), (k * 7) % 1000000 + (k % 100) / 100.0,
  date('1995-01-01', '+' || (k % 3650) || ' days'), k % 7 FROM c;"

# "elapsed cpu peak_kb" of a command, its output thrown away.
measure() {
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >/dev/null 2>&1
  awk '{ printf "%.2f %.2f %d\n", $1, $2 + $3, $4 }' "$work/time"
}

printf '%-4s %-8s %9s %8s %9s\n' run writer elapsed_s cpu_s peak_mb
for ((i = 1; i <= runs; i++)); do
  read -r ref_e ref_c ref_m < <(measure sh -c "sqlite3 -csv '$db' 'select * from t' > '$work/ref.csv'")
  read -r pel_e pel_c pel_m < <(measure "$run" copy --quiet --from "sqlite:$db#t" --to "$work/out.csv")
  lines=$(($(wc -l <"$work/out.csv") - 1))
  if [[ $lines -ne $rows ]]; then
    echo "the DBLink wrote $lines rows, not $rows" >&2
    exit 1
  fi
  awk -v i="$i" -v re="$ref_e" -v rc="$ref_c" -v rm="$ref_m" -v pe="$pel_e" -v pc="$pel_c" \
    -v pm="$pel_m" 'BEGIN {
      printf "%-4s %-8s %9.2f %8.2f %9.1f\n", i, "sqlite3", re, rc, rm / 1024
      printf "%-4s %-8s %9.2f %8.2f %9.1f\n", i, "dblink", pe, pc, pm / 1024
      printf "%-4s ratio    %9.2f %8.2f   (goal >= 0.80)\n", i, re / pe, rc / (pc > 0 ? pc : 0.01)
    }'
done
