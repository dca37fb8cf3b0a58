#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest: the native suite, then the
# Windows build's integration suite under Wine (scripts/test-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2
ctest --test-dir build --output-on-failure -j2 --timeout 900
bash scripts/test-windows.sh
