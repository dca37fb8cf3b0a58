#!/usr/bin/env bash
# Fan-out benchmark: our broker beside Debian's mosquitto in one run, loopback only.
#   1 publisher -> 50 subscribers on one topic, 64-byte payloads, QoS 0 and QoS 1;
#   then the memory that 1000 idle clients add to each broker.
# Prints one table. Run on demand (not in CI): bench/mqtt_fanout.sh
# Environment: RUN_SECONDS (default 8) per measurement, BUILD (default build-mqtt-bench).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build-mqtt-bench}
RUN_SECONDS=${RUN_SECONDS:-8}
SUBS=50
PAYLOAD=64
IDLE=1000

# The bench programs are built through a small wrapper project around the server tree,
# so this script needs no change to the tree's own CMake files.
mkdir -p "$BUILD/wrapper"
cat >"$BUILD/wrapper/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(mqtt_bench LANGUAGES C CXX)
set(CMAKE_CXX_STANDARD 23)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(SPA_BUILD_TESTS OFF CACHE BOOL "" FORCE)
add_subdirectory($ROOT spa)
add_subdirectory($ROOT/bench/mqtt bench_mqtt)
EOF
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$BUILD/wrapper" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" -j2 --target mqtt_fanout mqtt_broker_host >/dev/null
FANOUT="$BUILD/bench_mqtt/mqtt_fanout"
HOST="$BUILD/bench_mqtt/mqtt_broker_host"

ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
TMP=$(mktemp -d)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$TMP"
}
trap cleanup EXIT

free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
wait_port() {
  for _ in $(seq 100); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  echo "nothing listens on $1" >&2
  return 1
}
rss_kb() { awk '/VmRSS/ {print $2}' "/proc/$1/status"; }

OUR_PORT=$(free_port)
"$HOST" "$OUR_PORT" 2>"$TMP/ours.log" &
OUR_PID=$!
PIDS+=("$OUR_PID")

MOSQ_PORT=$(free_port)
cat >"$TMP/mosquitto.conf" <<EOF
listener $MOSQ_PORT 127.0.0.1
allow_anonymous true
set_tcp_nodelay true
persistence false
log_dest none
EOF
mosquitto -c "$TMP/mosquitto.conf" &
MOSQ_PID=$!
PIDS+=("$MOSQ_PID")
wait_port "$OUR_PORT"
wait_port "$MOSQ_PORT"

# Memory of idle clients first, while both brokers are fresh.
idle_mb() {
  local port=$1 pid=$2 before after
  before=$(rss_kb "$pid")
  rm -f "$TMP/idle.out"
  "$FANOUT" --port "$port" --idle "$IDLE" --hold 4 >"$TMP/idle.out" &
  local fpid=$!
  for _ in $(seq 300); do
    grep -q ready "$TMP/idle.out" 2>/dev/null && break
    sleep 0.1
  done
  sleep 1
  after=$(rss_kb "$pid")
  wait "$fpid" || true
  awk -v a="$after" -v b="$before" 'BEGIN { printf "%.1f", (a - b) / 1024 }'
}
OUR_IDLE=$(idle_mb "$OUR_PORT" "$OUR_PID")
MOSQ_IDLE=$(idle_mb "$MOSQ_PORT" "$MOSQ_PID")
sleep 1

field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p; s/^$1=\([^ ]*\).*/\1/p" <<<"$2" | head -1; }
run() { "$FANOUT" --port "$1" --subs "$SUBS" --qos "$2" --seconds "$RUN_SECONDS" --payload "$PAYLOAD"; }

declare -A RATE LOST
for qos in 0 1; do
  for b in ours mosquitto; do
    port=$OUR_PORT
    [ "$b" = mosquitto ] && port=$MOSQ_PORT
    out=$(run "$port" "$qos")
    RATE[$b$qos]=$(field rate "$out")
    LOST[$b$qos]=$(field lost "$out")
    sleep 1
  done
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2fx", a / b; else print "-" }'; }
printf '\nMQTT fan-out: 1 publisher -> %d subscribers, %d-byte payloads, %ds per run, loopback, %s cores\n\n' \
  "$SUBS" "$PAYLOAD" "$RUN_SECONDS" "$(nproc)"
printf '| %-26s | %14s | %14s | %7s |\n' "measure" "spa-server" "mosquitto" "ratio"
printf '|%s|%s|%s|%s|\n' "----------------------------" "----------------" "----------------" "---------"
printf '| %-26s | %14s | %14s | %7s |\n' "QoS 0 delivered msg/s" "${RATE[ours0]}" "${RATE[mosquitto0]}" "$(ratio "${RATE[ours0]}" "${RATE[mosquitto0]}")"
printf '| %-26s | %14s | %14s | %7s |\n' "QoS 1 delivered msg/s" "${RATE[ours1]}" "${RATE[mosquitto1]}" "$(ratio "${RATE[ours1]}" "${RATE[mosquitto1]}")"
printf '| %-26s | %14s | %14s | %7s |\n' "QoS 1 lost messages" "${LOST[ours1]}" "${LOST[mosquitto1]}" ""
printf '| %-26s | %14s | %14s | %7s |\n' "RSS of $IDLE idle clients MB" "$OUR_IDLE" "$MOSQ_IDLE" ""
