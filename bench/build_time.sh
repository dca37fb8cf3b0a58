#!/usr/bin/env bash
# Cold and warm build times of everything scripts/test.sh builds, without the compiler cache,
# each also as a multiple of compiling one reference file in the same run (this kind of machine
# is noisy: the multiple moves less than the seconds).
#
#   bash bench/build_time.sh            # the default build (unity batches, the tests' PCH)
#   FAST=OFF bash bench/build_time.sh   # every file on its own, for comparison
#   JOBS=2 (default) sets ninja's parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
fast=${FAST:-ON}
jobs=${JOBS:-2}
dir=$(mktemp -d /tmp/spa-build-time.XXXXXX)
trap 'rm -rf "$dir"' EXIT
export CCACHE_DISABLE=1

seconds() {  # seconds COMMAND...: the wall time of a command, in seconds with 1 decimal
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >/dev/null
  t1=$(date +%s.%N)
  echo "$t0 $t1" | awk '{printf "%.1f\n", $2 - $1}'
}

# Reference: one ordinary library file (the JSON helpers: nlohmann json and the date-time
# types), compiled alone, the median of three.
ref_file=$(mktemp "$dir/ref.XXXXXX.o")
ref=$(for _ in 1 2 3; do
  seconds g++ -std=c++23 -O2 -g1 -DNDEBUG -I"$root/src" -c "$root/src/core/json.cpp" -o "$ref_file"
done | sort -n | sed -n 2p)

cmake -S "$root" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSPA_FAST_BUILD="$fast" >/dev/null
cold=$(seconds cmake --build "$dir/build" -j"$jobs")
# Warm: one library file and one test file changed, as in an editing session.
touch "$root/src/queue/fixed_order.cpp"
warm_src=$(seconds cmake --build "$dir/build" -j"$jobs")
touch "$root/tests/unit/queue/fixed_order_test.cpp"
warm_test=$(seconds cmake --build "$dir/build" -j"$jobs")
steps=$(ninja -C "$dir/build" -t commands | grep -c -- ' -c ' || true)

printf 'SPA_FAST_BUILD=%s, %s jobs, %s compile steps; reference file %.1f s\n' "$fast" "$jobs" "$steps" "$ref"
printf '%-34s %8s %10s\n' "build" "seconds" "x ref"
for row in "cold, everything:$cold" "warm, one library file:$warm_src" "warm, one test file:$warm_test"; do
  name=${row%%:*}
  value=${row##*:}
  printf '%-34s %8.1f %10.1f\n' "$name" "$value" "$(echo "$value $ref" | awk '{print $1 / $2}')"
done
