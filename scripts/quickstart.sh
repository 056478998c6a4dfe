#!/bin/sh
# The main job: installs what is missing, builds the programs (tavik,
# ormend2 and tavik-place, nothing else), and draws ormend2's figure offscreen into ormend2.png and
# tavik's clipboard listing into tavik.png.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target tavik ormend2 tavik-place
build/bin/ormend2 --platform=offscreen --screenshot=ormend2.png
echo "ormend2: figure drawn, ormend2.png written"
build/bin/tavik --platform=offscreen --script=docs/tavik-demo.script --screenshot=tavik.png
echo "tavik: clipboard listed, tavik.png written"
