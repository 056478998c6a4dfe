#!/bin/sh
# Stryker's command runner runs this in its sandbox (a copy of the tree),
# once with no mutant and then once per mutant, with the mutant's id in
# __STRYKER_ACTIVE_MUTANT__.  Stryker's script carries every mutant at
# once, each switched on by that id; in the browser the id comes from a line
# put before the script, the page is built into the programs again (only
# its assets and the links), and the page's browser tests run on them.
set -eu
page=platform/tracepage/page/page.js
[ -f "$page.all" ] || cp "$page" "$page.all"
{
  if [ -n "${__STRYKER_ACTIVE_MUTANT__:-}" ]; then
    printf "'use strict'; globalThis.__stryker__ = { activeMutant: '%s' };\n" "$__STRYKER_ACTIVE_MUTANT__"
  fi
  cat "$page.all"
} >"$page.next"
mv "$page.next" "$page"
[ -f build-mutate/CMakeCache.txt ] ||
  cmake -S . -B build-mutate -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCH=OFF >build-mutate.log
cmake --build build-mutate -j"${MUTATE_CORES:-4}" --target tavik ormend2 >>build-mutate.log
cd build-mutate && ctest -j"${MUTATE_CORES:-4}" --stop-on-failure -R '^tracepage_[a-z]+$'
