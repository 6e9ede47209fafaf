#!/usr/bin/env bash
# Installs what is missing, builds Orrindal in Release and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup-debian.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DORRINDAL_TESTS=OFF -DORRINDAL_BENCH=OFF
cmake --build build --target orrindal
exec build/app/orrindal
