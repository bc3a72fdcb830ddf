#!/bin/sh
# End to end: animations on the real frame timer in a window under Xvfb. kxrender --window shows
# a scene with one sliding box per easing curve (forms in turn), runs the event loop for two
# seconds and saves its last picture; a screenshot taken after the animations' 0.5 s shows every
# box at its stop position, and the timer ticked many times on the way.
#   kxrender_window.sh KXRENDER WORKDIR
set -eu
KXRENDER=$1
WORK=$2
mkdir -p "$WORK"
rm -f "$WORK"/*.png "$WORK"/*.kxt

fail() {
  echo "kxrender window: $*" >&2
  exit 1
}

CURVES="Linear Quadratic Cubic Quartic Quintic Sinusoidal Exponential Circular Elastic Back Bounce"
TYPES="In Out InOut"
# One row of 22 pixels per curve; each box moves from X = 10 to X = 170 in 0.5 s.
{
  echo "object Root: TkxBackground"
  echo "  Width = 240.0"
  echo "  Height = 246.0"
  echo "  Fill.Color = '#FFFFFFFF'"
  i=0
  for c in $CURVES; do
    t=$(echo $TYPES | cut -d' ' -f$((i % 3 + 1)))
    cat <<ROW
  object Box$i: TkxRectangle
    Position.X = 10.0
    Position.Y = $((i * 22 + 2)).0
    Width = 20.0
    Height = 20.0
    Fill.Color = '#FFFF0000'
    Stroke.Kind = kxBrushNone
    object Slide$i: TkxFloatAnimation
      AnimationType = kxAnimation$t
      Enabled = True
      Duration = 0.5
      Interpolation = kxInterpolation$c
      StartValue = 10.0
      StopValue = 170.0
      PropertyName = 'Position.X'
    end
  end
ROW
    i=$((i + 1))
  done
  echo "end"
} >"$WORK/curves.kxt"

XVFB_SCREEN=640x480x24
. "$(dirname "$0")/xvfb_session.sh"

SDL_VIDEODRIVER=x11 "$KXRENDER" "$WORK/curves.kxt" "$WORK/last.png" --window 2 >"$WORK/kxrender.log" 2>&1 &
APP_PID=$!
WID=$(timeout 20 xdotool search --sync --name '^kxrender$' | head -n1) || fail "no kxrender window"
[ -n "$WID" ] || fail "no kxrender window"
sleep 1.2
import -window "$WID" "$WORK/shot.png" 2>/dev/null || fail "no screenshot"
wait "$APP_PID" || fail "kxrender failed: $(cat "$WORK/kxrender.log")"
APP_PID=""

# The box of row i covers x 170..189 at rest: red at its middle, white just left of it.
check_rows() {
  i=0
  for c in $CURVES; do
    y=$((i * 22 + 12))
    at=$(convert "$1" -format "%[hex:p{180,$y}]" info:)
    before=$(convert "$1" -format "%[hex:p{165,$y}]" info:)
    [ "$at" = "FF0000" ] && [ "$before" = "FFFFFF" ] ||
      fail "$2: the $c box is not at its stop position (pixels $before, $at)"
    i=$((i + 1))
  done
}
check_rows "$WORK/shot.png" "screenshot"
check_rows "$WORK/last.png" "saved picture"

frames=$(sed -n 's/^frames \([0-9]*\)$/\1/p' "$WORK/kxrender.log")
[ -n "$frames" ] && [ "$frames" -ge 10 ] || fail "the frame timer ticked ${frames:-no} times in 2 s"
echo "kxrender window: 11 curves at their stop positions, $frames timer ticks"
