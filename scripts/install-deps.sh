#!/usr/bin/env bash
# Installs the Debian packages the server, its tests and its benchmarks need.
# Idempotent: it asks apt only for what is missing, and says nothing when all is present.
# --fuzz adds clang and libFuzzer, which only the fuzzing scripts under bench/ need.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache
  libboost1.81-dev libboost-url1.81-dev libboost-json1.81-dev libboost-program-options1.81-dev
  libsoci-dev libsqlite3-dev sqlite3 unixodbc unixodbc-dev odbcinst libsqliteodbc tdsodbc
  libssl-dev libcurl4-openssl-dev ca-certificates libspdlog-dev libfmt-dev nlohmann-json3-dev
  libcpp-jwt-dev libpugixml-dev libinih-dev libgoogle-perftools-dev google-perftools
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  mosquitto mosquitto-clients python3-paho-mqtt wrk openssl curl
  faketime
)

if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang-14 libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
