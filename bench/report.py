#!/usr/bin/env python3
"""Joins the callgrind dumps and Google Benchmark's times of pelloquin_bench into one table.

Per case: instructions per call of the measured function (the component's entry point, or the
function the case names), inclusive, as callgrind attributes them: the difference between the
run of 2N calls and the run of N calls, over N. The floor is the framework's empty call with
storage. The library's share is the self cost in Pelloquin.kpa over all the instructions of the
run. Times are Google Benchmark's CPU time per call. Then the goals, each met or not.
"""
import argparse
import glob
import json
import re
import sys
from collections import defaultdict

FLOOR = "framework/CallComponentFunctionWithStorage"
OWN_ROW_LIMIT = 100
XFRM_TEST_LIMIT = 120
VERSION_GATE_LIMIT = 50000
LIST_RATIO_LIMIT = 11.0


def parse_dump(path):
    """Answers (trigger, inclusive cost by function name, self cost by object, total)."""
    names, objects = {}, {}
    inclusive = defaultdict(int)
    self_by_object = defaultdict(int)
    trigger, total = "", 0
    current_ob = current_fn_ob = None
    current_cfn = None
    pending_call = False
    name_re = re.compile(r"^(c?fn|c?ob)=\((\d+)\)(?: (.*))?$")
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            if line.startswith("desc: Trigger:"):
                trigger = line.split("Client Request: ", 1)[-1]
                continue
            if line.startswith("totals:") or line.startswith("summary:"):
                total = max(total, int(line.split()[1]))
                continue
            m = name_re.match(line)
            if m:
                kind, ident, name = m.groups()
                table = names if kind.endswith("fn") else objects
                if name:
                    table[ident] = name
                if kind == "ob":
                    current_ob = ident
                elif kind == "fn":
                    current_fn_ob = current_ob
                elif kind == "cfn":
                    current_cfn = ident
                continue
            if line.startswith("calls="):
                pending_call = True
                continue
            c = line[0]
            if c.isdigit() or c in "+-*":
                parts = line.split()
                if len(parts) < 2:
                    continue
                cost = int(parts[1])
                if pending_call:
                    inclusive[names.get(current_cfn, current_cfn)] += cost
                    pending_call = False
                else:
                    self_by_object[objects.get(current_fn_ob, current_fn_ob)] += cost
    return trigger, inclusive, self_by_object, total


def inclusive_of(inclusive, wanted):
    """The inclusive cost of the functions whose name is `wanted` or holds it (a C++ name)."""
    exact = inclusive.get(wanted)
    if exact is not None:
        return exact
    found = [cost for name, cost in inclusive.items() if wanted in name]
    return max(found) if found else None


