#!/bin/sh
# Installs the Debian packages the build and the tests need (as root, or
# through sudo), skipping those already installed.
set -eu
PACKAGES="build-essential cmake pkg-config clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
libpixman-1-dev libfreetype-dev libfontconfig-dev libpng-dev fonts-dejavu-core valgrind
xvfb x11-utils x11-apps xdotool openbox libxcb1-dev"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
echo "installing:$missing"
$SUDO apt-get update -q
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $missing
