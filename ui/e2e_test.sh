#!/usr/bin/env bash
# End-to-end test of the window program in a real X server (Xvfb): types a value,
# compares the 256 x 256 picture on screen with quiltmark-render's picture of the
# same value, then saves through the popup menu and the save dialog under a name
# without extension and compares the saved file with quiltmark-render's file.
#
# Usage: e2e_test.sh QUILTMARK QUILTMARK-RENDER
# Needs Xvfb, xdotool, xwd and ImageMagick. Exits 0 on success; on failure it says
# which step failed and keeps the screenshots in the printed folder.
set -euo pipefail

quiltmark=$(realpath "$1")
render=$(realpath "$2")
value=-1234567
# The view's place in the window's client area at 96 dots per inch.
view_geometry=256x256+8+33

for tool in Xvfb xdotool xwd; do
  command -v "$tool" > /dev/null || { echo "e2e: skipped: $tool is missing (scripts/packages.txt)"; exit 77; }
done
# ImageMagick 6 under its own name first: a plain "convert" may be another program.
convert=$(command -v convert-im6.q16 || command -v convert) || { echo "e2e: skipped: ImageMagick is missing"; exit 77; }

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
passed=0
cleanup() {
  set +e
  if [ -n "$app_pid" ]; then kill "$app_pid" 2> /dev/null; wait "$app_pid" 2> /dev/null; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2> /dev/null; wait "$xvfb_pid" 2> /dev/null; fi
  if [ "$passed" = 1 ]; then rm -rf "$work"; else echo "e2e: files kept in $work"; fi
}
trap cleanup EXIT

fail() {
  echo "e2e: FAILED: $*"
  exit 1
}

# Polls a command for up to 20 seconds.
wait_for() {
  local what=$1
  shift
  for _ in $(seq 100); do
    "$@" > /dev/null 2>&1 && return 0
    sleep 0.2
  done
  fail "timed out waiting for $what"
}

# A screen at 96 dots per inch, so that the device pixel ratio is 1 and the layout's
# sizes hold exactly.
Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
wait_for "the X server" test -s "$work/display"
export DISPLAY=":$(cat "$work/display")"
unset WAYLAND_DISPLAY QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR
export QT_QPA_PLATFORM=xcb

echo "e2e: starting $quiltmark on $DISPLAY"
(cd "$work" && exec "$quiltmark") > "$work/quiltmark.log" 2>&1 &
app_pid=$!
wait_for "the main window" xdotool search --onlyvisible --name '^Quiltmark Generator$'
window=$(xdotool search --onlyvisible --name '^Quiltmark Generator$' | head -n 1)

# No window manager runs, so give the window the input focus ourselves. The value
# field then has the focus with its whole text selected: typing replaces it.
xdotool windowfocus --sync "$window"
xdotool type --delay 50 -- "$value"

"$render" -s 256 -o "$work/reference.bmp" "$value" || fail "quiltmark-render"
"$convert" "$work/reference.bmp" -alpha off "rgb:$work/reference.rgb"

grab() {
  xwd -silent -id "$window" > "$work/window.xwd" &&
    "$convert" "xwd:$work/window.xwd" -crop "$view_geometry" +repage -alpha off "rgb:$work/view.rgb" &&
    cmp -s "$work/view.rgb" "$work/reference.rgb"
}
wait_for "the picture of $value on screen to equal quiltmark-render's" grab
echo "e2e: the window shows the picture of $value"

# Save: the popup menu on the picture, its item by its access key, then the dialog.
mkdir "$work/saved"
xdotool mousemove --window "$window" 120 150 click 3
wait_for "the popup menu" bash -c '[ "$(xdotool search --onlyvisible --class quiltmark | wc -l)" -ge 2 ]'
sleep 0.3
xdotool key a
wait_for "the save dialog" xdotool search --onlyvisible --name '^Save As$'
dialog=$(xdotool search --onlyvisible --name '^Save As$' | head -n 1)
xdotool windowfocus --sync "$dialog"
sleep 0.3
# The file name field has the focus; replace whatever it offers.
xdotool key ctrl+a
xdotool type --delay 20 -- "$work/saved/picture"
xdotool key Return
wait_for "the saved file" test -s "$work/saved/picture.bmp"
sleep 0.5
cmp "$work/saved/picture.bmp" "$work/reference.bmp" || fail "the saved file differs from quiltmark-render's"
[ ! -e "$work/saved/picture" ] || fail "a file without the extension was written too"
kill -0 "$app_pid" 2> /dev/null || fail "the program ended"
echo "e2e: saved $work/saved/picture.bmp, equal to quiltmark-render's file"
passed=1
