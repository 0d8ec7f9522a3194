#!/usr/bin/env bash
# Sets up a fresh Debian machine if needed, builds everything and runs the
# whole test suite headless; then builds everything once more with clang,
# whose warnings are errors too (GCC's -Wconversion leaves out some that
# clang's includes, sign changes among them).
set -euo pipefail
cd "$(dirname "$0")"
tools/setup-debian.sh
options=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKARVELON_WERROR=ON)
if command -v ccache >/dev/null; then
    options+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build "${options[@]}" >/dev/null
cmake --build build -j"$(nproc)"
status=0
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2) || status=$?
# The clang build only compiles and links (its tests are GCC's); after the
# tests, so that their results come first. Its folder is kept, so a later run
# rebuilds only what changed.
echo "Building with clang (build-clang)"
cmake -S . -B build-clang "${options[@]}" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-clang -j"$(nproc)" || status=$?
exit $status
