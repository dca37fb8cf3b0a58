#!/usr/bin/env bash
# HTTP throughput: GET /api/v1/auth-all (token check + a database read) beside an OPTIONS
# request that no route serves (the frame alone), 64 connections on loopback, against a bare
# Boost.Beast server answering a fixed JSON body (bench/bare_beast_server.cpp) in the same run.
# The machine's load moves while a run lasts, so the three are measured in turn, ROUNDS times
# (5 s each by default), and each of this server's rates is taken as a ratio of the bare
# server's rate in the same round; the table shows the medians over the rounds: requests/s,
# ratio, p99 latency, and each server's CPU time per request (steadier than the rate on a busy
# machine), then the idle server's resident memory. Run on demand: bash bench/http_bench.sh
# CPUPROFILE=file also writes the server's own CPU profile (read it with google-pprof);
# SKIP_OPTIONS=1 leaves the OPTIONS runs out (a profile of auth-all alone).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
duration=${DURATION:-5s}
rounds=${ROUNDS:-3}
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

# One wrk run; appends "rps p99_ms cpu_us errors" to the file named.
run() {  # file, server pid, wrk args...
  local file=$1 spid=$2
  shift 2
  local out t0 t1
  t0=$(cpu_ticks "$spid")
  out=$(wrk -t2 -c"$conns" -d"$duration" --latency "$@")
  t1=$(cpu_ticks "$spid")
  echo "$out" | awk -v t=$((t1 - t0)) -v hz="$hz" '
    /Requests\/sec/ { rps = $2 }
    $1 == "99%" { v = $2; unit = v; sub(/[0-9.]+/, "", unit); sub(/[a-z]+$/, "", v)
                  p99 = v * (unit == "us" ? 0.001 : unit == "s" ? 1000 : unit == "m" ? 60000 : 1) }
    /requests in/ { n = $1 }
    /Non-2xx/ { err += $NF }
    /Socket errors/ { for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+,?$/) err += $i + 0 }
    END { printf "%s %.3f %.1f %d\n", rps, p99, (n > 0 ? t * 1e6 / hz / n : 0), err + 0 }' >> "$file"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

row() {  # name, file
  local name=$1 file=$2 ratio="1.00"
  local rps p99 us errs
  rps=$(awk '{ print $1 }' "$file" | median)
  p99=$(awk '{ print $2 }' "$file" | median)
  us=$(awk '{ print $3 }' "$file" | median)
  errs=$(awk '{ s += $4 } END { print s + 0 }' "$file")
  if [ "$file" != "$work/bare" ]; then
    ratio=$(paste -d' ' "$file" "$work/bare" | awk '{ printf "%.4f\n", $1 / $5 }' | median)
  fi
  printf '| %-34s | %12.0f | %5.2f | %8.2fms | %-30s | %11.1f |\n' "$name" "$rps" "$ratio" "$p99" "$errs non-2xx or socket errors" "$us"
}

for round in $(seq 1 "$rounds"); do
  run "$work/bare" "$bare_pid" "http://127.0.0.1:$bare_port/"
  [ -n "${SKIP_OPTIONS:-}" ] || run "$work/options" "$pid" -s "$work/options.lua" "http://127.0.0.1:$port/api/v1/auth-all"
  run "$work/authall" "$pid" -H "Authorization: $token" "http://127.0.0.1:$port/api/v1/auth-all"
  echo "round $round of $rounds: bare $(tail -1 "$work/bare" | cut -d' ' -f1)/s, auth-all $(tail -1 "$work/authall" | cut -d' ' -f1)/s" >&2
done
echo "medians of $rounds rounds of $duration each, $conns connections:"
echo "| request                            |   requests/s | ratio |    p99     | errors                         | CPU us/req  |"
echo "|------------------------------------|--------------|-------|------------|--------------------------------|-------------|"
row "bare Beast, fixed JSON (reference)" "$work/bare"
[ -n "${SKIP_OPTIONS:-}" ] || row "OPTIONS (no route)" "$work/options"
row "GET /api/v1/auth-all ($users users)" "$work/authall"
echo
echo "wanted: OPTIONS at least 0.70 of the reference, auth-all at least 0.50"
echo "idle server resident memory: $((idle_rss / 1024)) MB (${idle_rss} kB)"
if [ -n "${CPUPROFILE:-}" ]; then
  kill -INT $pid; wait $pid 2>/dev/null || true; pid=
  echo "profile written to $CPUPROFILE: google-pprof --text build/spa-server $CPUPROFILE | head -40"
fi
