# The disk fills (sourced by faults.sh): a target, and the job file, error data and log, on a
# small tmpfs. A full disk ends the run with a clear error, the files written before stay
# whole, nothing is reported written that is not, and no temporary file is left behind.
[ "$(id -u)" -eq 0 ] || { echo "mounting the small filesystem needs root"; exit 77; }
FULL_DIR=$WORK/full
mkdir -p "$FULL_DIR"
mount -t tmpfs -o size=2m,mode=0755 pelmora-faults "$FULL_DIR" ||
  { echo "cannot mount a tmpfs here"; exit 77; }
# Unmounted however the scenario ends.
trap 'status=$?; umount -l "$FULL_DIR" 2>/dev/null; [ $status -eq 0 ] && rm -rf "$WORK"' EXIT

# fill FREE: the filesystem keeps FREE bytes free.
fill() {
  rm -f "$FULL_DIR/filler"
  local avail
  avail=$(df --output=avail -B1 "$FULL_DIR" | tail -n 1)
  [ "$avail" -gt "$1" ] && head -c $((avail - $1)) /dev/zero >"$FULL_DIR/filler"
  sync
}

no_temp_left() {
  local left
  left=$(find "$FULL_DIR" -name '*.tmp*' | wc -l)
  [ "$left" -eq 0 ] || fail "temporary files left: $(find "$FULL_DIR" -name '*.tmp*')"
}

# A SQLite target that outgrows the disk: exit 1 with the database's message; the rows the
# summary counts as added are those in the table, a prefix of the source.
big_csv 100000 big.csv
sqlite3 "$FULL_DIR/t.db" "create table big (id integer primary key, name varchar(40), qty integer)"
fill 1048576
expect 1 copy --from big.csv --to "sqlite:$FULL_DIR/t.db#big" --save big.job --json big.json
grep -qiE 'full|space' err.txt || fail "no clear message: $(tail -3 err.txt)"
rm -f "$FULL_DIR/filler"
stored=$(sqlite3 "$FULL_DIR/t.db" "select count(*) from big") || fail "the database does not open"
[ "$stored" -eq "$(json big.json added)" ] && [ "$stored" -lt 100000 ] ||
  fail "stored $stored, reported $(cat big.json)"
[ "$(sqlite3 "$FULL_DIR/t.db" "select count(*), coalesce(max(id), 0) from big")" = "$stored|$stored" ] ||
  fail "not a prefix of the source"
note "target: $stored rows written before the disk filled, as counted; $(grep -m 1 -iE 'full|space' err.txt | cut -c 1-160)"

# The job file, its error data and its log on the full disk: refused rows to keep, a log to
# write, the job to save. Each save fails with a message; the files stay as they were.
rm -f "$FULL_DIR"/*
sqlite3 t.db "create table k (id integer primary key, name varchar(40), qty integer);
              insert into k values (1, 'x', 0), (2, 'x', 0);"
big_csv 2000 some.csv
expect 1 copy --from some.csv --to "sqlite:$WORK/t.db#k" --save "$FULL_DIR/k.job" --json k.json
[ -s "$FULL_DIR/k.job" ] && [ -s "$FULL_DIR/kCopy.err" ] && [ -s "$FULL_DIR/k.xml" ] ||
  fail "the first run left no files: $(ls "$FULL_DIR")"
mkdir before && cp -p "$FULL_DIR"/k* before/
sqlite3 t.db "delete from k where id > 2"
big_csv 20000 some.csv
fill 0
expect 1 run "$FULL_DIR/k.job" --json k2.json
# Each file the run could not save is named in a message.
for f in k.job kCopy.err k.xml; do
  grep -qF "$f" err.txt || fail "nothing says $f was not saved: $(grep -i space err.txt)"
done
no_temp_left
for f in k.job kCopy.err k.xml; do
  cmp -s "before/$f" "$FULL_DIR/$f" || fail "$f changed although the disk was full"
done
[ "$(sqlite3 t.db 'select count(*) from k')" -eq $(( $(json k2.json added) + 2 )) ] ||
  fail "added $(json k2.json added), the table holds $(sqlite3 t.db 'select count(*) from k')"
rm -f "$FULL_DIR/filler"
( cd "$FULL_DIR" && files_open )
note "job, error data and log kept whole; $(grep -m 1 -i 'space' err.txt | cut -c 1-160)"
