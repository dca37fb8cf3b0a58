#!/usr/bin/env bash
# Starts the server on the embedded SQLite database with a demo shop, in ./demo.
# The first run creates demo/ with fresh secrets and a demo user; later runs reuse them.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target spa-server spa-admin

mkdir -p demo
cd demo
if [ ! -f Deploy.ini ]; then
  umask 077
  cat > Deploy.ini <<INI
[App]
JwtSecret=$(openssl rand -hex 32)
AppSecret=$(openssl rand -hex 4)
DefaultDbPassword=
ErrorReportDsn=
INI
  umask 022
fi
if [ ! -f System.ini ]; then
  cat > System.ini <<INI
[DataBase]
Driver=sqlite
File=shop.db
[MQTT]
ServerPort=2883
[HTTP]
Port=8080
[TCP]
Host=
Port=
INI
fi
if [ ! -f shop.db ]; then
  password=$(openssl rand -hex 4)
  "$root/build/spa-admin" add-user admin "$password" "1,2,3,4,5,6,7,8,9" 0101 >/dev/null
  sqlite3 shop.db < "$root/schema/sqlite/demo.sql"
  echo "$password" > login.txt
  chmod 600 login.txt
fi

# The ports as System.ini sets them (an existing demo/System.ini may have been edited).
ini_value() {  # file section key: the value, or nothing
  awk -v s="$2" -v k="$3" '
    { sub(/\r$/, "") }
    /^[ \t]*\[/ { cur = $0; gsub(/^[ \t]*\[|\][ \t]*$/, "", cur); cur = tolower(cur); next }
    cur == tolower(s) && index($0, "=") > 0 {
      key = substr($0, 1, index($0, "=") - 1); gsub(/^[ \t]+|[ \t]+$/, "", key)
      if (tolower(key) != tolower(k)) next
      v = substr($0, index($0, "=") + 1); sub(/[ \t]+;.*$/, "", v); gsub(/^[ \t]+|[ \t]+$/, "", v)
      print v; exit
    }' "$1"
}
http_port=$(ini_value System.ini HTTP Port)
http_port=${http_port:-8080}
mqtt_port=$(ini_value System.ini MQTT ServerPort)
mqtt_port=${mqtt_port:-2883}
# Arguments go to the server; with the WebSocket bridge (-wsaddr=:8083) the board redraws live.
ws_port=
prev=
for a in "$@"; do
  case "$a" in -wsaddr=*:* | --wsaddr=*:*) ws_port=${a##*:} ;; esac
  case "$prev" in -wsaddr | --wsaddr) ws_port=${a##*:} ;; esac
  prev=$a
done
base="http://127.0.0.1:$http_port"

echo "Demo shop in $(pwd): log in with"
echo "  curl '$base/auth?username=admin&password=$(cat login.txt)'"
echo "then send the answer's data.token as the Authorization header, e.g."
echo "  curl -H \"Authorization: \$TOKEN\" $base/api/v1/auth-all"
echo "API reference (OpenAPI, no token): $base/openapi.json"
if [ -n "$ws_port" ]; then
  echo "Room board in a browser: $base/board?shop=0101 (log in as admin; it redraws live over the bridge on $ws_port)"
else
  echo "Room board in a browser: $base/board?shop=0101 (log in as admin;"
  echo "  bash scripts/demo.sh -wsaddr=:8083 starts the WebSocket bridge, and the board redraws live)"
fi
echo "Technician queue: GET /api/v1/worker_statistic/0101; watch its changes with"
echo "  mosquitto_sub -h 127.0.0.1 -p $mqtt_port -t /vop/workerstate"
exec "$root/build/spa-server" "$@"
