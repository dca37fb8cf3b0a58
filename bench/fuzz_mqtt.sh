#!/usr/bin/env bash
# Fuzzes the MQTT packet decoder with libFuzzer for a bounded time (default 60 s).
# Needs clang-14 and libclang-rt-14-dev. Usage: bench/fuzz_mqtt.sh [seconds]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${BUILD:-$ROOT/build-fuzz}
SECS=${1:-60}
bash "$ROOT/scripts/install-deps.sh" --fuzz
mkdir -p "$OUT/corpus"
# clang 14 cannot compile libstdc++ 12's <expected>, so the code under test is built by GCC
# with edge and comparison tracing and address/UB sanitizers; the edge hook is renamed to the
# shim in fuzz_mqtt_cov.c, and clang links it all with libFuzzer and its sanitizer runtimes.
GCC_FLAGS=(-std=c++23 -O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fsanitize-coverage=trace-pc,trace-cmp -D_GLIBCXX_ASSERTIONS -I"$ROOT/src")
for f in bench/fuzz_mqtt.cpp src/messaging/mqtt_codec.cpp src/messaging/mqtt_topics.cpp; do
  g++ "${GCC_FLAGS[@]}" -c "$ROOT/$f" -o "$OUT/$(basename "$f").o"
  objcopy --redefine-sym __sanitizer_cov_trace_pc=SpaCovTracePc "$OUT/$(basename "$f").o"
done
clang-14 -O1 -c "$ROOT/bench/fuzz_mqtt_cov.c" -o "$OUT/cov.o"
clang++-14 -fsanitize=fuzzer,address,undefined "$OUT"/*.cpp.o "$OUT/cov.o" -lstdc++ -o "$OUT/fuzz_mqtt"
# Seeds: a few valid packets, so the fuzzer starts inside the grammar.
printf '\x10\x0d\x00\x04MQTT\x04\x02\x00\x0a\x00\x01a' >"$OUT/corpus/connect"
printf '\x32\x09\x00\x03a/b\x00\x01hi' >"$OUT/corpus/publish"
printf '\x82\x08\x00\x01\x00\x03a/+\x01' >"$OUT/corpus/subscribe"
printf '\xa2\x05\x00\x02\x00\x01a\xc0\x00\xe0\x00' >"$OUT/corpus/unsubscribe_ping_disconnect"
"$OUT/fuzz_mqtt" -max_total_time="$SECS" -max_len=4096 "$OUT/corpus"
