#!/bin/bash
# Installs the build into a temporary prefix, validates the desktop entry and
# starts the installed executable away from the build tree: it must find
# every resource, copy its back ends' start-up lines to standard error with
# --log-to-stderr and end cleanly on SIGTERM.
set -u
build=$1
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "install"; }
for file in bin/wavebox-utility share/wavebox-utility/Settings_Table.plist share/wavebox-utility/strings \
            share/wavebox-utility/images/Wavebox-8.png share/applications/wavebox-utility.desktop \
            share/icons/hicolor/scalable/apps/wavebox-utility.svg; do
  [ -e "$work/prefix/$file" ] || fail "$file not installed"
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$work/prefix/share/applications/wavebox-utility.desktop" || fail "desktop entry"
else
  echo "desktop-file-validate missing (scripts/install-deps installs it)"; exit 77
fi

# The program discovers the network it finds, so it runs in a network
# namespace of its own (loopback only) and without the system bus (no
# discovery daemon, no Wi-Fi service): nothing it sends leaves this test.
if ! unshare --net true 2>/dev/null; then
  echo "no network namespace can be made here (needs root)"; exit 77
fi
# Away from the build tree, with a home of its own.
mkdir -p "$work/home" "$work/run"
cd "$work/run" || fail "cd"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" DBUS_SESSION_BUS_ADDRESS= \
  DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-system-bus" \
  unshare --net "$work/prefix/bin/wavebox-utility" --log-to-stderr 2>"$work/stderr.log" &
pid=$!
for _ in $(seq 50); do
  grep -q "resources in" "$work/stderr.log" && break
  sleep 0.1
done
sleep 0.5
kill -TERM "$pid"
wait "$pid"
status=$?
pid=
cat "$work/stderr.log"
grep -q "resources in $work/prefix/share/wavebox-utility" "$work/stderr.log" || fail "installed resources not used"
# (The absent system bus is no resource.)
! grep -Ei "unreadable|missing|no such file" "$work/stderr.log" | grep -v "system bus" || fail "a resource is missing"
# The back ends are made once the application and the copy to standard
# error are up: the Wi-Fi choice's line reaches the terminal.
grep -q "Wi-Fi: " "$work/stderr.log" || fail "the Wi-Fi back end's start-up line is not on standard error"
[ "$status" -eq 0 ] || fail "exit status $status on SIGTERM"
echo "PASS"
