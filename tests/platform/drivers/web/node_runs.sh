#!/bin/sh
# The web build's offscreen runs under node against the native build's:
#   node_runs.sh NATIVE-BIN WEB-BIN WORK [CASE...]
# runs each case of cases.txt (or those named) with both programs, each in
# a directory of its own under WORK/CASE/, and compares the exit code,
# standard output and error, the trace and every file written (the
# screenshots, the trace page) byte for byte, and the files' modes.  One
# line per case, "ok NAME" or "FAIL NAME: what differs" with the
# difference; the exit status is the number of cases that failed.
set -u
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../../../.." && pwd)
native=$(cd "$1" && pwd)
web=$(cd "$2" && pwd)
mkdir -p "$3"
work=$(cd "$3" && pwd)
shift 3
# emscripten's loader takes node's fetch for a browser's: off.
node="node --no-experimental-fetch"
failed=0

# The drawing time in ormend2's caption is the wall clock's seconds (its
# stopwatch reads time()): the only part of a run that is not the same
# every time, natively too.  The trace page's mark of the caption has it
# as its reading too.
steady() { sed -e 's/vessik: [0-9.]* s\./vessik: N s./g' -e 's/"reading":"[0-9.]*"/"reading":"N"/g' "$1"; }

# The WebAssembly build cannot read the program's frames: a page's rows are
# compared without them (each row's fifth field, and the table of stacks).
frameless() {
  $node -e '
    const fs = require("fs"), at = /(<script type="application\/json" id="run-data">)([\s\S]*?)(<\/script>)/;
    const html = fs.readFileSync(process.argv[1], "latin1"), m = at.exec(html);
    if (!m) { process.stdout.write(html); process.exit(0); }
    const data = JSON.parse(m[2]);
    delete data.stacks;
    data.rows = data.rows.map((r) => (Array.isArray(r) ? r.slice(0, 4) : r));
    process.stdout.write(html.replace(at, () => m[1] + JSON.stringify(data) + m[3]));
  ' "$1"
}

# side DIR COMMAND...: one run in DIR, its outputs beside it.
side() {
  dir=$1
  shift
  rm -rf "$dir" && mkdir -p "$dir" || return
  (cd "$dir" && "$@" >../"$(basename "$dir")".out 2>../"$(basename "$dir")".err </dev/null
    echo $? >../"$(basename "$dir")".rc)
}

# differs WHAT A B: says what differs, with the difference, and fails.
differs() {
  echo "FAIL $name: $1 differs"
  diff "$2" "$3" | head -n 10 | cut -c 1-200 | sed 's/^/    /'
  cmp "$2" "$3" | sed 's/^/    /'
}

# compare NAME: the two sides of a case; false when they differ.
compare() {
  d="$work/$1"
  for f in rc out err; do
    cmp -s "$d/native.$f" "$d/web.$f" || { differs "the $f" "$d/native.$f" "$d/web.$f"; return 1; }
  done
  # the files with their modes
  (cd "$d/native" && find . -type f -printf '%m %p\n' | sort -k 2) >"$d/native.files"
  (cd "$d/web" && find . -type f -printf '%m %p\n' | sort -k 2) >"$d/web.files"
  cmp -s "$d/native.files" "$d/web.files" || { differs "the files written" "$d/native.files" "$d/web.files"; return 1; }
  while read -r _ f; do
    if [ "$f" = ./trace.txt ] || [ "$f" = ./page.html ]; then
      if [ "$f" = ./page.html ]; then
        frameless "$d/native/$f" >"$d/native.frameless" && steady "$d/native.frameless" >"$d/native.steady"
        frameless "$d/web/$f" >"$d/web.frameless" && steady "$d/web.frameless" >"$d/web.steady"
      else
        steady "$d/native/$f" >"$d/native.steady"
        steady "$d/web/$f" >"$d/web.steady"
      fi
      cmp -s "$d/native.steady" "$d/web.steady" || { differs "$f" "$d/native.steady" "$d/web.steady"; return 1; }
    else
      cmp -s "$d/native/$f" "$d/web/$f" || { differs "$f" "$d/native/$f" "$d/web/$f"; return 1; }
    fi
  done <"$d/native.files"
}

grep -v -e '^#' -e '^ *$' "$here/cases.txt" | while read -r name program script options; do
  if [ $# -gt 0 ]; then
    case " $* " in *" $name "*) ;; *) continue ;; esac
  fi
  args="--trace=trace.txt --screenshot=end.png"
  case $script in
    -) ;;
    scripts/*) args="$args --script=$here/$script" ;;
    *) args="$args --script=$repo/$script" ;;
  esac
  [ "$options" = --version ] && args=""
  # shellcheck disable=SC2086
  side "$work/$name/native" "$native/$program" $args $options
  # shellcheck disable=SC2086
  side "$work/$name/web" $node "$web/$program.js" $args $options
  if compare "$name"; then
    echo "ok   $name (exit $(cat "$work/$name/native.rc"), $(wc -l <"$work/$name/native.files") files)"
  else
    echo "$name" >>"$work/failed.txt"
  fi
done
[ -f "$work/failed.txt" ] && failed=$(wc -l <"$work/failed.txt") && rm -f "$work/failed.txt"
exit "$failed"
