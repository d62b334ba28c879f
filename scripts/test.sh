#!/bin/sh
# Builds Vek and runs every test. GUI tests run on a private Xvfb display
# with Mesa's software GL.
set -eu
cd "$(dirname "$0")/.."
sh scripts/build.sh
export LIBGL_ALWAYS_SOFTWARE=1
export NO_AT_BRIDGE=1
# Tests never read or write the real user's configuration.
HOME=$(mktemp -d)
export HOME
trap 'rm -rf "$HOME"' EXIT
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 300
