#!/usr/bin/env bash
# Retakes the README's screenshot, docs/qfshow.png: qfshow under Xvfb on a photograph larger than
# its view (the demonstration picture enlarged to 3000 x 2235), fitted, with Ripple chosen so
# that the settings show their values and the point's position.
#   scripts/screenshot-qfshow.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(realpath "${1:-$ROOT/build/release}")
WORK=$(mktemp -d)
fail() {
  echo "screenshot-qfshow: $*" >&2
  exit 1
}
. "$ROOT/tests/e2e/xvfb_session.sh"
trap 'cleanup; rm -rf "$WORK"' EXIT

convert "$ROOT/pictures/source.png" -resize '3000x2235!' -quality 92 "$WORK/photo.jpg"
(cd "$WORK" && SDL_VIDEODRIVER=x11 exec "$BUILD/app/qfshow" "$WORK/photo.jpg") >"$WORK/log" 2>&1 &
APP_PID=$!
WID=$(timeout 30 xdotool search --sync --pid "$APP_PID" | head -n1) || fail "no window"
xdotool windowfocus --sync "$WID" 2>/dev/null || true
sleep 2
# The Distortion category, then Ripple (the fifth effect of it), at their rows in the lists.
xdotool mousemove --window "$WID" 40 90 click 1
sleep 1
xdotool mousemove --window "$WID" 180 90 click 1
# Long enough for the full result to replace the preview.
sleep 6
import -window "$WID" "$ROOT/docs/qfshow.png"
echo "wrote docs/qfshow.png"
