#!/bin/sh
# Builds the programs for WebAssembly, into build-web/ (WEB_BUILD_DIR):
#   1. zlib, libpng, FreeType and pixman from Debian's own source packages
#      (apt-get source), built with emscripten into build-web/prefix/; each
#      is built once and kept until its source version or its flags change;
#   2. the page's packages from npm (web/package.json, at the versions of
#      its lock), into build-web/npm/, again only when the lock changed;
#   3. the platform and the programs (web/CMakeLists.txt), in
#      build-web/programs/: bin/NAME.js for node, and page/ (the page).
# The face that the native build finds through fontconfig is embedded.
# Run scripts/install-deps.sh first.  JOBS (default: the number of
# processors) is how many compile at once.
set -eu
cd "$(dirname "$0")/.."
out=${WEB_BUILD_DIR:-build-web}
mkdir -p "$out"
out=$(cd "$out" && pwd)
jobs=${JOBS:-$(nproc)}
prefix=$out/prefix
sources=$out/sources
# The libraries are threaded like the programs: one memory shared by threads.
flags="-O2 -pthread"

for tool in emcc emcmake emconfigure emmake emar apt-get dpkg-source fc-match npm; do
  command -v "$tool" >/dev/null 2>&1 || {
    echo "web-build.sh: $tool is missing: run scripts/install-deps.sh" >&2
    exit 1
  }
done
# Only the WebAssembly prefix: never the host's libraries.
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig"
unset PKG_CONFIG_PATH
# Debian's emscripten runs node with the modules of Debian's node packages.
export NODE_PATH=/usr/share/nodejs
export CFLAGS="$flags" CXXFLAGS="$flags" LDFLAGS="-pthread"

say() { echo "web-build.sh: $*"; }

