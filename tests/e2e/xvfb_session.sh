# Sourced by the window tests: starts Xvfb on a free display and exports DISPLAY; Xvfb and the
# program under test (whose process id the test puts in APP_PID) are stopped however the test
# ends. Expects WORK (a work directory) and a function `fail MESSAGE`; XVFB_SCREEN may set the
# screen size (default 1280x1024x24).
XPID=""
APP_PID=""
cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  [ -n "$XPID" ] && kill "$XPID" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT INT TERM

# Xvfb picks a free display number and writes it to fd 3.
exec 4>"$WORK/display"
Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1280x1024x24}" -nolisten tcp 3>&4 >"$WORK/xvfb.log" 2>&1 &
XPID=$!
for _ in $(seq 50); do
  [ -s "$WORK/display" ] && break
  sleep 0.1
done
[ -s "$WORK/display" ] || fail "Xvfb did not start"
DISPLAY=":$(head -n1 "$WORK/display")"
export DISPLAY
