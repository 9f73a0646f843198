#!/usr/bin/env python3
"""Time ratios t(10n)/t(n) of the list cases of pelloquin_bench.

    bench/list_ratios.py build/native/bin/pelloquin_bench anno/get,misc/alts 1000,10000,100000 [repetitions] [core]

Each list at each n runs in a process of its own, pinned to one core (taskset), for `repetitions`
repetitions of at least half a second; the median and the least of them are printed with the
ratio of each step. On a shared machine the least is the steadier figure: others' work only adds
time.
"""
import json
import statistics
import subprocess
import sys


def main():
    bench, lists, sizes = sys.argv[1], sys.argv[2].split(","), [int(x) for x in sys.argv[3].split(",")]
    repetitions = sys.argv[4] if len(sys.argv) > 4 else "7"
    core = sys.argv[5] if len(sys.argv) > 5 else "1"
    for name in lists:
        median, least = [], []
        for n in sizes:
            out = subprocess.run(["taskset", "-c", core, bench, f"--benchmark_filter={name}/items:{n}$",
                                  "--benchmark_min_time=0.5", f"--benchmark_repetitions={repetitions}",
                                  "--benchmark_format=json"], capture_output=True, text=True, check=True).stdout
            runs = [b["real_time"] for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
            median.append(statistics.median(runs))
            least.append(min(runs))

        def show(times):
            ms = " ".join(f"{t / 1e6:.3f}" for t in times)
            ratios = " ".join(f"{times[i + 1] / times[i]:.1f}" for i in range(len(times) - 1))
            return f"ms {ms}, ratios {ratios}"

        print(f"{name}: median {show(median)}; least {show(least)}", flush=True)


if __name__ == "__main__":
    main()
