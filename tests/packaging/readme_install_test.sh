#!/bin/sh
# readme_install_test.sh SOURCE_DIR: the README's install commands, run
# exactly as written (the first sh block under "## Installing") in a fresh
# copy of the source with no build directory, then the installed tree
# checked as a user meets it.  Two stand-ins only: sudo runs the command as
# it is, into a DESTDIR, and nproc answers at most 8 (a shared machine).
set -u
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/checks.sh"

echo "reading the install commands from the README"
awk '/^## Installing/ { at = 1; next } at && /^```sh$/ { inside = 1; next }
     inside && /^```$/ { exit } inside' "$src/README.md" >"$work/commands.sh"
[ -s "$work/commands.sh" ] || fail "no sh block under '## Installing' in the README"
cat "$work/commands.sh"

echo "copying the source, without any build directory"
mkdir "$work/src"
(cd "$src" && tar -cf - --exclude='./build*' --exclude=./.git .) | (cd "$work/src" && tar -xf -) ||
  fail "cannot copy the source"

mkdir "$work/shims"
printf '#!/bin/sh\nexec "$@"\n' >"$work/shims/sudo"
printf '#!/bin/sh\nn=$(/usr/bin/nproc "$@")\n[ "$n" -gt 8 ] && n=8\necho "$n"\n' >"$work/shims/nproc"
chmod +x "$work/shims/sudo" "$work/shims/nproc"

echo "running them"
(cd "$work/src" && PATH="$work/shims:$PATH" DESTDIR="$work/root" sh -e "$work/commands.sh") >"$work/run.log" 2>&1
rc=$?
[ $rc -eq 0 ] || { tail -n 40 "$work/run.log" >&2; fail "the README's install commands: exit code $rc"; }
check_installed "$work/root/usr/local"
echo "ok"
