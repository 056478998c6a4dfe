#!/bin/sh
# x11-screenshots.sh [--replace-docs] [BUILD_DIR]: each program in its window
# under openbox on a virtual X server (xvfb-run), with the frame, taken by
# xwd from the server and converted to PNG: ormend2 shows its figure and a
# fan of rubber lines; tavik lists a clipboard that xclip holds.  Writes
# BUILD_DIR/pictures/ormend2-window.png and tavik-window.png (BUILD_DIR:
# build); --replace-docs writes them over the README's pictures in docs/
# instead.  Run after a build, from anywhere; BUILD_DIR is taken from the
# checkout.
set -eu
cd "$(dirname "$0")/.."
out=""
case ${1:-} in --replace-docs) out=docs; shift ;; esac
build=${1:-build}
out=${out:-$build/pictures}
mkdir -p "$out"
if [ -z "${X11_SCREENSHOTS_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 800x600x24 -noreset" env X11_SCREENSHOTS_DISPLAY=1 OUT="$out" BUILD="$build" "$0"
fi
out=$OUT build=$BUILD

# Waits until the command succeeds, for at most ten seconds.
wait_for() {
  n=0
  until "$@" >/dev/null 2>&1; do
    n=$((n + 1))
    [ "$n" -lt 200 ] || { echo "x11-screenshots.sh: timed out waiting for: $*" >&2; exit 1; }
    sleep 0.05
  done
}

# The window of the program with that pid, once it shows.
window_of() { wait_for xdotool search --onlyvisible --pid "$1"; xdotool search --onlyvisible --pid "$1" | head -1; }

# Saves the window with its frame as OUT/NAME-window.png.
shoot() {
  set -- "$1" "$2" $(xprop -id "$2" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  geometry=$(xwininfo -id "$2" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
    /Width/ {w = $2} /Height/ {h = $2} END {print w, h, x, y}')
  set -- "$@" $geometry  # name window left right top bottom width height x y
  xwd -root -silent | convert xwd:- -crop "$(($7 + $3 + $4))x$(($8 + $5 + $6))+$(($9 - $3))+$((${10} - $5))" \
    +repage "$out/$1-window.png"
}

openbox --sm-disable 2>/dev/null &
wait_for sh -c 'xprop -root _NET_WORKAREA | grep -q " = "'

"$build/bin/ormend2" --platform=x11 &
pid=$!
w=$(window_of $pid)
wait_for sh -c "xprop -id $w _NET_WM_NAME | grep -q ' s\\.\"'"
xdotool mousemove --window "$w" 320 40 mousedown 1
for p in "40 460" "200 460" "440 460" "600 460"; do xdotool mousemove --window "$w" $p; done
xdotool mouseup 1
sleep 0.5  # the last line presented
shoot ormend2 "$w"
kill $pid

printf 'Hello from xclip' | xclip -selection clipboard 2>/dev/null
"$build/bin/tavik" --platform=x11 &
pid=$!
w=$(window_of $pid)
sleep 0.5  # the listing presented
shoot tavik "$w"
kill $pid
echo "x11-screenshots.sh: $out/ormend2-window.png and $out/tavik-window.png written"
