#!/usr/bin/env bash
# Builds in Release and runs every benchmark in one go, then lists each goal with the
# ratio measured in this run. Results also go to build-bench/bench-results.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup-debian.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DORRINDAL_TESTS=OFF
cmake --build build-bench
b=build-bench
out=$b/bench-results.txt
{
  echo "# $(date -u +%F) on $(nproc) cores: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2)"
  $b/bench/cipher/bench_cipher
  $b/bench/jet4/bench_jet4
  [ -f $b/synthetic-100000.mdb ] || $b/tools/mkdb/mkdb --synthetic 100000 --seed 1 $b/synthetic-100000.mdb
  $b/bench/ui/bench_ui $b/synthetic-100000.mdb
  $b/bench/ui/bench_article_view
  bench/app/startup.sh $b
} 2>&1 | tee "$out"
echo
echo "Goals measured in this run:"
grep -o 'GOAL .*' "$out"
