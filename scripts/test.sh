#!/bin/sh
# Every test, with a short summary:
#   - the normal build: ctest, then each test program once whole and once
#     shuffled (one process for all its tests, so a test that leaves state
#     behind shows), and each one whole under valgrind's memcheck, which sees
#     the reads of uninitialised memory that the sanitizers do not (but for
#     the X11 and Wayland tests: the code they test runs in the programs
#     they start, not under memcheck, and their deadlines are for programs
#     at full speed);
#   - the build under AddressSanitizer and UndefinedBehaviorSanitizer: ctest,
#     and each test program whole and shuffled;
#   - the libFuzzer targets, FUZZ_SECONDS in all (default 60; 0: none),
#     split evenly;
#   - the WebAssembly build (scripts/web-build.sh, in build-web/): its
#     offscreen runs under node and its page in headless Chromium, against
#     the normal build's programs (tests/platform/drivers/web/).
# Each step's whole output goes to a log in its build directory, and a step
# that fails prints its log.  The last line counts the ctest tests, the
# program runs and the fuzz runs that passed and failed (a build that fails
# counts as one failure); the exit status is 0 only when nothing failed.
# Each long step says what it does as it starts and, every 30 s while it
# runs, its time and where it is (the build's percentage, the latest test).
# JOBS (default: the number of processors) is how many run at once.
set -u
self="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
cd "$(dirname "$0")/.." || exit 2
jobs="${JOBS:-$(nproc)}"
fuzz_seconds="${FUZZ_SECONDS:-60}"
passed=0
failed=0
# Tests start display servers of their own: none may reach the user's.
unset DISPLAY

# note PASSED FAILED: adds to the counts.
note() {
  passed=$((passed + $1))
  failed=$((failed + $2))
}

# run LOG COMMAND...: runs the command with all its output in LOG.
run() {
  log=$1
  shift
  "$@" </dev/null >"$log" 2>&1
}

# progress LOG: the latest progress line of a build (make's "[ 63%] ..."),
# of ctest ("87/512 Test #87: ...") or of libFuzzer ("#4096 pulse ..."),
# cut to fit a line.
progress() {
  grep -E '^\[ *[0-9]+%\]|Test +#[0-9]+:|^#[0-9]+|^(ok|FAIL) +[a-z]|^web-build\.sh: ' "$1" 2>/dev/null | tail -n 1 | cut -c 1-60
}

# heartbeat WHAT LOG: a line every 30 s while the step runs, with its time
# and where it is; ended by step().
heartbeat() {
  beat_start=$(date +%s) n=0
  while sleep 1; do
    n=$((n + 1))
    [ $((n % 30)) -eq 0 ] && echo "...   $1: $(($(date +%s) - beat_start)) s: $(progress "$2")"
  done
}

# step WHAT LOG COMMAND...: says what starts, runs the command as run()
# does with a heartbeat beside it, and returns its status.
step() {
  what=$1
  shift
  echo "...   $what (log: $1)"
  heartbeat "$what" "$1" &
  beat=$!
  run "$@"
  rc=$?
  kill "$beat"
  wait "$beat" 2>/dev/null
  return $rc
}

# show_failure WHAT LOG: the line for a failed step, then its log (of
# ctest's, what the tests that passed did not write).
show_failure() {
  echo "FAIL  $1 (log: $2)"
  grep -v -E '^ *Start +[0-9]+: |Passed +[0-9.]+ sec$' "$2" | sed 's/^/    /'
}

# configure_and_build DIR TARGETS CMAKE-OPTIONS...: TARGETS "" is all of them.
configure_and_build() {
  into=$1 targets=$2
  shift 2
  cmake -S . -B "$into" "$@" || return
  # shellcheck disable=SC2086
  cmake --build "$into" -j"$jobs" ${targets:+--target $targets}
}

# build NAME DIR TARGETS CMAKE-OPTIONS...: false when it fails.
build() {
  name=$1 dir=$2
  shift 2
  mkdir -p "$dir"
  start=$(date +%s)
  if step "$name: building $dir/" "$dir/build.log" configure_and_build "$dir" "$@"; then
    echo "ok    $name: built ($(($(date +%s) - start)) s)"
    return 0
  fi
  note 0 1
  show_failure "$name: build" "$dir/build.log"
  return 1
}

# suite NAME DIR: ctest in DIR; its closing lines are the summary.
suite() {
  name=$1 dir=$2
  step "$name: ctest in $dir/" "$dir/ctest.log" ctest --test-dir "$dir" --output-on-failure -j"$jobs"
  rc=$?
  closing=$(grep -E '^[0-9]+% tests passed' "$dir/ctest.log")
  total=$(echo "$closing" | sed -n 's/.* out of \([0-9]*\).*/\1/p')
  bad=$(echo "$closing" | sed -n 's/.*, \([0-9]*\) tests failed.*/\1/p')
  if [ -z "$total" ]; then
    note 0 1
    show_failure "$name: ctest ended without its summary" "$dir/ctest.log"
    return
  fi
  note $((total - bad)) "$bad"
  if [ "$rc" -eq 0 ]; then
    echo "ok    $name: ctest: $closing"
  else
    show_failure "$name: ctest: $closing" "$dir/ctest.log"
  fi
}

# run_program MODE PROGRAM: a program that hangs is stopped after 10 minutes.
run_program() {
  case $1 in
    whole) timeout 600 "$2" ;;
    shuffled) timeout 600 "$2" --gtest_shuffle ;;
    memcheck) timeout 600 valgrind -q --error-exitcode=99 --leak-check=no "$2" ;;
  esac
}

# programs NAME DIR MODE...: runs every test program listed in DIR's
# test-programs.txt once per MODE: whole, shuffled (a new random order each
# time; the log names its seed), memcheck.  As many run at once as there
# are processors, each through this script's --run-program.
programs() {
  name=$1 dir=$2
  shift 2
  mkdir -p "$dir/programs"
  start=$(date +%s) runs="$dir/programs/runs.txt"
  : >"$runs"
  while read -r program; do
    program=${program#"$PWD"/}  # relative: a word, wherever the checkout is
    for mode in "$@"; do
      case $mode:$program in memcheck:*/tests/platform/drivers/x11/* | memcheck:*/tests/platform/loader/platform_choice_test) continue ;; esac
      log="$dir/programs/$(basename "$program").$mode.log"
      rm -f "$log.failed"
      echo "$mode $program $log" >>"$runs"
    done
  done <"$dir/test-programs.txt"
  : >"$runs.done"
  echo "...   $name: $(wc -l <"$runs") runs of the test programs, $* (logs: $dir/programs/)"
  heartbeat_runs "$name" "$runs" &
  beat=$!
  xargs -n 3 -P "$jobs" sh "$self" --run-program <"$runs"
  kill "$beat"
  wait "$beat" 2>/dev/null
  n=0 bad=0
  while read -r mode program log; do
    if [ -e "$log.failed" ]; then
      bad=$((bad + 1))
      show_failure "$name: $(basename "$program") run $mode" "$log"
    else
      n=$((n + 1))
    fi
  done <"$runs"
  note "$n" "$bad"
  summary="runs of the test programs, $* ($(($(date +%s) - start)) s)"
  if [ "$bad" -eq 0 ]; then
    echo "ok    $name: $n $summary"
  else
    echo "FAIL  $name: $bad of $((n + bad)) $summary"
  fi
}

# heartbeat_runs NAME RUNS: a line every 30 s with the runs done so far.
heartbeat_runs() {
  beat_start=$(date +%s) n=0
  while sleep 1; do
    n=$((n + 1))
    [ $((n % 30)) -eq 0 ] &&
      echo "...   $1: $(($(date +%s) - beat_start)) s: $(wc -l <"$2.done") of $(wc -l <"$2") runs done"
  done
}

