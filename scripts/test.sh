#!/usr/bin/env bash
# Builds and runs every test: natively, under ASan+UBSan, the tests that start threads under
# ThreadSanitizer, and (with --win32, the default when the cross compiler can be installed) as
# 32-bit Windows binaries under Wine; then runs the hint item fuzzer for a bounded time (clang,
# libFuzzer). Installs what is missing. The native and Windows tests include release_install,
# which packs the build's release archive and runs it unpacked (scripts/install-test.sh).
#
#   scripts/test.sh [--no-win32] [--no-fuzz] [--fuzz-seconds N] [--jobs N]
set -euo pipefail
cd "$(dirname "$0")/.."

win32=1
fuzz=1
fuzz_seconds=60
jobs=$(nproc)
while [ $# -gt 0 ]; do
  case $1 in
    --no-win32) win32=0 ;;
    --no-fuzz) fuzz=0 ;;
    --fuzz-seconds) fuzz_seconds=$2; shift ;;
    --jobs) jobs=$2; shift ;;
    *) echo "test.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

deps=()
[ "$win32" = 1 ] && deps+=(--win32)
if [ "$(id -u)" -eq 0 ]; then
  scripts/install-deps.sh "${deps[@]}"
else
  sudo scripts/install-deps.sh "${deps[@]}"
fi

presets=(native asan tsan)
[ "$win32" = 1 ] && [ -f CMakePresets.json ] && grep -q '"win32"' CMakePresets.json && presets+=(win32)

# Under ThreadSanitizer: the tests that start threads (the streaming panel's samplers; their
# cases are named Stream*), with what they run.
tsan_build=(--target pelloquin_tests)
tsan_tests=(-R '^Stream')

status=0
for preset in "${presets[@]}"; do
  build=() tests=()
  if [ "$preset" = tsan ]; then build=("${tsan_build[@]}") tests=("${tsan_tests[@]}"); fi
  echo "=== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs" "${build[@]}"
  echo "=== $preset: test"
  if ! ctest --preset "$preset" -j "$jobs" "${tests[@]}"; then status=1; fi
done

if [ "$fuzz" = 1 ]; then
  # The whole tree instrumented for libFuzzer; any undefined behaviour ends the run. The
  # operation stubs call their thunks through pointers of the operation's type, which clang's
  # function-type check would report at every call.
  flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-sanitize-recover=all"
  echo "=== fuzz: configure and build"
  cmake -S . -B build/fuzz -G Ninja -DPELLOQUIN_FUZZERS=ON -DPELLOQUIN_BENCHMARKS=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
    "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
  cmake --build build/fuzz -j "$jobs" --target hint_item_fuzz movie_file_fuzz
  # Each fuzzer from its seeds; new inputs go to a folder of the build, the seeds stay as they
  # are. A finding (a crash, a leak, undefined behaviour, a time-out) ends that fuzzer with a
  # status other than 0, and its input is kept in build/fuzz/ as <fuzzer>-crash-..., -leak-...
  fuzz_run() {
    local name=$1 seeds=$2 max_len=$3
    echo "=== fuzz: $name for $fuzz_seconds s"
    mkdir -p "build/fuzz/$name-corpus"
    if ! "build/fuzz/bin/$name" "build/fuzz/$name-corpus" "$seeds" \
        -max_total_time="$fuzz_seconds" -timeout=10 -max_len="$max_len" \
        -print_final_stats=1 -artifact_prefix="build/fuzz/$name-"; then
      echo "=== fuzz: $name found a fault; the input is in build/fuzz/" >&2
      status=1
    fi
  }
  fuzz_run hint_item_fuzz fuzz/corpus/hint 4096
  fuzz_run movie_file_fuzz fuzz/corpus/movie 16384
fi
exit $status
