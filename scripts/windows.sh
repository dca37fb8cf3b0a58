#!/usr/bin/env bash
# Builds the Windows server (spa-server.exe, spa-admin.exe) on this Debian machine with
# Debian's mingw-w64 cross compiler, and the release zip a shop installs.
#
#   bash scripts/windows.sh            # toolchain, libraries, the .exe files and the zip
#   bash scripts/windows.sh --deps     # only the toolchain and the libraries
#
# The libraries the .exe links (OpenSSL, curl, SQLite, SOCI, pugixml) are built from Debian's
# own source packages, patches applied, into a cache outside the checkout
# (SPA_WIN_DEPS, default ~/.cache/spa-win-deps). A library is rebuilt only when Debian's
# version of it changes, so only the first run pays. The header-only libraries (Boost, nlohmann
# json, spdlog, fmt, cpp-jwt) are Debian's headers as installed by scripts/install-deps.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cache="${SPA_WIN_DEPS:-$HOME/.cache/spa-win-deps}"
prefix="$cache/x86_64-w64-mingw32"
host=x86_64-w64-mingw32
jobs="$(nproc)"

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

# 1. The cross toolchain, Wine, and Debian's source lines.
packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
          libz-mingw-w64-dev wine wine64 dpkg-dev tcl zip)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then missing+=("$p"); fi
done
src_list=/etc/apt/sources.list.d/spa-deb-src.sources
if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  # The same archive the machine installs from, for its source packages.
  $SUDO tee "$src_list" >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  need_update=1
