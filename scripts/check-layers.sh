#!/bin/bash
# Fails when a source folder includes a header of a folder above it.
# Layers, lowest first; folders on one line share a layer and may include each other
# only where listed as a pair below.
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

declare -A rank=(
  [platform]=0
  [persistence]=1
  [libutil]=2
  [datalayer]=3
  [expression]=4
  [engine/environment]=5
  [engine/datasets]=6
  [engine/exports]=6
  [engine/jobs]=7
  [engine/flowchart]=7
  [engine]=7
  [editor]=8
  [cli]=8
  [app]=9
)
# A job holds its flow chart and the chart holds jobs: one layer, two folders.
same_layer_pairs=" engine/exports:engine/datasets engine/jobs:engine/flowchart engine/flowchart:engine/jobs engine:engine/jobs engine:engine/flowchart "

# The folder of a path: the longest key of rank that prefixes it.
folder_of() {
  local path="$1" best=""
  for f in "${!rank[@]}"; do
    if [[ "$path" == "$f/"* && ${#f} -gt ${#best} ]]; then best="$f"; fi
  done
  printf '%s' "$best"
}

status=0
while IFS= read -r file; do
  own=$(folder_of "$file")
  [[ -z "$own" ]] && continue
  while IFS= read -r header; do
    target=$(folder_of "$header")
    [[ -z "$target" || "$target" == "$own" ]] && continue
    if (( rank[$target] < rank[$own] )); then continue; fi
    if [[ "$same_layer_pairs" == *" $own:$target "* ]]; then continue; fi
    echo "$file includes $header: $target is not below $own" >&2
    status=1
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files -- '*.h' '*.cpp' | grep -vE '^(tests|bench|fuzz)/')

if (( status == 0 )); then echo "include layers: every folder includes only folders below it"; fi
exit $status
