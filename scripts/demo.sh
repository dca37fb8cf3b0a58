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

echo "Demo shop in $(pwd): log in with"
echo "  curl 'http://localhost:8080/auth?username=admin&password=$(cat login.txt)'"
echo "then send the answer's data.token as the Authorization header, e.g."
echo "  curl -H \"Authorization: \$TOKEN\" http://localhost:8080/api/v1/auth-all"
echo "Technician queue: GET /api/v1/worker_statistic/0101; watch its changes with"
echo "  mosquitto_sub -h 127.0.0.1 -p 2883 -t /vop/workerstate"
exec "$root/build/spa-server"