fi
if [ ${#missing[@]} -gt 0 ] || [ -n "${need_update:-}" ]; then
  echo "installing: ${missing[*]:-(source lists only)}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  if [ ${#missing[@]} -gt 0 ]; then
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
fi

# 2. The libraries from Debian's source packages.
mkdir -p "$cache/src" "$cache/build" "$prefix/lib" "$prefix/include"

# fetch <package[/suite]>: downloads and unpacks the source package (Debian's patches applied)
# unless that version is already here; prints "<unpacked folder>|<package_version>".
fetch() {
  local spec="$1" dsc dir
  # The .dsc's name: from its address, or from apt's note that it is already here.
  dsc="$(cd "$cache/src" && apt-get source --print-uris "$spec" 2>/dev/null | tr " '" '\n\n' | grep -E '^[^/]+\.dsc$' | head -1)"
  if [ -z "$dsc" ]; then echo "no source package for $spec" >&2; return 1; fi
  if [ ! -f "$cache/src/$dsc" ]; then
    (cd "$cache/src" && apt-get source --download-only -qq "$spec" >/dev/null 2>&1) || true
    if [ ! -f "$cache/src/$dsc" ]; then echo "$dsc is not in the source archive" >&2; return 1; fi
  fi
  dir="$(awk '/^Source:/{s=$2} /^Version:/{v=$2} END{sub(/^[0-9]+:/,"",v); sub(/-[^-]*$/,"",v); print s"-"v}' "$cache/src/$dsc")"
  if [ ! -d "$cache/src/$dir" ]; then
    (cd "$cache/src" && dpkg-source -x "$dsc" >/dev/null)
  fi
  echo "$cache/src/$dir|${dsc%.dsc}"
}

cross_cmake() {
  cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF "$@"
}

# dep <name> <key suffix> <source package[/suite]>...: builds one library with
# build_<name> <source folder> into the prefix, unless this Debian version of it (with the key
# suffix: the versions of what it builds on) is built already. The first source package that
# can be had is used. The build's output goes to $cache/build.log, shown when it fails.
declare -A built
log="$cache/build.log"
dep() {
  local name="$1" suffix="$2" got="" spec
  shift 2
  for spec in "$@"; do
    if got="$(fetch "$spec")"; then break; fi
  done
  if [ -z "$got" ]; then exit 1; fi
  local dir="${got%%|*}" id="${got##*|}$suffix"
  built[$name]="$id"
  if [ -f "$prefix/.built-$id" ]; then return 0; fi
  echo "building $id"
  local status=0
  set +e
  ( set -e; "build_$name" "$dir" ) >>"$log" 2>&1
  status=$?
  set -e
  if [ "$status" != 0 ]; then
    echo "building $id failed; the end of $log:" >&2
    tail -40 "$log" >&2
    exit 1
  fi
  touch "$prefix/.built-$id"
}

build_openssl() {
  local b="$cache/build/openssl"
  rm -rf "$b" && cp -a "$1" "$b" && cd "$b"
  # no-module puts the legacy provider (single DES, for the shop's ciphered settings) inside
  # libcrypto, so OSSL_PROVIDER_load finds it without a DLL beside the .exe.
  ./Configure mingw64 --cross-compile-prefix=$host- --prefix="$prefix" --libdir=lib \
    no-shared no-module no-tests no-ui-console no-engine
  make -j"$jobs" build_libs
  make install_dev
}

build_curl() {
  local b="$cache/build/curl"
  rm -rf "$b"
  # HTTP(S) only, through Windows' own TLS (Schannel): certificates are checked against the
  # Windows certificate store, and [Cloud] CaFile still names a bundle of its own.
  cross_cmake -S "$1" -B "$b" -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DHTTP_ONLY=ON \
    -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_DISABLE_LDAP=ON -DCURL_USE_LIBSSH2=OFF \
    -DUSE_LIBIDN2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DENABLE_MANUAL=OFF \
    -DCURL_ZLIB=ON -DZLIB_INCLUDE_DIR=/usr/$host/include -DZLIB_LIBRARY=/usr/$host/lib/libz.a
  cmake --build "$b" -j"$jobs"
  cmake --install "$b"
}

build_sqlite() {
  local b="$cache/build/sqlite3"
  rm -rf "$b" && mkdir -p "$b" && cd "$b"
  # The amalgamation is generated with the build machine's tools, then cross-compiled with
  # the options Debian's own package uses.
  "$1/configure" --disable-tcl
  make -j"$jobs" sqlite3.c
  local flags=(-O2 -fno-strict-aliasing -DSQLITE_SECURE_DELETE -DSQLITE_ENABLE_COLUMN_METADATA
    -DSQLITE_ENABLE_FTS3 -DSQLITE_ENABLE_FTS3_PARENTHESIS -DSQLITE_ENABLE_RTREE=1 -DSQLITE_SOUNDEX=1
    -DSQLITE_ENABLE_UNLOCK_NOTIFY -DSQLITE_OMIT_LOOKASIDE=1 -DSQLITE_ENABLE_DBSTAT_VTAB
    -DSQLITE_ALLOW_ROWID_IN_VIEW -DSQLITE_ENABLE_UPDATE_DELETE_LIMIT=1 -DSQLITE_ENABLE_JSON1
    -DSQLITE_LIKE_DOESNT_MATCH_BLOBS -DSQLITE_THREADSAFE=1 -DSQLITE_USE_URI=1
    -DSQLITE_MAX_SCHEMA_RETRY=25 -DSQLITE_ENABLE_PREUPDATE_HOOK -DSQLITE_ENABLE_SESSION
    -DSQLITE_ENABLE_STMTVTAB -DSQLITE_MAX_VARIABLE_NUMBER=250000 -DSQLITE_OMIT_LOAD_EXTENSION)
  $host-gcc "${flags[@]}" -c sqlite3.c -o sqlite3.o
  rm -f "$prefix/lib/libsqlite3.a"
  $host-ar rcs "$prefix/lib/libsqlite3.a" sqlite3.o
  cp sqlite3.h "$1/src/sqlite3ext.h" "$prefix/include/"
}

build_pugixml() {
  rm -rf "$cache/build/pugixml"
  cross_cmake -S "$1" -B "$cache/build/pugixml" -DPUGIXML_BUILD_TESTS=OFF
  cmake --build "$cache/build/pugixml" -j"$jobs"
  cmake --install "$cache/build/pugixml"
}

build_soci() {
  rm -rf "$cache/build/soci"
  cross_cmake -S "$1" -B "$cache/build/soci" -DSOCI_SHARED=OFF -DSOCI_STATIC=ON -DSOCI_TESTS=OFF \
    -DSOCI_CXX11=ON -DSOCI_EMPTY=OFF -DWITH_BOOST=ON -DBoost_INCLUDE_DIR="$cache/headers" \
    -DWITH_SQLITE3=ON -DSQLITE3_INCLUDE_DIR="$prefix/include" -DSQLITE3_LIBRARIES="$prefix/lib/libsqlite3.a" \
    -DWITH_ODBC=ON -DODBC_INCLUDE_DIR=/usr/$host/include -DODBC_LIBRARY=/usr/$host/lib/libodbc32.a \
    -DWITH_POSTGRESQL=OFF -DWITH_MYSQL=OFF -DWITH_ORACLE=OFF -DWITH_FIREBIRD=OFF -DWITH_DB2=OFF
  cmake --build "$cache/build/soci" -j"$jobs"
  cmake --install "$cache/build/soci"
}

# Debian's header-only libraries, seen by the cross compiler without the rest of /usr/include
# (whose glibc headers must not mix with mingw's).
mkdir -p "$cache/headers"
for h in boost nlohmann spdlog fmt jwt; do
  ln -sfn "/usr/include/$h" "$cache/headers/$h"
done

# The security archive sometimes lacks the source of an update: then the release's own version.
dep openssl "" openssl openssl/bookworm
dep curl "" curl
dep sqlite "" sqlite3
dep pugixml "" pugixml
dep soci "+${built[sqlite]}" soci

if [ "${1:-}" = "--deps" ]; then exit 0; fi

# 3. The .exe files.
build="${SPA_WIN_BUILD:-$root/build-win}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DSPA_WIN_DEPS="$cache" -DSPA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target spa-server spa-admin

# 4. The release a shop installs: both programs, sample settings and how to install the service.
version="$(sed -n 's/^project(spa_server VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
name="spa-server-$version-windows-x64"
stage="$build/$name"
rm -rf "$stage" "$build/$name.zip"
mkdir -p "$stage/图片"
cp "$build/spa-server.exe" "$build/spa-admin.exe" "$root"/packaging/windows/* "$stage/"
x86_64-w64-mingw32-strip "$stage"/*.exe
(cd "$build" && zip -qr "$name.zip" "$name")
rm -rf "$stage"
echo "$build/$name.zip"
