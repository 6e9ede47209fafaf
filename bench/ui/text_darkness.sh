#!/usr/bin/env bash
# Stroke darkness of the window's text at 13 px, offscreen: the program's own face and
# settings first, then each Song-style candidate that is installed, with and without
# anti-aliasing. Lower "darkest5%" is darker (0 is black); "full colour" is the share of
# glyph pixels drawn in the text's own colour. With PNG_DIR set, each rendering is saved
# there. Usage: bench/ui/text_darkness.sh BUILD_DIR
set -euo pipefail
tool=$(realpath "${1:-build}")/bench/ui/bench_text_darkness
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
run() {
  local name=$1; shift
  echo "== $name"
  "$tool" "$@" ${PNG_DIR:+--png "$PNG_DIR/$name.png"}
}
run program
for family in "AR PL UMing CN" "WenQuanYi Bitmap Song" "Noto Serif CJK SC" "AR PL SungtiL GB"; do
  fc-list -q "$family" || { echo "== $family: not installed"; continue; }
  slug=${family// /-}
  run "$slug" --family "$family"
  run "$slug-full-hinting" --family "$family" --hinting full
  run "$slug-no-antialiasing" --family "$family" --mono
done
