#!/bin/sh
# Runs one libFuzzer target for a bounded number of inputs, seeded from its
# corpus folder when it has one. Usage: run_fuzzer.sh BINARY RUNS WORKDIR [CORPUS]
set -eu
bin=$1 runs=$2 work=$3 corpus=${4:-}
mkdir -p "$work"
set -- -runs="$runs" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$work/" -print_final_stats=1 "$work"
[ -n "$corpus" ] && [ -d "$corpus" ] && set -- "$@" "$corpus"
exec "$bin" "$@"