# fuzz TARGET SECONDS: runs build-fuzz's TARGET on a corpus of this run's
# own, seeded from the repository's fuzz/corpus-NAME, with fuzz/NAME.dict
# where there is one.  An input that takes 10 s is a finding: nothing hangs.
fuzz() {
  target=$1 seconds=$2
  name=${target#fuzz_}
  work="build-fuzz/corpus-$name"
  log="build-fuzz/$target.log"
  dict=""
  [ -f "fuzz/$name.dict" ] && dict="-dict=fuzz/$name.dict"
  mkdir -p "$work"
  # shellcheck disable=SC2086
  if step "$target: fuzzing $seconds s" "$log" "build-fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/$target-" $dict "$work" "fuzz/corpus-$name"; then
    note 1 0
    inputs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    cov=$(grep -E '^#[0-9]+.*(DONE|pulse|NEW|REDUCE)' "$log" | tail -n 1 | sed -n 's/.* cov: \([0-9]*\).*/\1/p')
    echo "ok    $target: $seconds s, $inputs inputs, coverage $cov"
  else
    note 0 1
    show_failure "$target: a finding (the input is beside the log)" "$log"
  fi
}

# web_cases WHAT LOG COMMAND...: a step whose command prints one "ok NAME"
# or "FAIL NAME: why" line a case; each case counts.
web_cases() {
  cases=$1 cases_log=$2
  shift 2
  start=$(date +%s)
  step "web: $cases" "$cases_log" "$@"
  n=$(grep -c '^ok ' "$cases_log")
  bad=$(grep -c '^FAIL ' "$cases_log")
  note "$n" "$bad"
  if [ "$bad" -eq 0 ] && [ "$n" -gt 0 ]; then
    echo "ok    web: $cases: $n cases ($(($(date +%s) - start)) s)"
  else
    [ "$n" -gt 0 ] || note 0 1
    show_failure "web: $cases: $bad of $((n + bad)) cases failed" "$cases_log"
  fi
}

# web: the WebAssembly build, then its cases against the normal build's
# programs: the offscreen runs under node, and the page in headless Chromium.
web() {
  mkdir -p build-web
  start=$(date +%s)
  if ! step "web: building build-web/ (scripts/web-build.sh)" build-web/build.log env JOBS="$jobs" scripts/web-build.sh; then
    note 0 1
    show_failure "web: build" build-web/build.log
    return
  fi
  echo "ok    web: built ($(($(date +%s) - start)) s)"
  web_cases "offscreen runs under node as the native ones" build-web/node-runs.log \
    tests/platform/drivers/web/node_runs.sh build/bin build-web/programs/bin build-web/node-runs
  web_cases "the page in headless Chromium" build-web/page-tests.log \
    node tests/platform/drivers/web/page_test.mjs build/bin build-web/programs/page build-web/page-tests
}

# --run-program MODE PROGRAM LOG: one run for programs(), from xargs.
if [ "${1:-}" = --run-program ]; then
  run "$4" run_program "$2" "$3" || : >"$4.failed"
  echo "$3" >>"$(dirname "$4")/runs.txt.done"
  exit 0
fi

if build normal build "" -DCMAKE_BUILD_TYPE=Release; then
  suite normal build
  programs normal build whole shuffled memcheck
  web
fi

export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
if build sanitize build-sanitize "" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=ON -DBUILD_BENCH=OFF; then
  suite sanitize build-sanitize
  programs sanitize build-sanitize whole shuffled
fi

targets="fuzz_clipboard fuzz_script fuzz_compound_text"
count=$(echo "$targets" | wc -w)
each=$((fuzz_seconds / count))
# libFuzzer takes a time of 0 for no limit at all
[ "$fuzz_seconds" -gt 0 ] && [ "$each" -lt 1 ] && each=1
if [ "$fuzz_seconds" -gt 0 ] && build fuzz build-fuzz "$targets" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON -DSANITIZE=ON -DBUILD_BENCH=OFF; then
  for t in $targets; do fuzz "$t" "$each"; done
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
