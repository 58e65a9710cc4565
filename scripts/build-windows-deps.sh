#!/usr/bin/env bash
# Builds the libraries of the Windows program as static libraries with the
# mingw-w64 cross compiler, from Debian's source packages: zlib, libpng,
# FreeGLUT and GLEW. nlohmann-json is header-only: Debian's headers are
# copied beside them.
#
# Usage: scripts/build-windows-deps.sh BUILD_DIR
# Installs into BUILD_DIR/deps/prefix; done once per build folder (a stamp
# file per library), so a second run only checks.
#
# The source packages need deb-src entries. They are made from the machine's
# own apt sources (the same URIs, type deb-src) in a private apt folder under
# BUILD_DIR/deps/apt, so the system's apt set-up and lists stay untouched.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(mkdir -p "$1" && cd "$1" && pwd)
deps=$build_dir/deps
prefix=$deps/prefix
apt_dir=$deps/apt
src_dir=$deps/src
jobs=${VANTREL_JOBS:-4}
triplet=x86_64-w64-mingw32
toolchain=$here/cmake/mingw-w64-x86_64.cmake
mkdir -p "$prefix/include" "$prefix/lib" "$src_dir"

log() { echo "build-windows-deps: $*" >&2; }

# ---- private apt state with deb-src entries ----------------------------------
apt_opts=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State=$apt_dir/state"
  -o "Dir::State::Lists=$apt_dir/state/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "Dir::State::status=/var/lib/dpkg/status"
  -o "Debug::NoLocking=1"
  -o "APT::Sandbox::User=root"
)

make_source_entries() {
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/state/lists/partial" \
    "$apt_dir/cache/archives/partial"
  : > "$apt_dir/sources.list"
  # One-line entries: "deb [options] URI suite components" -> deb-src.
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >> "$apt_dir/sources.list"
  done
  # deb822 entries: the Types field becomes deb-src.
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed 's/^Types:.*$/Types: deb-src/' "$f" > "$apt_dir/sources.list.d/$(basename "$f")"
  done
}

fetch_source() {  # source package name -> prints the unpacked folder
  local package=$1 dir
  dir=$(find "$src_dir" -maxdepth 1 -type d -name "$package-*" | head -n 1)
  if [ -z "$dir" ]; then
    if [ ! -f "$apt_dir/updated" ]; then
      make_source_entries
      log "reading the source package lists"
      apt-get "${apt_opts[@]}" update -qq >&2
      touch "$apt_dir/updated"
    fi
    log "fetching the source package $package"
    (cd "$src_dir" && apt-get "${apt_opts[@]}" source -qq "$package" >&2)
    dir=$(find "$src_dir" -maxdepth 1 -type d -name "$package-*" | head -n 1)
  fi
  [ -n "$dir" ] || { log "no source folder for $package"; exit 1; }
  echo "$dir"
}

done_stamp() { [ -f "$deps/$1.done" ]; }
mark_done() { touch "$deps/$1.done"; }

cmake_cross() {  # source dir, build dir, extra args...
  local source=$1 build=$2
  shift 2
  cmake -S "$source" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DVANTREL_WIN_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" "$@" > "$build.configure.log" 2>&1 \
    || { cat "$build.configure.log" >&2; exit 1; }
  cmake --build "$build" -j "$jobs" > "$build.build.log" 2>&1 \
    || { tail -n 40 "$build.build.log" >&2; exit 1; }
  cmake --install "$build" > "$build.install.log" 2>&1 \
    || { cat "$build.install.log" >&2; exit 1; }
}

# ---- zlib ------------------------------------------------------------------------
if ! done_stamp zlib; then
  dir=$(fetch_source zlib)
  log "building zlib"
  # Debian's zlib source has no win32 makefile; the library is the C files
  # at its top level.
  (cd "$dir" && rm -f ./*.o libz.a &&
    for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast \
      inflate inftrees trees uncompr zutil; do
      $triplet-gcc-posix -O2 -c "$c.c" -o "$c.o" || exit 1
    done && $triplet-ar rcs libz.a ./*.o) > "$deps/zlib.build.log" 2>&1 \
    || { tail -n 40 "$deps/zlib.build.log" >&2; exit 1; }
  cp "$dir/libz.a" "$prefix/lib/"
  cp "$dir/zlib.h" "$dir/zconf.h" "$prefix/include/"
  mark_done zlib
fi

# ---- libpng ----------------------------------------------------------------------
if ! done_stamp libpng; then
  dir=$(fetch_source libpng1.6)
  log "building libpng"
  cmake_cross "$dir" "$deps/build-libpng" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DPNG_TOOLS=OFF -DZLIB_ROOT="$prefix" \
    -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
  mark_done libpng
fi

# ---- FreeGLUT ----------------------------------------------------------------------
if ! done_stamp freeglut; then
  dir=$(fetch_source freeglut)
  log "building FreeGLUT"
  cmake_cross "$dir" "$deps/build-freeglut" -DFREEGLUT_BUILD_SHARED_LIBS=OFF \
    -DFREEGLUT_BUILD_STATIC_LIBS=ON -DFREEGLUT_BUILD_DEMOS=OFF
  mark_done freeglut
fi

# ---- GLEW --------------------------------------------------------------------------
if ! done_stamp glew; then
  dir=$(fetch_source glew)
  log "building GLEW"
  (cd "$dir" && make SYSTEM=linux-mingw64 glew.lib.static -j "$jobs" > "$deps/glew.build.log" 2>&1) \
    || { tail -n 40 "$deps/glew.build.log" >&2; exit 1; }
  cp "$dir/lib/libglew32.a" "$prefix/lib/"
  mkdir -p "$prefix/include/GL"
  cp "$dir"/include/GL/*.h "$prefix/include/GL/"
  mark_done glew
fi

# ---- nlohmann-json (header-only) ----------------------------------------------------
if ! done_stamp nlohmann-json; then
  [ -f /usr/include/nlohmann/json.hpp ] || { log "nlohmann-json3-dev is not installed"; exit 1; }
  rm -rf "$prefix/include/nlohmann" "$prefix/share/cmake/nlohmann_json"
  cp -r /usr/include/nlohmann "$prefix/include/"
  mkdir -p "$prefix/share/cmake"
  cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
  mark_done nlohmann-json
fi
log "libraries ready in $prefix"
