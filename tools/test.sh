#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite: once in an
# ordinary build, once more under AddressSanitizer and UndefinedBehaviorSanitizer. Warnings
# are errors in both. In between it makes the Debian package and has lintian check it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup-debian.sh

cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build-test
ctest --test-dir build-test --output-on-failure -j2

# The Debian package: made as tools/package.sh makes it, which fails when lintian reports
# an error.
tools/package.sh

# Qt keeps some allocations to process exit by design, so leaks are not reported here.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORRINDAL_SANITIZE=ON \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
  -DORRINDAL_BENCH=OFF
cmake --build build-asan
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j2
