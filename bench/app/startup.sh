#!/usr/bin/env bash
# Times whole processes from start to the first painted window, the program against an
# empty Qt window, in one run under a virtual X server; prints the ratios of mean times
# and of peak memory. Usage: bench/app/startup.sh BUILD_DIR
set -euo pipefail
build=$(realpath "${1:-build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/bench/app/bench_startup_window" "$build/bench/app/bench_empty_window" "$work/"
"$work/bench_startup_window" -platform offscreen >/dev/null 2>&1 || true # writes data.mdb
test -f "$work/data.mdb"

run() {
  xvfb-run -a -s "-screen 0 1280x1024x24" bash -c "
    hyperfine -N --warmup 3 --runs ${RUNS:-30} --export-json '$work/times.json' \
      '$work/bench_empty_window' '$work/bench_startup_window' >&2
    for exe in bench_empty_window bench_startup_window; do
      /usr/bin/time -f \"\$exe %M\" '$work/'\$exe 2>&1 >/dev/null | tail -n 1
    done" > "$work/memory.txt"
}
run
python3 - "$work/times.json" "$work/memory.txt" <<'PY'
import json, sys
t = {r["command"].rsplit("/", 1)[1]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
m = dict(line.split() for line in open(sys.argv[2]) if line.strip())
ratio = t["bench_startup_window"] / t["bench_empty_window"]
mem = int(m["bench_startup_window"]) / int(m["bench_empty_window"])
print(f"start-up to filled window: {t['bench_startup_window']*1000:.1f} ms, empty Qt window {t['bench_empty_window']*1000:.1f} ms")
print(f"GOAL {'start-up / empty Qt window':60s} ratio {ratio:8.3f}  target <= 1.600  {'MET' if ratio <= 1.6 else 'NOT MET'}")
print(f"peak memory: program {m['bench_startup_window']} KiB, empty Qt window {m['bench_empty_window']} KiB")
print(f"GOAL {'peak memory / empty Qt window':60s} ratio {mem:8.3f}")
PY
