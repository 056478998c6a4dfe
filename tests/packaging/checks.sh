# checks.sh: the checks of an installed tree, shared by the install and the
# package tests.  Each prints what it checks; a fault ends the test with a
# line saying what is wrong.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The files a user gets, below the prefix: the programs, their pages, menu
# entries and icons, the package's documents.  Anything else is a fault.
expected_files() {
  for p in ormend2 tavik; do
    echo "bin/$p"
    echo "share/applications/$p.desktop"
    echo "share/man/man1/$p.1.gz"
    for n in 16 22 24 32 48 64 128 256; do echo "share/icons/hicolor/${n}x$n/apps/$p.png"; done
  done
  echo bin/tavik-place
  echo share/man/man1/tavik-place.1.gz
  echo share/man/man5/win16-script.5.gz
  echo share/doc/win16-programs/copyright
  echo share/doc/win16-programs/changelog.gz
}

# check_manifest ROOT: the files under ROOT are exactly the expected ones.
check_manifest() {
  echo "checking the installed files"
  (cd "$1" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort) >"$work/installed.txt"
  expected_files | LC_ALL=C sort >"$work/expected.txt"
  diff -u "$work/expected.txt" "$work/installed.txt" >&2 || fail "installed files differ from the expected (- missing, + extra)"
}

# check_programs ROOT: each program starts from ROOT/bin: --version names the
# module, and an offscreen run writes its screenshot.
check_programs() {
  for p in tavik ormend2; do
    echo "running $p --version and offscreen"
    v=$("$1/bin/$p" --version) || fail "$p --version: exit code $?"
    upper=$(echo "$p" | tr a-z A-Z)
    case $v in "$upper "*) ;; *) fail "$p --version printed '$v'" ;; esac
    "$1/bin/$p" --platform=offscreen --screenshot="$work/$p.png" || fail "$p offscreen: exit code $?"
    case $(file -b "$work/$p.png") in
      "PNG image data, "[1-9]*" x "[1-9]*", 8-bit/color RGB,"*) ;;
      *) fail "$p offscreen: the screenshot is $(file -b "$work/$p.png")" ;;
    esac
  done
  echo "running tavik-place --version and its usage"
  v=$("$1/bin/tavik-place" --version) || fail "tavik-place --version: exit code $?"
  case $v in "PLACE "*) ;; *) fail "tavik-place --version printed '$v'" ;; esac
  "$1/bin/tavik-place" --platform=offscreen -- --help 2>&1 | grep -q "^usage: tavik-place" || fail "tavik-place: no usage"
}

# check_pages ROOT: every manual page renders at 80 columns with no warning.
check_pages() {
  for page in "$1"/share/man/man*/*; do
    echo "rendering $(basename "$page")"
    MANWIDTH=80 man --warnings -l "$page" >"$work/page.txt" 2>"$work/page.err" || fail "$page: man failed"
    [ -s "$work/page.err" ] && { cat "$work/page.err" >&2; fail "$page: warnings"; }
    grep -q "^NAME" "$work/page.txt" || fail "$page: no NAME section"
  done
}

# check_entries ROOT: desktop-file-validate accepts every menu entry, whose
# program is installed and whose icon is in the theme.
check_entries() {
  for entry in "$1"/share/applications/*.desktop; do
    echo "validating $(basename "$entry")"
    desktop-file-validate "$entry" >&2 || fail "$entry: not valid"
    exe=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [ -x "$1/bin/$exe" ] || fail "$entry: Exec=$exe is not installed"
    [ -f "$1/share/icons/hicolor/48x48/apps/$icon.png" ] || fail "$entry: Icon=$icon is not in the theme"
  done
}

# check_icons ROOT: each icon is a PNG of the size of its directory.
check_icons() {
  echo "checking the icons' sizes"
  for icon in "$1"/share/icons/hicolor/*/apps/*.png; do
    n=$(basename "$(dirname "$(dirname "$icon")")")
    want="PNG image data, ${n%x*} x ${n#*x}"
    case $(file -b "$icon") in "$want,"*) ;; *) fail "$icon: $(file -b "$icon")" ;; esac
  done
}

# check_installed ROOT: all of the above.
check_installed() {
  check_manifest "$1"
  check_programs "$1"
  check_pages "$1"
  check_entries "$1"
  check_icons "$1"
}
