#!/bin/sh
# The mutation check of the lines changed since a base revision: see
# scripts/mutate/mutate.py, and the README's Tests section.
command -v python3 >/dev/null || { echo "mutate.sh: no python3: install the Debian package python3" >&2; exit 2; }
exec python3 "$(dirname "$0")/mutate/mutate.py" "$@"
