#!/usr/bin/env bash
# Installs what building, running and testing Orrindal needs on Debian 12, and the
# Debian packages named as arguments. Safe to run again: it installs only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git python3
  qt6-base-dev qt6-base-dev-tools libgl-dev libfontconfig-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev libssl-dev
  clang-14 libclang-rt-14-dev clang-format clang-tidy
  mdbtools mdbtools-dev
  fonts-wqy-microhei fonts-arphic-uming xfonts-wqy
  xvfb xauth x11-apps x11-utils xdotool openbox dbus-daemon imagemagick time
  librsvg2-bin desktop-file-utils appstream man-db qt6-translations-l10n
  dictzip sdcv
  at-spi2-core python3-pyatspi dbus x11-xserver-utils
  dpkg-dev file lintian
  "$@"
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js may come from elsewhere than Debian; only a machine without it gets Debian's.
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)
if ((${#missing[@]})); then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The reader's oracle from npm, pinned by its lock file.
if [ -f tests/jet4/oracle/package-lock.json ] && [ ! -d tests/jet4/oracle/node_modules ]; then
  (cd tests/jet4/oracle && npm ci --no-audit --no-fund --silent)
fi
