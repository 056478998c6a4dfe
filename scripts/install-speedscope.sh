#!/bin/sh
# Installs speedscope, the flame-graph viewer that the tests open the trace's
# JSON in, from its pinned version and lock file (npm ci) into
# tests/platform/tracepage/support/speedscope/node_modules; does nothing
# when that version is there already.
set -eu
dir="$(cd "$(dirname "$0")/.." && pwd)/tests/platform/tracepage/support/speedscope"
want=$(sed -n 's/.*"speedscope": *"\([^"]*\)".*/\1/p' "$dir/package.json")
have=$(sed -n 's/^ *"version": *"\([^"]*\)".*/\1/p' "$dir/node_modules/speedscope/package.json" 2>/dev/null | head -n 1)
[ "$have" = "$want" ] && exit 0
if ! command -v npm >/dev/null 2>&1; then
  echo "install-speedscope.sh: npm is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
echo "installing: speedscope $want (npm ci)"
# No install scripts: the viewer is a built page, and nothing of it needs to run here.
npm ci --prefix "$dir" --no-audit --no-fund --ignore-scripts --loglevel=error
