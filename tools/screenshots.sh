#!/usr/bin/env bash
# Takes 1:1 pictures of the program under a virtual X server with a window manager
# (openbox): the window as it starts, the window with an article shown, and the list
# and the article view cut from it. Usage: tools/screenshots.sh BUILD_DIR OUT_DIR [NAME_PREFIX]
set -euo pipefail
build=$(realpath "$1")
out=$(realpath "$2")
prefix=${3:-}
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$build/app/orrindal" "$work/"
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
export DISPLAY=$display
sleep 1
openbox >/dev/null 2>&1 &
sleep 1
(cd "$work" && ./orrindal >/dev/null 2>&1) &
for _ in $(seq 50); do
  id=$(xdotool search --name '^Orrindal ' 2>/dev/null | head -1 || true)
  [ -n "$id" ] && break
  sleep 0.2
done
sleep 1
import -window "$id" "$out/${prefix}start.png"
# The first row of the list, then the article it shows.
xdotool mousemove --window "$id" 60 236 click 1
sleep 1
import -window "$id" "$out/${prefix}window.png"
# The list and the article view, as they sit on the first tab.
convert "$out/${prefix}window.png" -crop 270x420+0+170 +repage "$out/${prefix}list.png"
convert "$out/${prefix}window.png" -crop 645x420+270+170 +repage "$out/${prefix}article-view.png"
xprop -id "$id" _NET_WM_NAME WM_NORMAL_HINTS _MOTIF_WM_HINTS _NET_WM_ALLOWED_ACTIONS
xwininfo -id "$id" | grep -E 'Width|Height'
