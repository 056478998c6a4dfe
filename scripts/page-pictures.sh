#!/bin/sh
# page-pictures.sh BUILD_DIR [OUT_DIR]: the trace pages of the two demo
# scripts (docs/ormend2-demo.script, docs/tavik-demo.script), taken in
# headless Chromium as OUT_DIR/ormend2-page.png and tavik-page.png. OUT_DIR is
# the build directory unless given (docs/ to retake the docs' pictures).
set -eu
[ $# -ge 1 ] || { echo "usage: page-pictures.sh BUILD_DIR [OUT_DIR]" >&2; exit 2; }
build=$1
out=${2:-$1}
here=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$build/bin/ormend2" --platform=offscreen --script="$here/docs/ormend2-demo.script" \
    --trace-page="$tmp/ormend2.html"
"$build/bin/tavik" --platform=offscreen --script="$here/docs/tavik-demo.script" \
    --trace-page="$tmp/tavik.html"

# Debian's python3 has selenium; another python3 first on PATH may not.
python=python3
python3 -c 'import selenium' 2>/dev/null || python=/usr/bin/python3
PYTHONPATH="$here/tests/platform/tracepage/support" "$python" - "$tmp" "$out" <<'PY'
import os, sys
from selenium.webdriver.common.by import By
from browser import Browser

tmp, out = sys.argv[1], sys.argv[2]
with Browser(1280, 1800) as b:
    # ormend2: the tree opened where the first drawing was stopped
    b.open(os.path.join(tmp, 'ormend2.html'))
    b.driver.find_element(By.CSS_SELECTOR, '.lane-script .mark').click()
    b.driver.save_screenshot(os.path.join(out, 'ormend2-page.png'))
    b.open(os.path.join(tmp, 'tavik.html'))
    b.driver.find_element(By.CSS_SELECTOR, '.lane-paint .mark').click()
    b.driver.save_screenshot(os.path.join(out, 'tavik-page.png'))
PY
echo "page-pictures: $out/ormend2-page.png $out/tavik-page.png"
