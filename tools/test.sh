#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds everything, has clang-tidy check
# the sources and runs the whole test suite: once in an ordinary build, once more under
# AddressSanitizer and UndefinedBehaviorSanitizer, then a short run of each fuzz target. In
# between it makes the Debian package and has lintian check it. Warnings are errors in every
# build (CMakePresets.json).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup-debian.sh
tools/check-format.sh
tools/check-layers.sh

cmake --preset test
cmake --build --preset test
# clang-tidy reads the compile database and the generated moc and uic files of this build.
tools/check-tidy.sh
ctest --preset test

# The Debian package: made as tools/package.sh makes it, which fails when lintian reports
# an error.
tools/package.sh

# Qt keeps some allocations to process exit by design, so leaks are not reported here.
cmake --preset asan
cmake --build --preset asan
ctest --preset asan

cmake --preset fuzz
cmake --build --preset fuzz
ctest --preset fuzz
