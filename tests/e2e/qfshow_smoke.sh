#!/bin/sh
# End-to-end smoke test: qfshow in a real window under Xvfb. The window opens, a screenshot
# shows the picture where the layout puts it, and a click on the picture reaches the image
# (which then shows the other picture). Xvfb and qfshow are stopped however the test ends.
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

WID=$(timeout 20 xdotool search --sync --name '^qfshow$' | head -n1) || fail "no qfshow window"
[ -n "$WID" ] || fail "no qfshow window"
xdotool windowfocus --sync "$WID" 2>/dev/null || true

# The picture area: x from 281 to 948, y from 3 to 579; the picture is centred in it.
PX=614
PY=291
pixel() {
  import -window "$WID" "$WORK/$1.png" 2>/dev/null || return 1
  convert "$WORK/$1.png" -format "%[hex:p{$2,$3}]" info: 2>/dev/null
}

# Wait until the first frame is on screen: the settings column shows the scene's fill colour.
shown=""
for _ in $(seq 100); do
  if [ "$(pixel first 140 300 || true)" = "F0F0F0" ]; then
    shown=yes
    break
  fi
  sleep 0.1
done
[ -n "$shown" ] || fail "the window never showed the scene"
before=$(pixel before "$PX" "$PY") || fail "no screenshot"
[ "$before" != "F0F0F0" ] || fail "no picture at the centre of the picture area"
# The area between the column and the picture (padding) shows the fill.
[ "$(pixel padding 279 300)" = "F0F0F0" ] || fail "the picture is not where the layout puts it"

xdotool mousemove --window "$WID" "$PX" "$PY" click 1
after=""
for _ in $(seq 50); do
  after=$(pixel after "$PX" "$PY" || true)
  [ -n "$after" ] && [ "$after" != "$before" ] && break
  sleep 0.1
done
[ "$after" != "$before" ] || fail "the click did not reach the picture (pixel stayed $before)"
echo "qfshow smoke: window $WID, picture pixel $before, after the click $after"
