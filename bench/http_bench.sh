#!/usr/bin/env bash
# HTTP throughput: GET /api/v1/auth-all (token check + a database read) beside an OPTIONS
# request that no route serves (the frame alone), 64 connections for 10 s each on loopback,
# plus the idle server's resident memory. Run on demand: bash bench/http_bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
duration=${DURATION:-10s}
conns=${CONNECTIONS:-64}
users=${USERS:-10}  # terminal users answered by auth-all

cmake --build build -j2 --target spa-server spa-admin >/dev/null
work=$(mktemp -d)
trap 'kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true; rm -rf "$work"' EXIT
port=$((20000 + RANDOM % 20000))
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
(cd "$work" && exec "$root/build/spa-server" >/dev/null 2>&1) &
pid=$!
for _ in $(seq 1 100); do curl -s "http://127.0.0.1:$port/logs" >/dev/null && break; sleep 0.1; done
sleep 1
idle_rss=$(awk '/VmRSS/ {print $2}' /proc/$pid/status)
token=$(curl -s "http://127.0.0.1:$port/auth?username=user1&password=pw" | sed -E 's/.*"token":"([^"]+)".*/\1/')

cat > "$work/options.lua" <<'LUA'
wrk.method = "OPTIONS"
LUA

run() {  # name, wrk args...
  local name=$1
  shift
  local out
  out=$(wrk -t2 -c"$conns" -d"$duration" --latency "$@")
  local rps p99 non2xx sockerr
  rps=$(echo "$out" | awk '/Requests\/sec/ {print $2}')
  p99=$(echo "$out" | awk '$1 == "99%" {print $2}')
  non2xx=$(echo "$out" | awk '/Non-2xx/ {print $NF}')
  sockerr=$(echo "$out" | awk '/Socket errors/ {print $0}')
  printf '| %-34s | %12s | %10s | %-30s |\n' "$name" "$rps" "$p99" "${non2xx:-0} non-2xx ${sockerr:+; $sockerr}"
}

echo "| request                            |   requests/s |    p99     | errors                         |"
echo "|------------------------------------|--------------|------------|--------------------------------|"
run "OPTIONS (no route)" -s "$work/options.lua" "http://127.0.0.1:$port/api/v1/auth-all"
run "GET /api/v1/auth-all ($users users)" -H "Authorization: $token" "http://127.0.0.1:$port/api/v1/auth-all"
echo
echo "idle server resident memory: $((idle_rss / 1024)) MB (${idle_rss} kB)"
