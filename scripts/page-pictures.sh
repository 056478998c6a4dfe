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

# The browser is driven as the page's tests drive it (puppeteer-core, from
# scripts/install-deps.sh); tall enough for the call tree under the flame chart's stacks.
node --input-type=module - "$here" "$tmp" "$out" <<'JS'
import path from 'node:path';
import { pathToFileURL } from 'node:url';
const [here, tmp, out] = process.argv.slice(2);
const { Browser } = await import(pathToFileURL(path.join(here, 'tests', 'platform', 'tracepage', 'support', 'browser.mjs')).href);
const b = await Browser.launch('chromium', { width: 1280, height: 2200 });
try {
  // ormend2: the tree opened where the first drawing was stopped
  await b.open(path.join(tmp, 'ormend2.html'));
  await (await b.page.$('.lane-script .mark')).click();
  await b.page.screenshot({ path: path.join(out, 'ormend2-page.png') });
  await b.open(path.join(tmp, 'tavik.html'));
  await (await b.page.$('.lane-paint .mark')).click();
  await b.page.screenshot({ path: path.join(out, 'tavik-page.png') });
} finally {
  await b.close();
}
JS
echo "page-pictures: $out/ormend2-page.png $out/tavik-page.png"