# unpack PACKAGE: Debian's source package PACKAGE, unpacked into
# $sources/PACKAGE (the directory's name printed).  apt-get checks what it
# downloads against the archive's signed index.  When the archive has the
# upstream tarball but not Debian's changes (seen on a mirror that lacked
# a .diff.gz), the upstream tarball is unpacked alone, and that is said.
unpack() {
  pkg=$1 dir="$sources/$1"
  version=$(apt-cache showsrc "$pkg" | sed -n 's/^Version: //p' | sort -V | tail -n 1)
  if [ -f "$dir/.version" ] && [ "$(cat "$dir/.version")" = "$version" ]; then
    echo "$dir/tree"
    return
  fi
  rm -rf "$dir"
  mkdir -p "$dir"
  (cd "$dir" && apt-get source -q --download-only "$pkg=$version") >"$dir/apt.log" 2>&1 || true
  dsc=$(ls "$dir"/*.dsc 2>/dev/null | head -n 1)
  if [ -n "$dsc" ] && dpkg-source -x "$dsc" "$dir/tree" >>"$dir/apt.log" 2>&1; then
    :
  else
    orig=$(ls "$dir"/*.orig.tar.* 2>/dev/null | grep -v -e '\.asc$' -e '\.orig-' | head -n 1)
    if [ -z "$orig" ]; then
      cat "$dir/apt.log" >&2
      echo "web-build.sh: apt-get source $pkg failed (see above); deb-src entries: scripts/install-deps.sh adds them" >&2
      exit 1
    fi
    say "$pkg $version: Debian's changes could not be fetched; building its upstream tarball $(basename "$orig")" >&2
    rm -rf "$dir/tree"
    mkdir -p "$dir/tree"
    tar -xf "$orig" -C "$dir/tree" --strip-components=1
  fi
  echo "$version" >"$dir/.version"
  echo "$dir/tree"
}

# Each build_PACKAGE runs in the unpacked tree and chains its commands with
# &&: errexit does not reach a function called as a condition.

# library PACKAGE: builds it into the prefix unless it is there from the
# same source version and flags (its stamp).
library() {
  pkg=$1 stamp="$prefix/stamps/$1"
  tree=$(unpack "$pkg")
  want="$(cat "$sources/$pkg/.version") $flags"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
    say "$pkg: cached ($want)"
    return
  fi
  start=$(date +%s)
  log="$sources/$pkg/build.log"
  if ! (cd "$tree" && "build_$(echo "$pkg" | tr -c 'a-z0-9\n' _)") >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "web-build.sh: $pkg failed to build (log: $log)" >&2
    exit 1
  fi
  mkdir -p "$prefix/stamps"
  echo "$want" >"$stamp"
  say "$pkg: built ($(($(date +%s) - start)) s)"
}

# zlib's own CMake does not take Debian's tarball well: its sources are few,
# and compiled here directly.
build_zlib() {
  rm -rf wasm && mkdir wasm || return
  for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees uncompr zutil; do
    emcc $flags -DHAVE_UNISTD_H -c "$c.c" -o "wasm/$c.o" || return
  done
  mkdir -p "$prefix/lib/pkgconfig" "$prefix/include" && rm -f "$prefix/lib/libz.a" &&
    emar rcs "$prefix/lib/libz.a" wasm/*.o && cp zlib.h zconf.h "$prefix/include/" || return
  v=$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' zlib.h)
  printf 'prefix=%s\nName: zlib\nDescription: zlib\nVersion: %s\nLibs: -L${prefix}/lib -lz\nCflags: -I${prefix}/include\n' \
    "$prefix" "$v" >"$prefix/lib/pkgconfig/zlib.pc"
}

# emscripten's toolchain finds packages in its own sysroot only: zlib is named.
cmake_library() {
  emcmake cmake -S . -B wasm -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" -DBUILD_SHARED_LIBS=OFF "$@" &&
    cmake --build wasm -j"$jobs" && cmake --install wasm
}

build_libpng1_6() {
  cmake_library -DPNG_SHARED=OFF -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF
}

# Against our zlib, so that its own copy of zlib's symbols stays out.
build_freetype() {
  cmake_library -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON \
    -DFT_DISABLE_BROTLI=ON
}

build_pixman() {
  emconfigure ./configure --prefix="$prefix" --host=wasm32-unknown-emscripten --disable-shared --enable-static \
    --disable-openmp --disable-gtk --disable-libpng --disable-mmx --disable-sse2 --disable-ssse3 --disable-vmx \
    --disable-arm-simd --disable-arm-neon --disable-arm-a64-neon --disable-arm-iwmmxt --disable-mips-dspr2 \
    --disable-loongson-mmi --disable-timers &&
    emmake make -j"$jobs" -C pixman && emmake make -C pixman install && emmake make install-pkgconfigDATA
}

library zlib
library libpng1.6
library freetype
library pixman

# npm ci: exactly the lock's versions; kept while the lock is the same.
mkdir -p "$out/npm"
if ! cmp -s web/package-lock.json "$out/npm/package-lock.json" || [ ! -d "$out/npm/node_modules" ]; then
  cp web/package.json web/package-lock.json "$out/npm/"
  (cd "$out/npm" && npm ci --ignore-scripts --no-audit --no-fund) >"$out/npm/npm.log" 2>&1 || {
    cat "$out/npm/npm.log" >&2
    echo "web-build.sh: npm ci failed in $out/npm" >&2
    exit 1
  }
  say "npm: the page's packages installed"
else
  say "npm: cached"
fi

# The programs take their flags from web/CMakeLists.txt.
unset CFLAGS CXXFLAGS LDFLAGS

# The face the native build draws with: fontconfig's sans-serif.
font=$(fc-match -f '%{file}' sans-serif)
font_index=$(fc-match -f '%{index}' sans-serif)
start=$(date +%s)
if ! emcmake cmake -S web -B "$out/programs" -DCMAKE_BUILD_TYPE=Release -DWEB_PREFIX="$prefix" \
  -DWEB_FONT="$font" -DWEB_FONT_INDEX="$font_index" -DWEB_NODE_MODULES="$out/npm/node_modules" || ! cmake --build "$out/programs" -j"$jobs"; then
  echo "web-build.sh: the programs failed to build" >&2
  exit 1
fi
say "programs: built ($(($(date +%s) - start)) s) in $out/programs/"
