#!/bin/sh
# Serves the page of the web build (scripts/web-build.sh) on a loopback
# port, as any static file server would: serve-web.sh [PORT] (default
# 8025), then open http://127.0.0.1:PORT/ in a browser.  The page isolates
# itself through its service worker, so the server needs no setting of
# its own.  WEB_BUILD_DIR as for web-build.sh.
set -eu
cd "$(dirname "$0")/.."
page=${WEB_BUILD_DIR:-build-web}/programs/page
port=${1:-8025}
if [ ! -f "$page/index.html" ]; then
  echo "serve-web.sh: no page in $page: run scripts/web-build.sh first" >&2
  exit 1
fi
echo "serve-web.sh: the page is at http://127.0.0.1:$port/ (Ctrl-C stops)"
exec python3 -m http.server --bind 127.0.0.1 --directory "$page" "$port"
