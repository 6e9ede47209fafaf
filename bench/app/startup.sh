#!/usr/bin/env bash
# Times whole processes from start to the first painted window, the program against an
# empty Qt window, on a desktop-like set-up: one X server that lives through all runs
# (Xvfb -noreset), a window manager (openbox) and a session bus (dbus-run-session), as a
# user's start meets them. Prints the ratios of median times and of peak memory, both
# programs' page faults, and for each step of the program's start-up its time, its main
# thread's processor time, the peak resident size and the page faults at its end
# (medians of runs of its --phases mode). The two programs take turns (ABBA), so that a
# shared machine's changing load falls on both alike.
# Usage: bench/app/startup.sh BUILD_DIR
set -euo pipefail
build=$(realpath "${1:-build}")
work=$(mktemp -d)
xvfb=""
wm=""
cleanup() {
  [ -z "$wm" ] || kill "$wm" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cp "$build/bench/app/bench_startup_window" "$build/bench/app/bench_empty_window" "$work/"
"$work/bench_startup_window" -platform offscreen >/dev/null 2>&1 || true # writes data.mdb
test -f "$work/data.mdb"

# The X server reports its display number on the pipe once it accepts clients.
exec 3< <(exec Xvfb -displayfd 1 -noreset -nolisten tcp -screen 0 1280x1024x24 2>/dev/null)
xvfb=$!
read -r -t 30 number <&3
export DISPLAY=:$number
openbox >/dev/null 2>&1 &
wm=$!
for _ in $(seq 50); do # until openbox has taken the screen
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done

dbus-run-session -- python3 - "$work" "${RUNS:-40}" <<'PY'
import resource, statistics, subprocess, sys, time
work, runs = sys.argv[1], int(sys.argv[2])
programs = ["bench_empty_window", "bench_startup_window"]
times = {p: [] for p in programs}
cpu = {p: [] for p in programs}

def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime

def run(program):
    start, start_cpu = time.perf_counter(), children_cpu()
    subprocess.run([f"{work}/{program}"], cwd=work, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    cpu[program].append(children_cpu() - start_cpu)
    return time.perf_counter() - start

for p in programs * 3:  # warm-up
    run(p)
for p in programs:
    cpu[p].clear()
for i in range(runs):
    for p in (programs if i % 2 == 0 else programs[::-1]):
        times[p].append(run(p))

def peak_and_faults(program):
    out = subprocess.run(["/usr/bin/time", "-f", "%M %R", f"{work}/{program}"], cwd=work,
                         check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return [int(x) for x in out.stderr.strip().splitlines()[-1].split()]

empty, program = (statistics.median(times[p]) for p in programs)
for p in programs:
    t = times[p]
    print(f"{p}: median {statistics.median(t)*1000:.1f} ms, mean {statistics.mean(t)*1000:.1f} ms, "
          f"min {min(t)*1000:.1f} ms over {len(t)} runs")
ratio = program / empty
print(f"start-up to filled window: {program*1000:.1f} ms, empty Qt window {empty*1000:.1f} ms (medians), "
      f"extra {(program - empty)*1000:.1f} ms")
print(f"GOAL {'start-up / empty Qt window':60s} ratio {ratio:8.3f}  target <= 1.600  {'MET' if ratio <= 1.6 else 'NOT MET'}")
extra = (program - empty) * 1000
print(f"GOAL {'start-up minus empty Qt window (ms)':60s} diff  {extra:8.1f}  target <= 25.0   {'MET' if extra <= 25 else 'NOT MET'}")
# Processor time (user and system, all threads) hardly depends on what else the machine
# runs, where the times above wait for a share of it: a check on a busy machine.
ce, cp = (statistics.median(cpu[p]) * 1000 for p in programs)
print(f"processor time (user+sys, medians): program {cp:.1f} ms, empty Qt window {ce:.1f} ms, "
      f"extra {cp - ce:.1f} ms")
pf = {p: peak_and_faults(p) for p in programs}
m = {p: pf[p][0] for p in programs}
print(f"peak memory: program {m['bench_startup_window']} KiB, empty Qt window {m['bench_empty_window']} KiB")
print(f"page faults: program {pf['bench_startup_window'][1]}, empty Qt window {pf['bench_empty_window'][1]}")
mratio = m['bench_startup_window'] / m['bench_empty_window']
print(f"GOAL {'peak memory / empty Qt window':60s} ratio {mratio:8.3f}  target <= 1.500  {'MET' if mratio <= 1.5 else 'NOT MET'}")

# Where the program's time goes: each step's duration, medians over runs.
steps, cpus, peaks, faults = {}, {}, {}, {}
for _ in range(max(5, runs // 4)):
    out = subprocess.run([f"{work}/bench_startup_window", "--phases"], cwd=work, check=True,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    for line in out.splitlines():
        name, rest = line[:40].strip(), line[40:].split()
        steps.setdefault(name, []).append(float(rest[0]))
        cpus.setdefault(name, []).append(float(rest[rest.index("cpu") + 1]))
        peaks.setdefault(name, []).append(int(rest[rest.index("peak") + 1]))
        faults.setdefault(name, []).append(int(rest[-1]))
print("steps of the program's start-up (medians; cpu: the main thread's own, the rest is waiting):")
for name in steps:
    print(f"  {name:40s} {statistics.median(steps[name]):8.2f} ms  cpu {statistics.median(cpus[name]):6.2f} ms"
          f"  peak {statistics.median(peaks[name]):8.0f} KiB"
          f"  faults {statistics.median(faults[name]):6.0f}")
PY
