#!/usr/bin/env python3
"""Instructions per call of each case, split by object file, from the dumps that
`valgrind --tool=callgrind pelloquin_bench --count` leaves (one dump per run, named "case=NAME n=N").

    valgrind --tool=callgrind --callgrind-out-file=/tmp/cg.%p build/native/bin/pelloquin_bench --count --filter rsrc/
    bench/callgrind_objects.py /tmp/cg.*

For each case: the instructions of one call, (cost of 2N calls - cost of N calls) / N, in total and
in the plug-in library's own code (Pelloquin.kpa), with the library's share of the total, and the
other objects (the stand-in, the C and C++ runtimes) beside it.
"""
import collections
import re
import sys

LIBRARY = "Pelloquin.kpa"


def self_cost_by_object(path):
    """The dump's label and its self cost (first event, Ir) summed per object file."""
    names = {}  # compressed ids, e.g. "(3)" -> "/path/Pelloquin.kpa"
    label = None
    costs = collections.Counter()
    ob = "?"
    skip_next = False  # the line after calls= is the call's inclusive cost, not self cost
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("desc: Trigger: Client Request: "):
                label = line[len("desc: Trigger: Client Request: "):]
                continue
            if skip_next:
                skip_next = False
                continue
            if not line or line[0] in "#":
                continue
            key, sep, value = line.partition("=")
            if sep and re.fullmatch(r"[a-z]+", key):
                if key in ("ob", "cob"):
                    m = re.match(r"(\(\d+\))\s*(.*)", value)
                    if m:
                        if m.group(2):
                            names[m.group(1)] = m.group(2)
                        value = names.get(m.group(1), m.group(1))
                    if key == "ob":
                        ob = value.rsplit("/", 1)[-1]
                elif key == "calls":
                    skip_next = True
                continue
            if line[0].isdigit() or line[0] in "+-*":
                fields = line.split()
                if len(fields) >= 2:
                    costs[ob] += int(fields[1])
    return label, costs


def main(paths):
    runs = {}  # case -> {n: costs}
    for path in paths:
        label, costs = self_cost_by_object(path)
        if not label:
            continue
        m = re.fullmatch(r"case=(.*) n=(\d+)", label)
        if m:
            runs.setdefault(m.group(1), {})[int(m.group(2))] = costs
    print("case\tinstructions per call\tlibrary\tlibrary share\tother objects")
    for case in sorted(runs):
        ns = sorted(runs[case])
        if len(ns) < 2:
            continue
        n, n2 = ns[0], ns[-1]
        per_call = {ob: (runs[case][n2][ob] - runs[case][n][ob]) / (n2 - n)
                    for ob in set(runs[case][n]) | set(runs[case][n2])}
        total = sum(per_call.values())
        library = per_call.get(LIBRARY, 0)
        others = ", ".join(f"{ob} {v:.0f}" for ob, v in sorted(per_call.items(), key=lambda kv: -kv[1])
                           if ob != LIBRARY and abs(v) >= 0.5 * max(1, total / 1000))
        print(f"{case}\t{total:.0f}\t{library:.0f}\t{100 * library / total if total else 0:.1f}%\t{others}")


if __name__ == "__main__":
    main(sys.argv[1:])
