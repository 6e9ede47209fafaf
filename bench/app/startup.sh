#!/usr/bin/env bash
# Times whole processes from start to the first painted window, the program against an
# empty Qt window, under a virtual X server; prints the ratios of median times and of
# peak memory. The two programs take turns (ABBA), so that a shared machine's changing
# load falls on both alike. Usage: bench/app/startup.sh BUILD_DIR
set -euo pipefail
build=$(realpath "${1:-build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/bench/app/bench_startup_window" "$build/bench/app/bench_empty_window" "$work/"
"$work/bench_startup_window" -platform offscreen >/dev/null 2>&1 || true # writes data.mdb
test -f "$work/data.mdb"

xvfb-run -a -s "-screen 0 1280x1024x24" python3 - "$work" "${RUNS:-40}" <<'PY'
import statistics, subprocess, sys, time
work, runs = sys.argv[1], int(sys.argv[2])
programs = ["bench_empty_window", "bench_startup_window"]
times = {p: [] for p in programs}

def run(program):
    start = time.perf_counter()
    subprocess.run([f"{work}/{program}"], cwd=work, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start

for p in programs * 3:  # warm-up
    run(p)
for i in range(runs):
    for p in (programs if i % 2 == 0 else programs[::-1]):
        times[p].append(run(p))

def peak_kib(program):
    out = subprocess.run(["/usr/bin/time", "-f", "%M", f"{work}/{program}"], cwd=work,
                         check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return int(out.stderr.strip().splitlines()[-1])

empty, program = (statistics.median(times[p]) for p in programs)
for p in programs:
    t = times[p]
    print(f"{p}: median {statistics.median(t)*1000:.1f} ms, mean {statistics.mean(t)*1000:.1f} ms, "
          f"min {min(t)*1000:.1f} ms over {len(t)} runs")
ratio = program / empty
print(f"start-up to filled window: {program*1000:.1f} ms, empty Qt window {empty*1000:.1f} ms (medians)")
print(f"GOAL {'start-up / empty Qt window':60s} ratio {ratio:8.3f}  target <= 1.600  {'MET' if ratio <= 1.6 else 'NOT MET'}")
m = {p: peak_kib(p) for p in programs}
print(f"peak memory: program {m['bench_startup_window']} KiB, empty Qt window {m['bench_empty_window']} KiB")
print(f"GOAL {'peak memory / empty Qt window':60s} ratio {m['bench_startup_window'] / m['bench_empty_window']:8.3f}")
PY
