#!/bin/sh
# Builds Vek with AddressSanitizer and UndefinedBehaviorSanitizer
# (VEK_SANITIZE=ON) in build-asan/ and runs every test there, GUI tests on
# a private Xvfb display with Mesa's software GL as scripts/test.sh does.
# Any sanitizer report fails the test that triggered it. Not part of the
# ordinary test command: the run takes several times as long. Builds and
# runs on all cores (SANITIZE_JOBS=n: on n of them).
#   sh scripts/sanitize.sh [CTEST ARGS...]     e.g. -R Phasing
set -eu
cd "$(dirname "$0")/.."
jobs=${SANITIZE_JOBS:-$(nproc)}
sh scripts/setup.sh
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEK_SANITIZE=ON -DVEK_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
# Leaks of the GTK/GL libraries are not ours; a runtime error stops the
# program with a report.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:detect_stack_use_after_return=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LIBGL_ALWAYS_SOFTWARE=1
export NO_AT_BRIDGE=1
# Tests never read or write the real user's configuration.
HOME=$(mktemp -d)
export HOME
trap 'rm -rf "$HOME"' EXIT
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 900 "$@"
