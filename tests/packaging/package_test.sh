#!/bin/sh
# package_test.sh SOURCE_DIR BUILD_DIR: the Debian package built by CPack
# from BUILD_DIR, checked as a packager would: its contents and control
# fields, lintian, and the programs run from the unpacked package offscreen
# and on an X server of the test's own.  Then a configure without the X11
# libraries, which must stop naming the Debian package that has them.
set -u
source=$1
build=$2
work=$(mktemp -d)
xvfb="" prog=""
cleanup() {
  [ -z "$prog" ] || kill "$prog" 2>/dev/null
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/checks.sh"

echo "building the package with cpack"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack: exit code $?"; }
deb=$(ls "$work"/pkg/*.deb)

echo "checking dpkg-deb --contents"
dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' | LC_ALL=C sort >"$work/contents.txt"
expected_files | LC_ALL=C sort >"$work/expected.txt"
diff -u "$work/expected.txt" "$work/contents.txt" >&2 || fail "the package's files differ from the expected"
dpkg-deb --contents "$deb" | awk '$1 ~ /^-/ && $2 != "root/root" {bad = 1} END {exit bad}' ||
  fail "files in the package not owned by root"

echo "checking the control fields"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libxcb1 libxcb-shm0 libxcb-xfixes0 libpng16-16 libfreetype6 libfontconfig1 libpixman-1-0 libc6; do
  echo "$depends" | grep -q "\b$lib\b" || fail "Depends lacks $lib: $depends"
done
version=$(dpkg-deb -f "$deb" Version)
logged=$(sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p' "$source/packaging/changelog")
[ "$version" = "$logged" ] || fail "package version $version, changelog's $logged"
dpkg-deb -f "$deb" Description | grep -q "tavik: Simple Table driven Windows program" ||
  fail "the description lacks tavik's module description"
dpkg-deb -f "$deb" Description | grep -q "ormend2: Sample Windows program, extra message loop" ||
  fail "the description lacks ormend2's module description"

echo "running lintian"
lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
grep -v "running with root privileges" "$work/lintian.log" >&2
grep -q "^E: " "$work/lintian.log" && fail "lintian found errors"

echo "unpacking with dpkg-deb -x"
dpkg-deb -x "$deb" "$work/root"
check_installed "$work/root/usr"

echo "starting an X server of the test's own"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 600); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; fail "Xvfb named no display"; }
display=:$(cat "$work/display")
for p in tavik ormend2; do
  echo "running the unpacked $p on $display"
  "$work/root/usr/bin/$p" --platform=x11 --display="$display" 2>"$work/$p.err" &
  prog=$!
  window=""
  for _ in $(seq 400); do
    window=$(DISPLAY=$display xdotool search --onlyvisible --pid "$prog" 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    kill -0 "$prog" 2>/dev/null || { cat "$work/$p.err" >&2; fail "$p ended before it showed a window"; }
    sleep 0.05
  done
  [ -n "$window" ] || fail "$p showed no window"
  # The menu entry's StartupWMClass is the class the window names, and the
  # window offers the icon.
  class=$(sed -n 's/^StartupWMClass=//p' "$work/root/usr/share/applications/$p.desktop")
  DISPLAY=$display xprop -id "$window" WM_CLASS | grep -q "\"$class\"\$" ||
    fail "$p: WM_CLASS $(DISPLAY=$display xprop -id "$window" WM_CLASS), menu entry $class"
  # The window's icon at 16 and 32 pixels is the theme's PNG of that size,
  # pixel for pixel (ARGB words against the PNG's RGBA bytes).
  DISPLAY=$display xprop -id "$window" -notype -f _NET_WM_ICON 32c _NET_WM_ICON |
    sed 's/^[^=]*= //' | tr -d ' ' | tr ',' '\n' >"$work/$p.icon"
  for n in 16 32; do
    convert "$work/root/usr/share/icons/hicolor/${n}x$n/apps/$p.png" -depth 8 rgba:- |
      od -An -v -tu1 -w4 | awk '{printf "%.0f\n", $4 * 16777216 + $1 * 65536 + $2 * 256 + $3}' >"$work/$p.png.$n"
    # The window's sizes follow one another: width, height, then the pixels.
    awk -v n="$n" '{ v[NR] = $0 }
      END { for (i = 1; i < NR; i += 2 + v[i] * v[i + 1])
              if (v[i] == n && v[i + 1] == n) { for (k = 0; k < n * n; k++) print v[i + 2 + k]; exit } }
    ' "$work/$p.icon" >"$work/$p.window.$n"
    cmp -s "$work/$p.png.$n" "$work/$p.window.$n" || fail "$p: the window's ${n}x$n icon is not the theme's"
  done
  kill "$prog"
  wait "$prog" 2>/dev/null
  prog=""
done

echo "configuring without the X11 libraries"
# A pkg-config directory with every module of this machine but XCB's.
mkdir "$work/pc"
for dir in $(pkg-config --variable pc_path pkg-config | tr : ' '); do
  [ -d "$dir" ] && for pc in "$dir"/*.pc; do
    case $(basename "$pc") in xcb*.pc) ;; *) ln -sf "$pc" "$work/pc/" ;; esac
  done
done
if PKG_CONFIG_LIBDIR="$work/pc" cmake -S "$source" -B "$work/no-x11" >"$work/no-x11.log" 2>&1; then
  fail "the configure without XCB succeeded"
fi
grep -q "libxcb1-dev" "$work/no-x11.log" || { cat "$work/no-x11.log" >&2; fail "the error does not name libxcb1-dev"; }
grep -q "libxcb-shm0-dev" "$work/no-x11.log" || fail "the error does not name libxcb-shm0-dev"
echo "ok"
