#!/usr/bin/env bash
# Sets up a fresh Debian machine if needed, builds and starts Карвелон.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup-debian.sh --gui
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
exec build/karvelon "$@"
