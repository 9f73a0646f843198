#!/usr/bin/env bash
# Builds and runs every test: natively, under ASan+UBSan, the tests that start threads under
# ThreadSanitizer, and (with --win32, the default when the cross compiler can be installed) as
# 32-bit Windows binaries under Wine. Installs what is missing.
#
#   scripts/test.sh [--no-win32] [--jobs N]
set -euo pipefail
cd "$(dirname "$0")/.."

win32=1
jobs=$(nproc)
while [ $# -gt 0 ]; do
  case $1 in
    --no-win32) win32=0 ;;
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
exit $status
