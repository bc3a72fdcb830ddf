#!/bin/sh
# End to end: a track bar and a string list in a real window under Xvfb, driven with xdotool.
# The thumb is dragged from the left end past the right one and a row is clicked; kxrender
# --window prints the final values of its named controls when it closes: the track reached its
# maximum in steps of its frequency, and the list selected the clicked row.
#   controls_window.sh KXRENDER WORKDIR
set -eu
KXRENDER=$1
WORK=$2
mkdir -p "$WORK"
rm -f "$WORK"/*.png "$WORK"/*.kxt

fail() {
  echo "controls window: $*" >&2
  exit 1
}

cat >"$WORK/controls.kxt" <<'SCENE'
object Root: TkxBackground
  Width = 300.0
  Height = 200.0
  Fill.Color = '#FF26282C'
  object Track1: TkxTrackBar
    Position.X = 20.0
    Position.Y = 20.0
    Width = 200.0
    Height = 18.0
    Frequency = 10.0
  end
  object List1: TkxStringListBox
    Position.X = 20.0
    Position.Y = 60.0
    Width = 120.0
    Height = 99.0
    Items.Strings = (
      'Gamma'
      'alpha'
      'Delta'
      'beta')
  end
end
SCENE

XVFB_SCREEN=640x480x24
. "$(dirname "$0")/xvfb_session.sh"

SDL_VIDEODRIVER=x11 "$KXRENDER" "$WORK/controls.kxt" "$WORK/last.png" --window 4 >"$WORK/kxrender.log" 2>&1 &
APP_PID=$!
WID=$(timeout 20 xdotool search --sync --name '^kxrender$' | head -n1) || fail "no kxrender window"
[ -n "$WID" ] || fail "no kxrender window"
xdotool windowfocus --sync "$WID" 2>/dev/null || true
sleep 0.5

# The thumb of a value of 0 sits at the track's left end: grab it at (26, 29), drag right in
# steps to beyond the track's end, let go.
xdotool mousemove --window "$WID" 26 29 mousedown 1
for x in 60 100 140 180 220 260; do
  xdotool mousemove --window "$WID" "$x" 29
  sleep 0.05
done
xdotool mouseup 1
# Rows of 19 from the list's inner top (62), sorted: alpha, beta, Delta, Gamma. Click Delta.
xdotool mousemove --window "$WID" 60 $((62 + 2 * 19 + 9)) click 1
sleep 0.3
import -window "$WID" "$WORK/shot.png" 2>/dev/null || fail "no screenshot"

wait "$APP_PID" || fail "kxrender failed: $(cat "$WORK/kxrender.log")"
APP_PID=""

track=$(sed -n 's/^value Track1 \(.*\)$/\1/p' "$WORK/kxrender.log")
list=$(sed -n 's/^value List1 \(.*\)$/\1/p' "$WORK/kxrender.log")
[ "$track" = "100" ] || fail "the dragged track bar ends at '${track}', not 100"
[ "$list" = "Delta" ] || fail "the clicked list selected '${list}', not Delta"
# The selected row shows the style's selection colour while the list has the focus.
sel=$(convert "$WORK/shot.png" -format "%[hex:p{30,$((62 + 2 * 19 + 9))}]" info:)
[ "$sel" = "2468B0" ] || fail "the selected row is not highlighted (pixel $sel)"
echo "controls window: track bar dragged to $track, list picked $list"
