#!/usr/bin/env bash
# scripts/test runs a failed test once more outside CI and names it when it
# passes then; in CI (--ci) a test that fails once fails the run. Stand-ins
# for install-deps, cmake and ctest (a test "Flaky" that fails its first run)
# report what the script asked of them.
#   scripts_test_rerun_test.sh <source root>
set -euo pipefail
src=${1:?source root}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/scripts" "$tree/bin"
cp "$src/scripts/test" "$tree/scripts/test"
printf '#!/bin/sh\nexit 0\n' >"$tree/scripts/install-deps"
printf '#!/bin/sh\nexit 0\n' >"$tree/bin/cmake"
cat >"$tree/bin/ctest" <<'SH'
#!/bin/sh
echo "ctest $*" >>"$WB_STAND_IN_CALLS"
build=$2
log="$build/Testing/Temporary/LastTestsFailed.log"
mkdir -p "$(dirname "$log")"
case " $* " in
  *" --rerun-failed "*) [ "$WB_STAND_IN_RERUN" = pass ] && { rm -f "$log"; exit 0; }; exit 8 ;;
esac
echo "7:Flaky" >"$log"
exit 8
SH
chmod +x "$tree/scripts/test" "$tree/scripts/install-deps" "$tree/bin/cmake" "$tree/bin/ctest"

status=0
fail() { echo "### $*"; status=1; }
# run <mode> <rerun outcome>: sets out, code and calls.
run() {
  : >"$tree/calls"
  code=0
  out=$(PATH="$tree/bin:$PATH" WB_STAND_IN_CALLS="$tree/calls" WB_STAND_IN_RERUN=$2 \
        "$tree/scripts/test" $1 -L host 2>&1) || code=$?
  calls=$(grep -c '^ctest' "$tree/calls" || true)
}

run "" pass
[ "$code" = 0 ] || fail "developer run: a test that passed on its second run failed the run ($code)"
[ "$calls" = 2 ] || fail "developer run: ctest ran $calls times, not 2"
grep -q -- "--rerun-failed -L host" "$tree/calls" || fail "the second run is not of the failed tests: $(cat "$tree/calls")"
grep -q "passed only on a second run.*Flaky" <<<"$out" || fail "the run does not name the test that needed a second run: $out"

run "" fail
[ "$code" != 0 ] || fail "developer run: a test that failed twice passed the run"

run --ci pass
[ "$code" != 0 ] || fail "CI run: a test that failed once passed the run"
[ "$calls" = 1 ] || fail "CI run: ctest ran $calls times, not once"
grep -q "repeat" "$tree/calls" && fail "CI run: ctest repeats tests: $(cat "$tree/calls")"
exit $status
