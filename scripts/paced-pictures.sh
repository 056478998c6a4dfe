#!/bin/sh
# paced-pictures.sh [--replace-docs] [BUILD_DIR]: ormend2's first drawing
# caught at a quarter and at half of its 29524 triangles, and at its end:
# paced-quarter.png, paced-half.png and paced-end.png, into
# BUILD_DIR/pictures/ (BUILD_DIR: build), or over the README's pictures in
# docs/ with --replace-docs.  Each picture is taken at a triangle, by the
# script's "at PeekMessage N:" (the drawing polls once before each
# triangle), not at a time, so that a picture taken twice is the same
# picture.  The drawing runs offscreen at full speed: --pace would change
# only how long it takes, not what is drawn at a given triangle.
set -eu
cd "$(dirname "$0")/.."
out=""
case ${1:-} in --replace-docs) out=docs; shift ;; esac
build=${1:-build}
out=${out:-$build/pictures}
mkdir -p "$out"
script=$(mktemp)
trap 'rm -f "$script"' EXIT
cat >"$script" <<END
at PeekMessage 7381: screenshot $out/paced-quarter.png
at PeekMessage 14762: screenshot $out/paced-half.png
END
"$build/bin/ormend2" --platform=offscreen --script="$script" --screenshot="$out/paced-end.png"
echo "paced-pictures.sh: $out/paced-quarter.png, paced-half.png and paced-end.png written"
