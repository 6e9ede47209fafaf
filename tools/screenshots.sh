#!/usr/bin/env bash
# Takes 1:1 pictures of the program under a virtual X server with a window manager
# (openbox): the window as it starts, the window with an article shown, and the list
# and the article view cut from it. Usage: tools/screenshots.sh BUILD_DIR OUT_DIR [NAME_PREFIX]
# XFT_DPI=192 (or 144) stands for a desktop at 200% (150%): the X server's Xft.dpi, as a
# desktop sets it, on a larger screen.
set -euo pipefail
build=$(realpath "$1")
out=$(realpath "$2")
prefix=${3:-}
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$build/app/orrindal" "$work/"
display=:$((90 + RANDOM % 100))
dpi=${XFT_DPI:-96}
scale=$((dpi / 96)) # what the window is enlarged by: whole factors only
screen=1280x1024x24
[ "$scale" -ge 2 ] && screen=2560x1600x24
Xvfb "$display" -screen 0 "$screen" -nolisten tcp >/dev/null 2>&1 &
export DISPLAY=$display
sleep 1
openbox >/dev/null 2>&1 &
sleep 1
# Once a client holds the server: when the last one leaves, the server resets its settings.
[ "$dpi" != 96 ] && echo "Xft.dpi: $dpi" | xrdb -merge -nocpp
(cd "$work" && ./orrindal >/dev/null 2>&1) &
for _ in $(seq 50); do
  id=$(xdotool search --name '^Orrindal ' 2>/dev/null | head -1 || true)
  [ -n "$id" ] && break
  sleep 0.2
done
sleep 1
import -window "$id" "$out/${prefix}start.png"
# The first row of the list, then the article it shows.
xdotool mousemove --window "$id" $((60 * scale)) $((236 * scale)) click 1
sleep 1
import -window "$id" "$out/${prefix}window.png"
# The list and the article view, as they sit on the first tab.
crop() { # width, height, left, top in the window's own pixels
  echo "$(($1 * scale))x$(($2 * scale))+$(($3 * scale))+$(($4 * scale))"
}
convert "$out/${prefix}window.png" -crop "$(crop 270 420 0 170)" +repage "$out/${prefix}list.png"
convert "$out/${prefix}window.png" -crop "$(crop 645 420 270 170)" +repage "$out/${prefix}article-view.png"
xprop -id "$id" _NET_WM_NAME _NET_WM_ICON_NAME WM_ICON_NAME WM_NORMAL_HINTS _MOTIF_WM_HINTS _NET_WM_ALLOWED_ACTIONS
xwininfo -id "$id" | grep -E 'Absolute|Width|Height'
# Where the frame sits on the screen (openbox's frame is the window's parent).
xwininfo -tree -id "$id" | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p' |
  head -1 | xargs -r -I{} xwininfo -id {} | grep -E 'Absolute|Width|Height' || true
