#!/usr/bin/env bash
# HTTP throughput: GET /api/v1/auth-all (token check + a database read) beside an OPTIONS
# request that no route serves (the frame alone), 64 connections for 10 s each on loopback,
# against a bare Boost.Beast server answering a fixed JSON body (bench/bare_beast_server.cpp)
# in the same run; prints each rate as a ratio of the bare server's, the p99 latencies, and the
# idle server's resident memory, and each server's CPU time per request (steadier than the
# rate on a busy machine). Run on demand: bash bench/http_bench.sh
# CPUPROFILE=file also writes the server's own CPU profile (read it with google-pprof).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
duration=${DURATION:-10s}
conns=${CONNECTIONS:-64}
users=${USERS:-10}  # terminal users answered by auth-all

cmake --build build -j2 --target spa-server spa-admin >/dev/null
bare=build/bench-bare/bare_beast
if [ ! -x "$bare" ] || [ bench/bare_beast_server.cpp -nt "$bare" ]; then
  mkdir -p build/bench-bare
  g++ -std=c++23 -O2 -DNDEBUG bench/bare_beast_server.cpp -o "$bare" -pthread
fi
work=$(mktemp -d)
pid=; bare_pid=
trap 'kill $pid $bare_pid 2>/dev/null || true; wait $pid $bare_pid 2>/dev/null || true; rm -rf "$work"' EXIT
port=$((20000 + RANDOM % 20000))
bare_port=$((port + 2))
cat > "$work/System.ini" <<INI
[DataBase]
Driver=sqlite
File=$work/shop.db
[MQTT]
ServerPort=$((port + 1))
[HTTP]
Port=$port
INI
printf '[App]\nJwtSecret=%s\nAppSecret=%s\n' "$(openssl rand -hex 16)" "$(openssl rand -hex 4)" > "$work/Deploy.ini"
(cd "$work" && for i in $(seq 1 "$users"); do "$root/build/spa-admin" add-user "user$i" pw "1,2,3" 0101 >/dev/null; done)
profile_flag=()
if [ -n "${CPUPROFILE:-}" ]; then profile_flag=(-cpuprofile "$(realpath -m "$CPUPROFILE")"); fi
(cd "$work" && exec env -u CPUPROFILE "$root/build/spa-server" "${profile_flag[@]}" >/dev/null 2>&1) &
pid=$!
"$bare" "$bare_port" &
bare_pid=$!
for _ in $(seq 1 100); do curl -s "http://127.0.0.1:$port/logs" >/dev/null && break; sleep 0.1; done
sleep 1
idle_rss=$(awk '/VmRSS/ {print $2}' /proc/$pid/status)
token=$(curl -s "http://127.0.0.1:$port/auth?username=user1&password=pw" | sed -E 's/.*"token":"([^"]+)".*/\1/')

cat > "$work/options.lua" <<'LUA'
wrk.method = "OPTIONS"
LUA

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }  # user + system, in clock ticks
hz=$(getconf CLK_TCK)

run() {  # name, server pid, wrk args... ; sets rps
  local name=$1 spid=$2
  shift 2
  local out t0 t1
  t0=$(cpu_ticks "$spid")
  out=$(wrk -t2 -c"$conns" -d"$duration" --latency "$@")
  t1=$(cpu_ticks "$spid")
  local p99 non2xx sockerr
  rps=$(echo "$out" | awk '/Requests\/sec/ {print $2}')
  p99=$(echo "$out" | awk '$1 == "99%" {print $2}')
  non2xx=$(echo "$out" | awk '/Non-2xx/ {print $NF}')
  sockerr=$(echo "$out" | awk '/Socket errors/ {print $0}')
  local ratio="1.00"
  if [ -n "${bare_rps:-}" ]; then ratio=$(awk -v a="$rps" -v b="$bare_rps" 'BEGIN {printf "%.2f", a / b}'); fi
  local total us
  total=$(echo "$out" | awk '/requests in/ {print $1}')
  us=$(awk -v t=$((t1 - t0)) -v hz="$hz" -v n="$total" 'BEGIN {printf "%.1f", (n > 0 ? t * 1e6 / hz / n : 0)}')
  printf '| %-34s | %12s | %5s | %10s | %-30s | %11s |\n' "$name" "$rps" "$ratio" "$p99" "${non2xx:-0} non-2xx${sockerr:+; $sockerr}" "$us"
}

echo "| request                            |   requests/s | ratio |    p99     | errors                         | CPU us/req  |"
echo "|------------------------------------|--------------|-------|------------|--------------------------------|-------------|"
bare_rps=
run "bare Beast, fixed JSON (reference)" "$bare_pid" "http://127.0.0.1:$bare_port/"
bare_rps=$rps
run "OPTIONS (no route)" "$pid" -s "$work/options.lua" "http://127.0.0.1:$port/api/v1/auth-all"
run "GET /api/v1/auth-all ($users users)" "$pid" -H "Authorization: $token" "http://127.0.0.1:$port/api/v1/auth-all"
echo
echo "wanted: OPTIONS at least 0.70 of the reference, auth-all at least 0.50"
echo "idle server resident memory: $((idle_rss / 1024)) MB (${idle_rss} kB)"
if [ -n "${CPUPROFILE:-}" ]; then
  kill -INT $pid; wait $pid 2>/dev/null || true; pid=
  echo "profile written to $CPUPROFILE: google-pprof --text build/spa-server $CPUPROFILE | head -40"
fi
