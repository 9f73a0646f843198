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
# Every case but the lists, once each.
if [ -z "$filter" ]; then gb_filter=(--benchmark_filter=-items:); fi
PELLOQUIN_BENCH_SAMPLER_SECONDS=${PELLOQUIN_BENCH_SAMPLER_SECONDS:-60} \
  "$bin" --benchmark_min_time=0.05 --benchmark_format=json --benchmark_out="$out/times.json" \
  --benchmark_out_format=json "${gb_filter[@]}" >/dev/null
# The lists, whose figure is a ratio of times: each n in a process of its own, pinned to one core
# where taskset is there, the least of five repetitions (others' work only adds time).
pin=()
command -v taskset >/dev/null && pin=(taskset -c 1)
i=0
while IFS= read -r name; do
  case $name in *"$filter"*) ;; *) continue ;; esac
  i=$((i + 1))
  "${pin[@]}" "$bin" --benchmark_filter="^$(printf '%s' "$name" | sed 's/[][().*+?^$|\\]/\\&/g')\$" \
    --benchmark_min_time=0.2 --benchmark_repetitions=5 --benchmark_format=json \
    --benchmark_out="$out/times-list-$i.json" --benchmark_out_format=json >/dev/null
done < <("$bin" --list | awk -F'\t' '$5 > 0 {print $2}')
"$bin" --list >"$out/listed.tsv"

python3 bench/report.py --cases "$out/cases.tsv" --listed "$out/listed.tsv" \
  --callgrind "$out/callgrind" --times "$out"/times*.json | tee "$out/report.md"
