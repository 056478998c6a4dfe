#!/bin/sh
# Stryker's command runner runs this in its sandbox, once with no mutant
# and then once per mutant, with the mutant's id in
# __STRYKER_ACTIVE_MUTANT__.  The sandbox's script carries every mutant at
# once, each switched on by that id; in the browser the id comes from a line
# put before the script.  Stryker runs a few of these at once in the one
# sandbox: each takes a free slot, with a copy of the sandbox and a build of
# its own, where the page is built into the programs again (only its assets
# and the links) and the page's browser tests run on them.
set -eu
slot=0
until mkdir "mutate-slot-$slot.lock" 2>/dev/null; do slot=$((slot + 1)); done
lock=$PWD/mutate-slot-$slot.lock
trap 'rmdir "$lock"' EXIT
trap 'exit 1' INT TERM
copy=mutate-worker-$slot
if [ ! -d "$copy" ]; then
  mkdir "$copy.new"
  tar -c --exclude='./mutate-*' . | tar -x -C "$copy.new"
  mv "$copy.new" "$copy"
fi
# Each part of the page's script (the mutated ones carry their mutants) with
# the id in a line of its own before it: the parts are one script in the
# page, and whichever comes first sets it.
for part in platform/tracepage/page/*.js; do
  {
    if [ -n "${__STRYKER_ACTIVE_MUTANT__:-}" ]; then
      printf "globalThis.__stryker__ = globalThis.__stryker__ || { activeMutant: '%s' };\n" "$__STRYKER_ACTIVE_MUTANT__"
    fi
    cat "$part"
  } >"$copy/$part"
done
cd "$copy"
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCH=OFF >build.log
cmake --build build -j"${MUTATE_CORES:-4}" --target tavik ormend2 >>build.log
cd build && ctest -j"${MUTATE_CORES:-4}" --stop-on-failure -R '^tracepage_[a-z]+_[a-z0-9]+$'
