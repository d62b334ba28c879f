#!/bin/sh
# Builds the libFuzzer targets of fuzz/ with clang (address, undefined and
# float-cast-overflow sanitizers) in build-fuzz/ and runs each target for
# SECONDS (default 60) on all cores (FUZZ_JOBS=n: on n of them). Inputs that fail land in
# build-fuzz/findings/<target>/; copy each into fuzz/regression/<target>/
# once its fault is mended (fuzz/README.md).
#   sh scripts/fuzz.sh [SECONDS] [TARGET...]
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=${*:-"mtz reflections shelx_model shelx_convert directives data_directives project import \
mtz_columns phase_file mdm_restart phase_directives dedm_directives sequence kbd ligand_directives geometry"}
jobs=${FUZZ_JOBS:-$(nproc)}
sanitize="-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=undefined,float-cast-overflow"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVEK_FUZZ=ON -DVEK_BUILD_TESTS=OFF -DVEK_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$sanitize -fsanitize=fuzzer-no-link -g" \
  -DCMAKE_CXX_FLAGS="$sanitize -fsanitize=fuzzer-no-link -g -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitize" >/dev/null
for t in $targets; do
  cmake --build build-fuzz -j "$jobs" --target "fuzz_$t"
done
export VEKDATA="$PWD/build-fuzz/data"
export ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for t in $targets; do
  corpus=build-fuzz/corpus/$t
  findings=build-fuzz/findings/$t
  mkdir -p "$corpus" "$findings"
  cp -n fuzz/seeds/"$t"/* fuzz/regression/"$t"/* "$corpus"/ 2>/dev/null || true
  echo "== fuzz_$t: $seconds s on $jobs cores"
  # Absolute paths: the targets work in a scratch folder of their own.
  if ! ./build-fuzz/bin/"fuzz_$t" -fork="$jobs" -max_total_time="$seconds" -rss_limit_mb=4096 \
        -timeout=20 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -close_fd_mask=1 -artifact_prefix="$PWD/$findings/" "$PWD/$corpus" > build-fuzz/"fuzz_$t.log" 2>&1; then
    status=1
  fi
  tail -n 3 build-fuzz/"fuzz_$t.log"
  n=$(find "$findings" -type f | wc -l)
  echo "== fuzz_$t: $n finding(s) in $findings"
  [ "$n" -eq 0 ] || status=1
done
exit $status
