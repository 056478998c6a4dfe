#!/bin/sh
# scripts/mutate.sh on a fixture of its own: a tiny C++ file and its test in a
# git repository made here, with a change whose two mutants are known: the
# clamp's comparison made inclusive gives the same result (a survivor), its
# condition negated does not (caught).  Then what it refuses (also a tree
# whose tests fail unmutated), and an interrupt that leaves nothing behind.
#   mutate_test.sh SCRIPT
set -u
script=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# expect CODE TEXT FILE: the run ended with CODE and said TEXT.
expect() {
  [ "$rc" -eq "$1" ] || fail "exit code $rc, not $1"
  grep -qF -- "$2" "$3" || { fail "no '$2' in the output:"; cat "$3"; }
}

repo=$tmp/repo
mkdir -p "$repo" "$tmp/scratch"
cd "$repo" || exit 1
git init -q -b main && git config user.email t@example.org && git config user.name t
cat >CMakeLists.txt <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(fixture CXX)
enable_testing()
add_executable(clamp_test clamp.cpp clamp_test.cpp)
add_test(NAME clamp COMMAND clamp_test)
CMAKE
cat >clamp_test.cpp <<'CPP'
int clamp(int n, int limit);
int main() { return clamp(3, 5) == 3 && clamp(9, 5) == 5 ? 0 : 1; }
CPP
printf 'int clamp(int n, int limit) {\n  return n;\n}\n' >clamp.cpp
git add . && git commit -qm base
git checkout -qb change
printf 'int clamp(int n, int limit) {\n  if (n > limit) return limit;\n  return n;\n}\n' >clamp.cpp
git commit -qam change
cp clamp.cpp "$tmp/clamp.orig"

# The merge base with main is the default base.
TMPDIR=$tmp/scratch "$script" -j1 >"$tmp/out" 2>&1
rc=$?
expect 1 'survived: clamp.cpp:2: comparison made inclusive' "$tmp/out"
expect 1 '+ if (n >= limit) return limit;' "$tmp/out"
expect 1 '2 planted, 1 caught, 1 survived' "$tmp/out"
grep -q 'survived: .*condition negated' "$tmp/out" && fail "the negated condition was not caught"
cmp -s clamp.cpp "$tmp/clamp.orig" || fail "the working tree was changed"
left() { ls -d "$tmp"/scratch/mutate-* 2>/dev/null; }
[ -z "$(left)" ] || fail "copies left behind: $(left)"

"$script" --base no-such-revision >"$tmp/out" 2>&1
rc=$?
expect 2 '--base no-such-revision: not a revision' "$tmp/out"

echo '// dirty' >>clamp.cpp
"$script" >"$tmp/out" 2>&1
rc=$?
expect 2 'uncommitted changes' "$tmp/out"
git checkout -q clamp.cpp

# Tests that fail before any mutant would make every mutant look caught.
sed -i 's/clamp(9, 5) == 5/clamp(9, 5) == 6/' clamp_test.cpp
git commit -qam "a test that fails"
TMPDIR=$tmp/scratch "$script" -j1 >"$tmp/out" 2>&1
rc=$?
expect 2 'the unmutated tree fails its tests: clamp' "$tmp/out"
git reset -q --hard HEAD~1

# Without cmake on the PATH: one line naming its package.
mkdir "$tmp/bin"
ln -s "$(python3 -c 'import sys; print(sys.executable)')" "$tmp/bin/python3"
for tool in git dirname tar; do ln -s "$(command -v $tool)" "$tmp/bin/$tool"; done
PATH=$tmp/bin "$script" >"$tmp/out" 2>&1
rc=$?
expect 2 'no cmake: install the Debian package cmake' "$tmp/out"
[ "$(wc -l <"$tmp/out")" -eq 1 ] || fail "more than one line for a missing tool"

# Interrupted while its copy builds: the copies go, the tree is as it was.
TMPDIR=$tmp/scratch "$script" -j1 >"$tmp/out" 2>&1 &
pid=$!
for _ in $(seq 600); do
  ls "$tmp"/scratch/mutate-*/copy0/build >/dev/null 2>&1 && break
  sleep 0.1
done
kill -INT $pid
wait $pid
rc=$?
expect 130 'interrupted' "$tmp/out"
cmp -s clamp.cpp "$tmp/clamp.orig" || fail "the working tree was changed"
[ -z "$(left)" ] || fail "copies left behind after the interrupt: $(left)"
[ -z "$(git status --porcelain)" ] || fail "the repository is not clean: $(git status --porcelain)"

[ "$failures" -eq 0 ] && echo "all passed"
[ "$failures" -eq 0 ]
