#!/usr/bin/env bash
# scripts/install-deps removes the policy file a killed run of it left (the
# machine's own one back in its place), and leaves the file of a run still
# going and the machine's own. Runs with every package installed (scripts/test
# installs them before any test), so the script installs nothing.
#   install_deps_policy_test.sh <source root>
set -euo pipefail
src=${1:?source root}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
policy="$dir/policy-rc.d"
boot=$(cat /proc/sys/kernel/random/boot_id)
ended=$(sh -c 'echo $$')  # a process that has ended
mark="# written by scripts/install-deps for the run"
machine=$'#!/bin/sh\n# the machine\'s own\nexit 0'

status=0
fail() { echo "### $*"; status=1; }
# write <owner> <boot>: a file as a run of the script writes it.
write() { printf '#!/bin/sh\n%s %s of boot %s\nexit 101\n' "$mark" "$1" "$2" >"$policy"; chmod +x "$policy"; }
run() { WB_POLICY_RC_D="$policy" "$src/scripts/install-deps" 2>"$dir/err" || fail "$1: exit $? $(cat "$dir/err")"; }

write "$ended" "$boot"
run "ended run"
[ -e "$policy" ] && fail "the file of an ended run stays"

write "$ended" "$boot"
printf '%s\n' "$machine" >"$policy.install-deps"
run "ended run with the machine's file saved"
[ "$(cat "$policy" 2>/dev/null)" = "$machine" ] || fail "the machine's own file is not back"
[ -e "$policy.install-deps" ] && fail "the saved copy stays"

write $$ "00000000-0000-0000-0000-000000000000"
run "run of another boot"
[ -e "$policy" ] && fail "the file of a run before the last boot stays"

write $$ "$boot"
run "run still going"
grep -q "^$mark $$ " "$policy" || fail "the file of a run still going was touched"

printf '%s\n' "$machine" >"$policy"
chmod +x "$policy"
run "the machine's own file"
[ "$(cat "$policy")" = "$machine" ] || fail "the machine's own file was touched"
exit $status
