#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite:
#   0. the generated resources with CMake's default generator (Unix Makefiles),
#   1. every test in a normal build (windows under a virtual X server),
#   2. the engine, archive and ui tests under AddressSanitizer + UBSan, and the
#      real program's quit after a stall and by a signal,
#   3. the threaded tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

JOBS=${TARNWICK_JOBS:-$(nproc)}
ROOT=${TARNWICK_TEST_BUILD_ROOT:-build-tests}
XVFB=(xvfb-run -a -s "-screen 0 1280x1024x24")

configure() { # dir, extra cmake args...
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

echo "== default generator: the generated resources"
# Packagers and newcomers type "cmake -S . -B build && cmake --build build",
# which on Linux means Unix Makefiles. Unlike Ninja, it makes no output folder
# for a custom command, and it runs the generators side by side: every
# generator must make its own. Only the resources are built here (about a
# minute), as they are where the generators meet.
cmake -S . -B "$ROOT/default" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$ROOT/default" -j "$JOBS" --target tarnwick_resources >/dev/null

echo "== normal build"
configure "$ROOT/normal"
cmake --build "$ROOT/normal" -j "$JOBS"
"${XVFB[@]}" ctest --test-dir "$ROOT/normal" -j "$JOBS" --output-on-failure

echo "== AddressSanitizer + UndefinedBehaviorSanitizer: engine, archive and ui tests"
# The sanitizer build does not synthesise the content; its loading tests read
# the archive that the normal build made.
ARCHIVE=$(realpath "$ROOT/normal/Tarnwick_artefacts/RelWithDebInfo/Standalone/Resources/Brevisto")
configure "$ROOT/asan" -DTARNWICK_SANITIZE=address -DTARNWICK_BUILD_CONTENT=OFF -DTARNWICK_BUILD_BENCHMARKS=OFF \
    -DTARNWICK_TEST_CONTENT_ARCHIVE="$ARCHIVE"
cmake --build "$ROOT/asan" -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "${XVFB[@]}" ctest --test-dir "$ROOT/asan" -L "engine|archive|ui" -j "$JOBS" --output-on-failure

echo "== AddressSanitizer + UndefinedBehaviorSanitizer: the real program quit after a stall and by a signal"
# Where JACK's process thread could call into an audio device the quit has
# freed, and where a signal asks for the quit: the whole program runs under
# the sanitizers, and a report ends it with another status than the test
# expects. End to end, so one at a time.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "${XVFB[@]}" ctest --test-dir "$ROOT/asan" -R "QuitAfterAStall|QuitBySignal" --output-on-failure

echo "== ThreadSanitizer: threaded tests"
configure "$ROOT/tsan" -DTARNWICK_SANITIZE=thread -DTARNWICK_BUILD_CONTENT=OFF -DTARNWICK_BUILD_BENCHMARKS=OFF
cmake --build "$ROOT/tsan" -j "$JOBS"
"${XVFB[@]}" ctest --test-dir "$ROOT/tsan" -L threaded -j "$JOBS" --output-on-failure
