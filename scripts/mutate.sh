#!/bin/sh
# The mutation check of the lines changed since a base revision: see
# scripts/mutate/mutate.py, and the README's Tests section.
exec python3 "$(dirname "$0")/mutate/mutate.py" "$@"
