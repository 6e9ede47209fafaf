#!/usr/bin/env bash
# Installs what is missing, builds in Release into build-package/ and makes the Debian
# package build-package/orrindal_<version>_<arch>.deb, then has lintian check it.
set -euo pipefail
cd "$(dirname "$0")/.."
# dpkg-shlibdeps computes the dependencies from the binary; CPack finds binaries with file.
tools/setup-debian.sh

# Debian's own compiler and linker flags, hardening included (lintian looks for it).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DORRINDAL_TESTS=OFF -DORRINDAL_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake --build build-package
(cd build-package && cpack -G DEB)

deb=build-package/$(cd build-package && ls -t orrindal_*.deb | head -n 1)
echo "Checking $deb with lintian"
# Any error fails the script (and tools/test.sh); warnings and notes are shown.
lintian --fail-on error "$deb"
echo "Made $deb"
