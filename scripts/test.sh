#!/bin/sh
# Every test: the suite built normally, the suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz target for
# a bounded time.  FUZZ_SECONDS (default 60) bounds the fuzzing.
set -eu
cd "$(dirname "$0")/.."
jobs="$(nproc)"

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=ON -DBUILD_BENCH=OFF >/dev/null
cmake --build build-sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-sanitize --output-on-failure -j"$jobs"

if [ -f fuzz/CMakeLists.txt ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON -DSANITIZE=ON \
    -DBUILD_BENCH=OFF >/dev/null
  cmake --build build-fuzz -j"$jobs" --target fuzz_clipboard
  mkdir -p build-fuzz/corpus
  build-fuzz/fuzz/fuzz_clipboard -max_total_time="${FUZZ_SECONDS:-60}" build-fuzz/corpus fuzz/corpus
fi
echo "all tests passed"
