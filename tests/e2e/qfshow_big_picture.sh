#!/usr/bin/env bash
# End to end: qfshow on a user's own large photo (4000 x 3000, made here) under Xvfb. The photo
# shows whole, fitted to the window; GaussianBlur's thumb follows the pointer while the blur of
# the whole photo runs, and the picture ends as qfapply makes it at the final value; Escape
# stops a benchmark, which then shows the average of the runs it did.
#   qfshow_big_picture.sh QFSHOW QFAPPLY WORKDIR
set -euo pipefail
QFSHOW=$(realpath "$1")
QFAPPLY=$(realpath "$2")
WORK=$3
HERE=$(dirname "$(realpath "$0")")
mkdir -p "$WORK"
rm -f "$WORK"/*.png "$WORK"/*.dump

fail() {
  echo "qfshow big picture: $*" >&2
  [ -s "$WORK/qfshow.log" ] && tail -n 20 "$WORK/qfshow.log" >&2
  exit 1
}

. "$HERE/xvfb_session.sh"

# ---- the window's layout (client coordinates) ----
# The picture area is 667 x 576 from (281, 3): a 4000 x 3000 photo fits at 667 x 500, 38 below
# the area's top. Blur is the first category, GaussianBlur the third effect of it; the first
# settings row's track runs from x 149 to 272 on y 295; Benchmark is at (51, 261).
AREA_X=281
AREA_Y=3
AREA_W=667
AREA_H=576
FIT_W=667
FIT_H=500
FIT_Y=$((AREA_Y + 38))
TRACK_LEFT=149
TRACK_RIGHT=272
TRACK_Y=295

# ---- the photo: large smooth areas and sharp edges, so that a blur shows ----
# The disc's edge and a box's corner fall in the middle, which shows at 1:1 for the comparison.
convert -size 4000x3000 gradient:'#e07020'-'#2040c0' -fill white -stroke black -strokewidth 20 \
  -draw "circle 2600,1500 2600,2300" -draw "rectangle 100,100 900,700" -fill '#20a040' \
  -draw "rectangle 3000,2200 3900,2900" -draw "rectangle 1500,1000 1900,1400" \
  -define png:compression-level=1 "$WORK/photo.png" || fail "could not make the photo"

shot() { import -window "$WID" "$WORK/$1.png" 2>/dev/null || fail "no screenshot"; }
pixel() { convert "$WORK/$1.png" -format "%[hex:p{$2,$3}]" info:; }
rmse() { { compare -metric RMSE "$1" "$2" null: 2>&1 || true; } | sed 's/.*(\(.*\))/\1/'; }
click() { xdotool mousemove --window "$WID" "$1" "$2" click 1 mousemove --window "$WID" 940 575; }
dump_line() { grep -E "$1" "$WORK/big.dump" || true; }
field() { sed -n "s/.* $1=\\(\"[^\"]*\"\\|[^ ]*\\).*/\\1/p" | head -n1 | sed 's/^"\(.*\)"$/\1/'; }
expect() {  # WHAT ACTUAL EXPECTED
  [ "$2" = "$3" ] || fail "$1 is '$2', not '$3'"
}
# Whether the picture area is still showing the "preview" badge: a dark box in the top-right
# corner of the picture, where the photo is light.
BADGE_X=$((AREA_X + FIT_W - 6 - 66))
BADGE_Y=$((FIT_Y + 8))
previewing() {  # SHOT
  local p
  p=$(pixel "$1" "$BADGE_X" "$BADGE_Y")
  [ $((16#${p:0:2})) -lt 100 ]
}

(cd "$WORK" && QFSHOW_DUMP="$WORK/big.dump" SDL_VIDEODRIVER=x11 exec "$QFSHOW" "$WORK/photo.png") \
  >"$WORK/qfshow.log" 2>&1 &
APP_PID=$!
WID=$(timeout 30 xdotool search --sync --pid "$APP_PID" | head -n1) || fail "no window"
[ -n "$WID" ] || fail "no window"
xdotool windowfocus --sync "$WID" 2>/dev/null || true

# ==== The whole photo shows, fitted and centred; the title names it ====
for _ in $(seq 100); do
  [ "$(xdotool getwindowname "$WID")" = "photo.png - Quorvel Lumora Show" ] && break
  sleep 0.1
done
expect "the window's title" "$(xdotool getwindowname "$WID")" "photo.png - Quorvel Lumora Show"
convert "$WORK/photo.png" -resize "${FIT_W}x${FIT_H}!" "$WORK/photo-fitted.png"
# Screenshots until the photo is painted (a slow machine only makes it wait longer).
for _ in $(seq 40); do
  shot fitted
  convert "$WORK/fitted.png" -crop "${FIT_W}x${FIT_H}+$AREA_X+$FIT_Y" +repage \
    "$WORK/fitted-picture.png"
  distance=$(rmse "$WORK/fitted-picture.png" "$WORK/photo-fitted.png")
  awk -v d="$distance" 'BEGIN { exit !(d < 0.02) }' && break
  sleep 0.25
done
awk -v d="$distance" 'BEGIN { exit !(d < 0.02) }' ||
  fail "the picture area does not show the whole photo fitted (distance $distance)"
# Above and below the fitted photo: the window's background.
for y in $((AREA_Y + 10)) $((AREA_Y + AREA_H - 10)); do
  expect "the picture area's colour beside the photo at y $y" "$(pixel fitted 600 "$y")" \
    "$(pixel fitted 940 575)"
done
echo "qfshow big picture: the 4000 x 3000 photo shows whole, fitted to ${FIT_W} x ${FIT_H} and centred"

# ==== GaussianBlur: the thumb follows the pointer while the photo's blur runs ====
# A blur of the whole photo takes far longer than a frame: the thumb must reach the pointer while
# the run is still under way, with the preview standing in for the result meanwhile (a window
# that ran the blur on its own thread would move the thumb only once the run had ended).
click 40 14
sleep 0.3
click 180 52
sleep 1.5
thumb_x=$((TRACK_LEFT + 12)) # BlurAmount 1 on 0.01 .. 10 over the track's 123 pixels
/usr/bin/python3 "$HERE/thumb_follows.py" "$WID" "$thumb_x" "$TRACK_Y" 12 5 "$TRACK_LEFT" \
  "$TRACK_RIGHT" "$BADGE_X" "$BADGE_Y" >"$WORK/follows.txt" || fail "the drag failed"
previews=0
while read -r step waited mark; do
  [ "$waited" -ge 0 ] || fail "step $step of the drag: the thumb never reached the pointer"
  [ $((16#${mark:0:2})) -lt 100 ] && previews=$((previews + 1))
done <"$WORK/follows.txt"
[ "$previews" -gt 0 ] ||
  fail "the thumb never moved while the blur ran: no step showed the preview ($(tr '\n' ' ' <"$WORK/follows.txt"))"
slowest=$(sort -k2 -n "$WORK/follows.txt" | tail -n1 | cut -d' ' -f2)
echo "qfshow big picture: the thumb followed each step while the blur ran ($previews of 5 with the preview shown), the slowest after $slowest ms (goal 100; the time depends on the machine's load)"
# The full result replaces the preview; then the view goes to 1:1 for an exact comparison.
for _ in $(seq 120); do
  shot result
  previewing result || break
  sleep 0.25
done
previewing result && fail "the preview never gave way to the result"
xdotool key --window "$WID" 1
sleep 0.5
shot actual

# ==== Benchmark: its progress shows, Escape stops it ====
click 51 261
sleep 2.5
xdotool key --window "$WID" Escape
for _ in $(seq 40); do
  shot bench
  # The Benchmark button enabled again: its face as before the run.
  [ "$(pixel bench 20 261)" = "$(pixel fitted 20 261)" ] && break
  sleep 0.25
done
kill -TERM "$APP_PID"
status=0
wait "$APP_PID" || status=$?
APP_PID=""
[ "$status" -eq 0 ] || fail "qfshow exited with status $status"
[ -s "$WORK/big.dump" ] || fail "no scene dump"

label=$(dump_line '^Root1/Layout1/Panel4/labelBench ' | field Text)
[[ "$label" =~ ^Average:\ [0-9.]+ms$ ]] || fail "the benchmark label after Escape is '$label'"
note=$(dump_line '^Root1/TkxLabel' | grep -o 'Benchmark stopped after [0-9]* of 200 runs' || true)
[[ "$note" =~ after\ ([0-9]+)\ of ]] || fail "no note of the stopped benchmark"
runs=${BASH_REMATCH[1]}
[ "$runs" -lt 200 ] || fail "the benchmark ran all its runs: Escape did not stop it"
expect "the Benchmark button after Escape" \
  "$(dump_line '^Root1/Layout1/Panel4/btnBench ' | field Enabled)" "True"
echo "qfshow big picture: Escape stopped the benchmark after $runs runs; the label shows $label"

# ==== The picture at the final value is qfapply's ====
amount=$(dump_line '^Root1/Layout1/panelSettings/[^ ]* TkxListBoxItem ' | field Value)
awk -v a="$amount" 'BEGIN { exit !(a > 4) }' || fail "the dragged BlurAmount is $amount"
view=$(dump_line '^Root1/Dest ')
expect "the zoom after pressing 1" "$(field Zoom <<<"$view")" 1
IFS=, read -r ox oy <<<"$(field Origin <<<"$view" | tr -d '()')"
"$QFAPPLY" GaussianBlur "$WORK/photo.png" "$WORK/expected.png" --set "BlurAmount=$amount" \
  >/dev/null || fail "qfapply GaussianBlur failed"
# The picture area but for its scroll bars and the Source button along its edges.
cmp_w=$((AREA_W - 27))
cmp_h=$((AREA_H - 76))
crop="${cmp_w}x${cmp_h}+$((-ox))+$((-oy))"
convert "$WORK/actual.png" -crop "${cmp_w}x${cmp_h}+$AREA_X+$AREA_Y" +repage "$WORK/actual-area.png"
for name in expected photo; do
  convert "$WORK/$name.png" -crop "$crop" +repage "$WORK/$name-area.png"
done
good=$(rmse "$WORK/actual-area.png" "$WORK/expected-area.png")
bad=$(rmse "$WORK/actual-area.png" "$WORK/photo-area.png")
awk -v g="$good" -v b="$bad" 'BEGIN { exit !(g < 0.01 && g * 4 < b) }' ||
  fail "the picture is not GaussianBlur at $amount (distance $good to it, $bad to the photo)"
echo "qfshow big picture: the picture ends as qfapply's GaussianBlur at $amount"
