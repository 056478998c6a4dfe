#!/bin/sh
# Installs the Debian packages that the build and the tests use, skipping
# those already installed: as root, or through sudo.  Without apt-get, or
# when sudo is missing or refuses, it says what to run and exits non-zero.
# When apt knows no source packages, it adds the deb-src entries of
# Debian's archive (below), for the web build's apt-get source.  Then the
# npm packages of package.json, at the versions of its lock file (npm ci),
# unless that lock file is what was installed last.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)

# One package a line, what uses it after the #.
PACKAGES=$(sed 's/#.*//' <<'EOF'
build-essential     # the compilers
cmake
pkg-config
clang               # the fuzz targets
libclang-rt-14-dev  # libFuzzer and the sanitizers' runtime for clang
libgtest-dev
libbenchmark-dev    # bench/
libpixman-1-dev     # regions
libfreetype-dev     # text
libfontconfig-dev
fonts-dejavu-core   # the sans face the text tests draw with
libpng-dev          # screenshots
valgrind            # test.sh: memcheck of the test programs
xvfb                # tests/platform/drivers/x11: a display server of each test's own
xauth               # xvfb-run
x11-utils           # xdpyinfo, xprop, xwininfo
x11-apps            # xwd, xlogo
xdotool
openbox             # a window manager for the tests
imagemagick         # convert: checks our reading of xwd dumps
libxcb1-dev
libxcb-shm0-dev     # the x11 driver: MIT-SHM presentation
libxcb-xfixes0-dev  # the clipboard: owner changes of CLIPBOARD
libxcb-keysyms1-dev # the keys: keysyms of the keyboard's codes
xclip               # tests/platform/drivers/x11: clipboard peers
xsel
xterm               # an Xt owner and requestor: its own targets, COMPOUND_TEXT both ways
tk                  # wish: Tk's clipboard, many targets at once
copyq
xfce4-settings      # xfsettingsd: a clipboard manager that answers SAVE_TARGETS
dbus-daemon         # dbus-run-session: the session bus that xfsettingsd needs
weston              # tests/platform/drivers/x11/wayland: a real compositor, with XWayland
xwayland
wl-clipboard        # wl-copy, wl-paste: the Wayland side of the clipboard
chromium            # tests of the trace page in a real browser, headless
chromium-driver
python3-selenium    # the automation client that drives it
firefox-esr         # the trace page's tests in a second engine, headless
nodejs              # puppeteer-core (package.json): the client that drives both
npm
nlohmann-json3-dev  # the trace page's run data read back by its C++ tests
desktop-file-utils  # desktop-file-validate: the menu entries
lintian             # the Debian package checked as a packager would
man-db              # man -l: the manual pages render without warnings
file                # the install tests: each icon a PNG of its size
emscripten          # scripts/web-build.sh: the programs for WebAssembly
dpkg-dev            # apt-get source: the web build's libraries from Debian's source packages
fontconfig          # fc-match: the face that the web build embeds
EOF
)

if ! command -v apt-get >/dev/null 2>&1 || ! command -v dpkg-query >/dev/null 2>&1; then
  echo "install-deps.sh: this system has no apt-get; install the equivalents of these Debian packages:" >&2
  # shellcheck disable=SC2086
  printf ' %s' $PACKAGES >&2
  echo >&2
  exit 1
fi

# The source entries that apt-get source needs (the web build compiles its
# libraries from Debian's source packages): when the archive's sources are
# not known yet, a file of our own gets a deb-src twin of each entry of
# Debian's own archive (signed by its keyring, or on a debian.org host),
# and nothing else of the system's lists is touched.
SOURCES_FILE=/etc/apt/sources.list.d/win16-programs-src.sources
debian_sources() {
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$f" != "$SOURCES_FILE" ] || continue
    # deb822 stanzas: those of Debian's archive, with Types: deb-src
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
      /(^|\n)Types:[^\n]*deb/ && /debian-archive-keyring|debian\.org/ && !/(^|\n)Enabled: *no/ {
        sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' "$f"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    # one-line entries of a debian.org host, each as one stanza
    sed -n 's/^deb \(\[[^]]*\] \)\{0,1\}\([^ ]*debian\.org[^ ]*\) \([^ ]*\) \(.*\)$/Types: deb-src\nURIs: \2\nSuites: \3\nComponents: \4\n/p' "$f"
  done
}
sources_known() { apt-cache showsrc zlib 2>/dev/null | grep -q '^Package:'; }

# npm ci into the checkout's node_modules; the lock file it installed is kept
# beside them.
npm_packages() {
  stamp="$here/node_modules/.installed-lock.json"
  cmp -s "$here/package-lock.json" "$stamp" 2>/dev/null && return 0
  echo "installing the npm packages of package-lock.json"
  (cd "$here" && npm ci --ignore-scripts --no-audit --no-fund)
  cp "$here/package-lock.json" "$stamp"
}

# What installed packages provide counts as installed (another build of
# nodejs may provide npm).
provided=$(dpkg-query -W -f='${db:Status-Abbrev} ${Provides}\n' 2>/dev/null | sed -n 's/^ii *//p' |
  tr ',' '\n' | sed 's/([^)]*)//; s/^ *//; s/ *$//')
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
    printf '%s\n' "$provided" | grep -qx "$p" || missing="$missing $p"
done
if sources_known && [ -z "$missing" ]; then
  npm_packages
  exit 0
fi

install_line="DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends$missing"
if [ "$(id -u)" -eq 0 ]; then
  SUDO=""
elif command -v sudo >/dev/null 2>&1 && sudo true; then
  SUDO="sudo"
else
  echo "install-deps.sh: not root, and sudo is missing or refused; run as root:" >&2
  sources_known || echo "  (and add deb-src entries for Debian's archive to the apt sources, for apt-get source)" >&2
  echo "  apt-get update -q && $install_line" >&2
  exit 1
fi
if ! sources_known; then
  entries=$(debian_sources)
  if [ -z "$entries" ]; then
    echo "install-deps.sh: no entry of Debian's archive in the apt sources to take the source entries from;" >&2
    echo "  add deb-src entries for it (apt-get source needs them), then run this again" >&2
    exit 1
  fi
  echo "adding the source entries of Debian's archive: $SOURCES_FILE"
  printf '%s\n' "$entries" | $SUDO tee "$SOURCES_FILE" >/dev/null
fi
if [ -n "$missing" ]; then
  echo "installing:$missing"
fi
# through env: sudo would drop DEBIAN_FRONTEND from the environment
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
# shellcheck disable=SC2086
[ -z "$missing" ] || $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
npm_packages
