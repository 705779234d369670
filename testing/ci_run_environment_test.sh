#!/usr/bin/env bash
# .ci/run hands scripts/test the environment of a fresh Debian 12, whatever
# the caller's: the system folders as PATH, nothing of a version manager or a
# virtual environment, folders of its own. A stand-in scripts/test reports
# what it got.
#   ci_run_environment_test.sh <source root>
set -euo pipefail
src=${1:?source root}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/.ci" "$tree/scripts" "$tree/shims"
cp "$src/.ci/run" "$tree/.ci/run"
cat >"$tree/scripts/test" <<'SH'
#!/bin/sh
echo "args=$*"
echo "python3=$(command -v python3)"
env
SH
printf '#!/bin/sh\necho 3.99\n' >"$tree/shims/python3"
chmod +x "$tree/.ci/run" "$tree/scripts/test" "$tree/shims/python3"

out=$(PATH="$tree/shims:$PATH" PYENV_VERSION=3.99 PYENV_ROOT="$tree" VIRTUAL_ENV="$tree" \
      PYTHONPATH="$tree" PYTHONHOME="$tree" HOME="$tree" "$tree/.ci/run" -R Zip)

status=0
fail() { echo "### $*"; status=1; }
grep -qx 'args=--ci -R Zip' <<<"$out" || fail "scripts/test did not get '--ci -R Zip'"
grep -qx 'PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin' <<<"$out" ||
  fail "PATH is not the system folders: $(grep '^PATH=' <<<"$out")"
grep -q "^python3=$tree" <<<"$out" && fail "python3 came from the caller's PATH"
leaked=$(grep -E '^(PYENV_[A-Z_]*|VIRTUAL_ENV|PYTHONPATH|PYTHONHOME)=' <<<"$out" || true)
[ -z "$leaked" ] || fail "the caller's environment leaked: $leaked"
grep -qx "HOME=$tree" <<<"$out" && fail "the caller's HOME leaked"
grep -qx 'CI=true' <<<"$out" || fail "CI is not set"
[ $status -eq 0 ] || { echo "$out"; exit 1; }
echo "ci-run environment: ok"
