#!/usr/bin/env bash
# Builds the Windows .exe files (scripts/windows.sh) and runs the integration suite against them
# under Wine: the same Python tests as on Linux, plus the Windows-only ones (windows_test.py).
# Needs the native build of scripts/test.sh for CTest's list of tests.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/windows.sh
export WINEDEBUG=-all WINEPREFIX="${WINEPREFIX:-$HOME/.wine-spa}"
# The prefix's first start sets up its own services for a while: let it finish before the
# tests start programs and services in it.
wineboot -i >/dev/null 2>&1 || true
wineserver -w
# Wine's server kept up for the whole suite, and one program run alone in it first, so the
# tests' first programs do not start the prefix side by side. What it prints when it is
# stopped (a list of its leftover objects) goes to a file, not into the test report.
wineserver -p >build/wineserver.log 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wine "$PWD/build-win/spa-admin.exe" -h >/dev/null 2>&1 || true
export SPA_SERVER_CMD="wine $PWD/build-win/spa-server.exe" SPA_ADMIN_CMD="wine $PWD/build-win/spa-admin.exe"
ctest --test-dir build -R '^integration\.' --output-on-failure -j2 --timeout 900