def load_cases(path):
    cases = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 8 or fields[0] not in ("counted", "listed", "timed"):
                continue
            how, name, component, kind, items, calls, host_calls, measured = fields[:8]
            cases[name] = dict(how=how, name=name, component=component, kind=kind, items=int(items),
                               calls=int(calls), host_calls=int(host_calls), measured=measured)
    return cases


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cases", required=True)
    ap.add_argument("--listed", required=True)
    ap.add_argument("--callgrind", required=True)
    ap.add_argument("--times", required=True, nargs="+")
    args = ap.parse_args()

    listed = load_cases(args.listed)
    counted = load_cases(args.cases)
    cases = dict(listed)
    cases.update(counted)  # the count run completed each case's kind and host calls

    runs = defaultdict(dict)  # case -> n -> (inclusive, self by object, total)
    for path in glob.glob(args.callgrind + "/dump.*"):
        trigger, inclusive, self_by_object, total = parse_dump(path)
        m = re.match(r"case=(.*) n=(\d+)$", trigger)
        if m:
            runs[m.group(1)][int(m.group(2))] = (inclusive, self_by_object, total)

    # The least CPU time of a case's runs (several when it was repeated): others' work on the
    # machine only adds time.
    times = {}
    for path in args.times:
        try:
            with open(path, encoding="utf-8") as f:
                benchmarks = json.load(f).get("benchmarks", [])
        except FileNotFoundError:
            continue
        for b in benchmarks:
            if b.get("run_type", "iteration") != "iteration":
                continue
            scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
            name = b.get("run_name", b["name"]).split("/iterations:")[0]
            t = b["cpu_time"] * scale
            if name not in times or t < times[name][0]:
                times[name] = (t, b)

    per_call, share = {}, {}
    for name, case in cases.items():
        r = runs.get(name)
        if not r or len(r) < 2:
            continue
        n1, n2 = sorted(r)[:2]
        (inc1, self1, tot1), (inc2, self2, tot2) = r[n1], r[n2]
        a, b = inclusive_of(inc1, case["measured"]), inclusive_of(inc2, case["measured"])
        if a is None or b is None:
            a, b = tot1, tot2  # the function was not seen: the whole run, harness included
            case["measured"] += " (not seen: whole run)"
        per_call[name] = (b - a) / (n2 - n1)
        library = sum(v for k, v in self2.items() if k and k.endswith("Pelloquin.kpa"))
        share[name] = library / tot2 if tot2 else 0.0

    floor = per_call.get(FLOOR)
    out = []
    out.append("| component | kind | case | N | host calls | instructions/call | x floor | library share | CPU ns/call | counters |")
    out.append("|---|---|---|---:|---:|---:|---:|---:|---:|---|")
    order = sorted(cases.values(), key=lambda c: (c["component"] != "framework", c["component"], c["kind"], c["name"]))
    for c in order:
        name = c["name"]
        instr = per_call.get(name)
        t = times.get(name)
        if instr is None and not t:
            continue  # not measured in this run (a filter left it out)
        counters = ""
        if t:
            extra = {k: v for k, v in t[1].items() if k not in (
                "name", "run_name", "run_type", "repetitions", "repetition_index", "threads", "iterations",
                "real_time", "cpu_time", "time_unit", "family_index", "per_family_instance_index",
                "aggregate_name", "aggregate_unit", "items")}
            counters = ", ".join(f"{k} {v:.4g}" for k, v in extra.items() if isinstance(v, (int, float)))
        out.append("| {} | {} | {} | {} | {} | {} | {} | {} | {} | {} |".format(
            c["component"], c["kind"], name, c["calls"] if instr is not None else "",
            c["host_calls"] if c["host_calls"] >= 0 else "",
            f"{instr:,.0f}" if instr is not None else "",
            f"{instr / floor:.1f}" if instr is not None and floor else "",
            f"{share[name]:.0%}" if name in share else "",
            f"{t[0]:,.0f}" if t else "", counters))

    # The goals.
    goals = []
    # The transform panel's rows carry its debug-line check on every call: their own limit.
    own = [(n, v) for n, v in per_call.items()
           if cases[n]["kind"].startswith("own row") and cases[n]["component"] != "xfrm"]
    if own:
        worst = max(own, key=lambda x: x[1])
        goals.append((f"own rows (no framework call) of every table but xfrm's: at most {OWN_ROW_LIMIT} instructions",
                      worst[1] <= OWN_ROW_LIMIT, f"{len(own)} calls, the most {worst[1]:.0f} ({worst[0]})"))
    own_xfrm = [(n, v) for n, v in per_call.items()
                if cases[n]["kind"].startswith("own row") and cases[n]["component"] == "xfrm"]
    if own_xfrm:
        worst = max(own_xfrm, key=lambda x: x[1])
        x = per_call.get("xfrm/test:test/get")
        goals.append((f"xfrm rows without debug output (test get among them): at most {XFRM_TEST_LIMIT}",
                      worst[1] <= XFRM_TEST_LIMIT,
                      f"test get {x:.0f}; the most {worst[1]:.0f} ({worst[0]})" if x is not None else f"{worst[1]:.0f}"))
    v = per_call.get("posix/version gate")
    if v is not None:
        goals.append((f"POSIX version gate: under {VERSION_GATE_LIMIT:,}", v < VERSION_GATE_LIMIT, f"{v:,.0f}"))
    # Lists: t(10n)/t(n) for each family with items n and 10n.
    families = defaultdict(dict)
    for n, c in cases.items():
        if c["items"] and "/items:" in n and n in times:
            families[n.split("/items:")[0]][c["items"]] = times[n][0]
    for family, by_n in sorted(families.items()):
        steps = sorted(by_n)
        ratios = [(a, b, by_n[b] / by_n[a]) for a, b in zip(steps, steps[1:]) if b == 10 * a and by_n[a] > 0]
        comp = family.split("/")[0]
        if comp in ("rsrc", "taud"):
            shares = [(k, share.get(f"{family}/items:{k}")) for k in steps]
            shares = [(k, s) for k, s in shares if s is not None]
            if shares:
                goals.append((f"{family}: library share under half at each n", all(s < 0.5 for _, s in shares),
                              ", ".join(f"n={k}: {s:.0%}" for k, s in shares)))
        elif ratios:
            # Beside the times, the instructions' ratios: what the code does, whatever the caches.
            counted = {k: per_call.get(f"{family}/items:{k}") for k in steps}
            instr = [f"{b}/{a}: {counted[b] / counted[a]:.1f}" for a, b, _ in ratios if counted[a] and counted[b]]
            goals.append((f"{family}: t(10n)/t(n) at most {LIST_RATIO_LIMIT:g}",
                          all(r <= LIST_RATIO_LIMIT for _, _, r in ratios),
                          "time " + ", ".join(f"{b}/{a}: {r:.1f}" for a, b, r in ratios) +
                          ("; instructions " + ", ".join(instr) if instr else "")))
    for name, (t, b) in sorted(times.items()):
        if "allocations/sample" in b:
            goals.append(("strm: at most one allocation per sample", b["allocations/sample"] <= 1.0,
                          f"{b['allocations/sample']:.2f}"))
        for key in ("cpu % of a core", "cpu_percent_of_a_core"):
            if key in b:
                goals.append(("strm: 100 instances under 1% of a core", b[key] < 1.0, f"{b[key]:.3f}%"))

    out.append("")
    if floor:
        out.append(f"Floor: the framework's empty call with storage, {floor:.0f} instructions.")
        out.append("")
    out.append("| goal | met | measured |")
    out.append("|---|---|---|")
    for g, met, what in goals:
        out.append(f"| {g} | {'yes' if met else 'NO'} | {what} |")
    print("\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
