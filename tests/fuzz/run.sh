#!/usr/bin/env bash
# run.sh TARGET SECONDS WORKDIR CORPUS: runs a libFuzzer target for SECONDS
# from its committed corpus; new inputs go to WORKDIR (kept out of the source
# tree). Prints the executions, the time and the coverage reached; a crash,
# a failed check, a leak or an input slower than 5 s fails the run, and its
# input is left in WORKDIR/crashes/.
set -euo pipefail
target=$(realpath "$1") seconds=$2 work=$3 corpus=$(realpath "$4")
mkdir -p "$work/new" "$work/crashes"
work=$(realpath "$work")
log="$work/last.log"
status=0
"$target" "$work/new" "$corpus" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$work/crashes/" >"$log" 2>&1 || status=$?
name=$(basename "$target")
runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
time=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$log" | grep -o 'in [0-9]*' | grep -o '[0-9]*' || echo "$seconds")
cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || echo '?')
echo "$name: $runs executions in $time s, coverage $cov edges, corpus $(ls "$corpus" | wc -l) seeds + $(ls "$work/new" | wc -l) new"
if [ "$status" != 0 ]; then
  tail -n 60 "$log" >&2
  echo "$name: FAILED (exit $status); inputs in $work/crashes/" >&2
  exit 1
fi
