#!/bin/sh
# paced-pictures.sh [BUILD_DIR] [OUT_DIR]: ormend2 drawn with --pace=30 on an
# X server of its own (Xvfb), its window taken from the server with xwd at a
# quarter and a half of the drawing's 2.7 s and at its end, as
# OUT_DIR/paced-quarter.png, paced-half.png and paced-end.png (ImageMagick).
set -eu
build=${1:-build}
out=${2:-docs}
tmp=$(mktemp -d)
xvfb=""
prog=""
cleanup() {
    [ -z "$prog" ] || kill "$prog" 2>/dev/null || true
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT

# A display of its own: Xvfb picks a free one and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.05; done
display=:$(cat "$tmp/display")

"$build/bin/ormend2" --platform=x11 --display="$display" --pace=30 &
prog=$!
window=""
for _ in $(seq 200); do
    window=$(DISPLAY=$display xdotool search --onlyvisible --pid "$prog" 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    sleep 0.01
done
[ -n "$window" ] || { echo "paced-pictures: no window" >&2; exit 1; }

shot() {
    DISPLAY=$display xwd -silent -id "$window" >"$tmp/$1.xwd"
    convert "xwd:$tmp/$1.xwd" "$out/paced-$1.png"
}
sleep 0.66
shot quarter
sleep 0.66
shot half
for _ in $(seq 500); do
    DISPLAY=$display xprop -id "$window" _NET_WM_NAME | grep -q ' s\.' && break
    sleep 0.02
done
shot end
DISPLAY=$display xprop -id "$window" _NET_WM_NAME
