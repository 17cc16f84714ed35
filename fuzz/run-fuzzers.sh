#!/usr/bin/env bash
# Runs every fuzz target of a fuzz tree (`fuzz_targets` built) for SECONDS each, from its
# seeds and the corpus that earlier runs saved in the tree. New finds join that corpus; an
# input that fails is written into the tree, to become a regression case.
# Usage: fuzz/run-fuzzers.sh BUILD_DIR SECONDS [--quiet]
#   --quiet: each target's output goes to BUILD_DIR/NAME.log, shown only when it fails.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $# -lt 2 ]]; then
  echo "usage: $0 BUILD_DIR SECONDS [--quiet]" >&2
  exit 2
fi
build=$1
seconds=$2
quiet=${3:-}

# target | corpus folder in the tree | seeds in the source tree | options
targets=(
  "fuzz_object_reader|corpus|tests/data/persistence|"
  "fuzz_chart_text|corpus-chart-text|tests/data/chart_text|"
  "fuzz_expression|corpus-expression|fuzz/expression_seeds|-max_len=512"
  "fuzz_text_file|corpus-text-file|fuzz/text_file_seeds|"
  "fuzz_job_file|corpus-job-file|fuzz/job_file_seeds|"
  "fuzz_dbase_table|corpus-dbase-table|fuzz/dbase_table_seeds|-max_len=4096"
  "fuzz_options_file|corpus-options-file|fuzz/options_file_seeds|-max_len=2048"
  "fuzz_job_group_file|corpus-job-group-file|fuzz/job_group_file_seeds|-max_len=512"
  "fuzz_table_file|corpus-table-file|fuzz/table_file_seeds|-max_len=4096"
  "fuzz_metadata_xml|corpus-metadata-xml|fuzz/metadata_xml_seeds|-max_len=8192"
)

status=0
for row in "${targets[@]}"; do
  IFS='|' read -r name corpus seeds options <<<"$row"
  read -r -a options <<<"$options"
  mkdir -p "$build/$corpus"
  # A hang is a finding too: no input may take 30 s.
  command=("$build/bin/$name" "$build/$corpus" "$seeds" "-max_total_time=$seconds"
           -timeout=30 "-artifact_prefix=$build/$name-" "${options[@]}")
  if [[ $quiet != --quiet ]]; then
    "${command[@]}" || status=1
    continue
  fi
  log="$build/$name.log"
  if "${command[@]}" >"$log" 2>&1; then
    echo "$name: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$log" || echo 'finished')," \
      "corpus $(find "$build/$corpus" -type f | wc -l) inputs"
  else
    tail -n 60 "$log"
    echo "$name FAILED (whole output in $log, a failing input in $build/$name-*)" >&2
    status=1
  fi
done
exit $status
