#!/usr/bin/env bash
# Measures every benchmark case two ways and prints one table: instructions per call under
# callgrind (the component's entry point, inclusive), their ratio to the framework's empty call
# with storage, the library's own share of them, and the times of Google Benchmark.
#
#   bench/run.sh [--filter SUBSTRING] [--out FOLDER] [--no-build]
#
# The build is the native preset's (RelWithDebInfo). The table also lands in FOLDER/report.md
# (default build/bench), beside the raw callgrind dumps and Google Benchmark's JSON.
set -euo pipefail
cd "$(dirname "$0")/.."

filter="" out=build/bench build=1
while [ $# -gt 0 ]; do
  case $1 in
    --filter) filter=$2; shift ;;
    --out) out=$2; shift ;;
    --no-build) build=0 ;;
    *) echo "run.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

command -v valgrind >/dev/null || { echo "run.sh: valgrind is needed (apt-get install valgrind)" >&2; exit 2; }
if [ "$build" = 1 ]; then
  cmake --preset native >/dev/null
  cmake --build --preset native --target pelloquin_bench Pelloquin Kinetrope >/dev/null
fi
bin=build/native/bin/pelloquin_bench
rm -rf "$out" && mkdir -p "$out/callgrind"

filter_args=()
[ -n "$filter" ] && filter_args=(--filter "$filter")

echo "=== callgrind: instructions per call" >&2
valgrind --tool=callgrind --dump-instr=no --callgrind-out-file="$out/callgrind/dump" \
  "$bin" --count "${filter_args[@]}" >"$out/cases.tsv" 2>"$out/callgrind/valgrind.log"

echo "=== Google Benchmark: times" >&2
gb_filter=()
[ -n "$filter" ] && gb_filter=(--benchmark_filter="$(printf '%s' "$filter" | sed 's/[][().*+?^$|\\]/\\&/g')")
PELLOQUIN_BENCH_SAMPLER_SECONDS=${PELLOQUIN_BENCH_SAMPLER_SECONDS:-60} \
  "$bin" --benchmark_min_time=0.05 --benchmark_format=json --benchmark_out="$out/times.json" \
  --benchmark_out_format=json "${gb_filter[@]}" >/dev/null
"$bin" --list >"$out/listed.tsv"

python3 bench/report.py --cases "$out/cases.tsv" --listed "$out/listed.tsv" \
  --callgrind "$out/callgrind" --times "$out/times.json" | tee "$out/report.md"
