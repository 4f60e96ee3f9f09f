#!/usr/bin/env bash
# Installs what is missing, builds Tarnwick (with its generated instrument
# archive beside it) and starts it. Extra arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

BUILD_DIR=${TARNWICK_BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTARNWICK_BUILD_TESTS=OFF -DTARNWICK_BUILD_BENCHMARKS=OFF
cmake --build "$BUILD_DIR" --target Tarnwick_Standalone

exec "$BUILD_DIR/Tarnwick_artefacts/RelWithDebInfo/Standalone/Tarnwick" "$@"
