#!/usr/bin/env bash
# Installs the Debian packages the server, its tests and its benchmarks need.
# Idempotent: it asks apt only for what is missing, and says nothing when all is present.
# --fuzz adds clang and libFuzzer, which only the fuzzing scripts under bench/ need.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache mold
  libboost1.81-dev libboost-url1.81-dev libboost-json1.81-dev libboost-program-options1.81-dev
  libsoci-dev libsqlite3-dev sqlite3 unixodbc unixodbc-dev odbcinst libsqliteodbc tdsodbc
  libssl-dev libcurl4-openssl-dev ca-certificates libspdlog-dev libfmt-dev nlohmann-json3-dev
  libcpp-jwt-dev libpugixml-dev libgoogle-perftools-dev google-perftools
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  mosquitto mosquitto-clients python3-paho-mqtt wrk openssl curl
  python3-locust  # the shop-day load scenario (bench/shop_day.py)
  faketime libfaketime
  nodejs
  chromium fonts-noto-cjk  # the headless browser test of the /board page, its Chinese texts drawn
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
# Debian's nodejs needs its npm package; some other builds of nodejs bring npm along (and
# conflict with Debian's), so it is asked for only when there is none.
if ! command -v npm >/dev/null 2>&1; then missing+=(npm); fi

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The T-SQL grammar the store tests parse SQL Server statements with (node-sql-parser,
# pinned in tools/sql-check/package-lock.json), installed beside its check script.
sql_check="$(cd "$(dirname "$0")/.." && pwd)/tools/sql-check"
if [ ! -d "$sql_check/node_modules/node-sql-parser" ]; then
  (cd "$sql_check" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi

# The OpenAPI validators the API reference test runs (@apidevtools/swagger-parser and ajv,
# pinned in tools/openapi-check/package-lock.json).
openapi_check="$(dirname "$sql_check")/openapi-check"
if [ ! -d "$openapi_check/node_modules/@apidevtools/swagger-parser" ] || [ ! -d "$openapi_check/node_modules/ajv" ]; then
  (cd "$openapi_check" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi
