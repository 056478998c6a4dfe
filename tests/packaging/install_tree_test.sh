#!/bin/sh
# install_tree_test.sh BUILD_DIR: cmake --install into a temporary DESTDIR,
# then the installed tree checked as a user meets it; and a prefix that
# cannot be written fails with CMake's own error.
set -u
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/checks.sh"

echo "installing into a temporary DESTDIR"
DESTDIR="$work/root" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "cmake --install: exit code $?"; }
check_installed "$work/root/usr"

echo "installing below a file, a prefix that cannot be written"
: >"$work/file"
if cmake --install "$build" --prefix "$work/file/usr" >"$work/bad.log" 2>&1; then
  fail "cmake --install into a prefix below a file succeeded"
fi
grep -q "CMake Error" "$work/bad.log" && grep -q "$work/file/usr" "$work/bad.log" ||
  { cat "$work/bad.log" >&2; fail "no CMake error naming the prefix"; }
echo "ok"
