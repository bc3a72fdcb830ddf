#!/bin/sh
# End-to-end smoke test: qfshow in a real window under Xvfb. The window opens, a screenshot
# shows the picture where the layout puts it, and choosing a category and an effect with the
# mouse changes the picture. Xvfb and qfshow are stopped however the test ends.
#   qfshow_smoke.sh QFSHOW WORKDIR
set -eu
QFSHOW=$1
WORK=$2
mkdir -p "$WORK"
rm -f "$WORK"/*.png

fail() {
  echo "qfshow smoke: $*" >&2
  exit 1
}

. "$(dirname "$0")/xvfb_session.sh"

SDL_VIDEODRIVER=x11 "$QFSHOW" >"$WORK/qfshow.log" 2>&1 &
APP_PID=$!

WID=$(timeout 20 xdotool search --sync --name '^Quorvel Lumora Show$' | head -n1) || fail "no qfshow window"
[ -n "$WID" ] || fail "no qfshow window"
xdotool windowfocus --sync "$WID" 2>/dev/null || true

# The picture area starts at (281, 3); the picture is shown there at its own size (600 x 447).
PX=581
PY=226
BG=1F2023
pixel() {
  import -window "$WID" "$WORK/$1.png" 2>/dev/null || return 1
  convert "$WORK/$1.png" -format "%[hex:p{$2,$3}]" info: 2>/dev/null
}

# Wait until the first frame is on screen: right of the picture the window shows its background.
shown=""
for _ in $(seq 100); do
  if [ "$(pixel first 920 300 || true)" = "$BG" ]; then
    shown=yes
    break
  fi
  sleep 0.1
done
[ -n "$shown" ] || fail "the window never showed the scene"
before=$(pixel before "$PX" "$PY") || fail "no screenshot"
[ "$before" != "$BG" ] || fail "no picture at the centre of the picture area"
# The area between the column and the picture (padding) shows the background.
[ "$(pixel padding 279 300)" = "$BG" ] || fail "the picture is not where the layout puts it"

# The first category (Blur), then the first of its effects.
xdotool mousemove --window "$WID" 30 13 click 1
sleep 0.3
xdotool mousemove --window "$WID" 140 13 click 1
after=""
for _ in $(seq 50); do
  after=$(pixel after "$PX" "$PY" || true)
  [ -n "$after" ] && [ "$after" != "$before" ] && break
  sleep 0.1
done
[ "$after" != "$before" ] || fail "choosing an effect did not change the picture (pixel stayed $before)"
echo "qfshow smoke: window $WID, picture pixel $before, with the effect $after"
