#!/usr/bin/env bash
# Builds the benchmark optimised and runs it, printing the figures.
#   bench/run.sh [extra Google Benchmark options...]
# BUILD_DIR chooses the build directory (default: build-bench in the checkout);
# a new one is configured as a Release build. The load benchmark needs the
# generated instrument archive beside the program; it is skipped without it.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$repo/build-bench}"
jobs="${JOBS:-6}"

if [ ! -f "$build/CMakeCache.txt" ]; then
    launcher=()
    if command -v ccache >/dev/null; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BUILD_TESTS=OFF "${launcher[@]}"
fi

cmake --build "$build" --target tarnwick_bench -j "$jobs"

# The generated archive, when this build makes one.
if cmake --build "$build" --target help | grep -q '^tarnwick_content:'; then
    cmake --build "$build" --target tarnwick_content -j "$jobs"
fi

echo "Build type: $(grep '^CMAKE_BUILD_TYPE:' "$build/CMakeCache.txt" | cut -d= -f2)"
exec "$build/bench/tarnwick_bench" --benchmark_counters_tabular=true "$@"
