#!/bin/sh
# Runs one libFuzzer target for a bounded number of inputs or, with SECONDS
# above 0, for that long, seeded from its checked-in corpus folder.
# Usage: run_fuzzer.sh BINARY RUNS SECONDS WORKDIR CORPUS_ROOT [SEEDS]
#   WORKDIR      the build tree's folder of the target: its log and crash files
#   CORPUS_ROOT  where the corpus grows, kept across runs as CORPUS_ROOT/<target>;
#                empty, or a folder that cannot be made or is not ours, keeps it in
#                WORKDIR/corpus
# The fuzzer's output goes to WORKDIR/fuzz.log; its end is printed, and on a
# failure every crash, leak, timeout or out-of-memory input in base64 so that
# the log of the run holds the reproducer.
set -u
bin=$1 runs=$2 seconds=$3 work=$4 root=$5 seeds=${6:-}
target=$(basename "$bin")

mkdir -p "$work" || exit 1
corpus=
if [ -n "$root" ]; then
  if mkdir -p "$root/$target" 2>/dev/null && [ -O "$root/$target" ] && [ -w "$root/$target" ]; then
    corpus=$root/$target
  else
    echo "note: cannot use $root/$target for the corpus; it stays in $work/corpus"
  fi
fi
if [ -z "$corpus" ]; then
  corpus=$work/corpus
  mkdir -p "$corpus" || exit 1
fi
artifacts=$work/artifacts
rm -rf "$artifacts"
mkdir -p "$artifacts" || exit 1

if [ "$seconds" -gt 0 ]; then budget=-max_total_time=$seconds; else budget=-runs=$runs; fi
set -- "$budget" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus"
[ -n "$seeds" ] && [ -d "$seeds" ] && set -- "$@" "$seeds"
echo "$target: $budget, corpus $corpus${seeds:+, seeds $seeds}"
"$bin" "$@" >"$work/fuzz.log" 2>&1
status=$?

if [ "$status" -eq 0 ]; then
  tail -n 25 "$work/fuzz.log"
  exit 0
fi
tail -n 150 "$work/fuzz.log"
for input in "$artifacts"/*; do
  [ -f "$input" ] || continue
  echo "### reproducer $(basename "$input") ($(wc -c <"$input") bytes), base64:"
  base64 "$input"
  echo "### end of reproducer; decode with base64 -d into a file and run: $target FILE"
done
echo "### $target failed with status $status (full output: $work/fuzz.log)"
exit "$status"
