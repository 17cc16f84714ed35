#!/bin/sh
# pelmora-run copy into export files: a SQLite table into CSV (checked byte for byte), HTML
# (every row as many cells as headings) and XML (well-formed); a refused mode leaves nothing.
#   export_copy.sh RUNNER WORK_FOLDER TEST_DATA_FOLDER
set -eu
R=$1
WORK=$2/export_copy
DATA=$3
rm -rf "$WORK" && mkdir -p "$WORK" && cd "$WORK"
fail() { echo "export_copy: $*" >&2; exit 1; }

sqlite3 t.db "CREATE TABLE t (id integer, name varchar(20), amount real);
INSERT INTO t VALUES (1, 'Ann', 1.5), (2, 'Smith, Jr.', NULL), (3, 'say \"hi\"', -2);"
"$R" copy --quiet --from "sqlite:$WORK/t.db#t" --to out.csv >/dev/null || fail "copy to CSV"
printf '"id","name","amount"\r\n1,"Ann",1.5\r\n2,"Smith, Jr.",\r\n3,"say ""hi""",-2\r\n' >want.csv
cmp out.csv want.csv || fail "CSV differs: $(cat -A out.csv)"

"$R" copy --quiet --from "sqlite:$WORK/t.db#t" --to out.html >/dev/null || fail "copy to HTML"
cells=$(python3 "$DATA/exports/html_cells.py" out.html | sort -u)
[ "$cells" = 3 ] || fail "HTML rows with other than 3 cells: $cells"

"$R" copy --quiet --from "sqlite:$WORK/t.db#t" --to out.xml >/dev/null || fail "copy to XML"
xmllint --noout out.xml || fail "XML not well-formed"
[ "$(grep -c '<ROW' out.xml)" = 3 ] || fail "XML rows"

# Only append makes sense for a file; the previous file stays as it was.
if "$R" copy --quiet --from "sqlite:$WORK/t.db#t" --to out.csv --mode update --key id \
  >/dev/null 2>&1; then fail "update into an export file was taken"; fi
cmp out.csv want.csv || fail "a refused copy changed the file"
echo "export_copy: ok"
