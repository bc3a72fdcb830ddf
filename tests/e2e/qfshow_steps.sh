#!/usr/bin/env bash
# End to end: effects kept as steps in qfshow under Xvfb, on a photo large enough for its runs to
# go to the worker thread. Invert is applied while its run is still under way, GaussianBlur is
# applied and undone, and Ctrl+E exports the recipe: qfapply runs it to the picture
# the window shows.
#   qfshow_steps.sh QFSHOW QFAPPLY WORKDIR
set -euo pipefail
QFSHOW=$(realpath "$1")
QFAPPLY=$(realpath "$2")
WORK=$3
HERE=$(dirname "$(realpath "$0")")
mkdir -p "$WORK"
rm -f "$WORK"/*.png "$WORK"/*.json "$WORK"/*.dump

fail() {
  echo "qfshow steps: $*" >&2
  [ -s "$WORK/qfshow.log" ] && tail -n 20 "$WORK/qfshow.log" >&2
  exit 1
}

. "$HERE/xvfb_session.sh"

# The picture area is 667 x 576 from (281, 3). Blur is the first category, GaussianBlur the
# third effect of it; Color is the second category, Invert the second effect of it.
AREA_X=281
AREA_Y=3
AREA_W=667
AREA_H=576

convert -size 2000x1500 gradient:'#e07020'-'#2040c0' -fill white -stroke black -strokewidth 12 \
  -draw "circle 1300,750 1300,1150" -draw "rectangle 60,60 450,350" \
  -define png:compression-level=1 "$WORK/photo.png" || fail "could not make the photo"

shot() { import -window "$WID" "$WORK/$1.png" 2>/dev/null || fail "no screenshot"; }
rmse() { { compare -metric RMSE "$1" "$2" null: 2>&1 || true; } | sed 's/.*(\(.*\))/\1/'; }
click() { xdotool mousemove --window "$WID" "$1" "$2" click 1 mousemove --window "$WID" 940 575; }
field() { sed -n "s/.* $1=\\(\"[^\"]*\"\\|[^ ]*\\).*/\\1/p" | head -n1 | sed 's/^"\(.*\)"$/\1/'; }
settle() { sleep "${1:-1}"; }

(cd "$WORK" && QFSHOW_DUMP="$WORK/steps.dump" SDL_VIDEODRIVER=x11 exec "$QFSHOW" "$WORK/photo.png") \
  >"$WORK/qfshow.log" 2>&1 &
APP_PID=$!
WID=$(timeout 30 xdotool search --sync --pid "$APP_PID" | head -n1) || fail "no window"
[ -n "$WID" ] || fail "no window"
xdotool windowfocus --sync "$WID" 2>/dev/null || true
for _ in $(seq 100); do
  [ "$(xdotool getwindowname "$WID")" = "photo.png - Quorvel Lumora Show" ] && break
  sleep 0.1
done

# Invert, applied at once: its first run on the photo goes to the worker, and Apply keeps the
# full result when it is there.
click 40 33
settle 0.3
click 180 33
xdotool key --window "$WID" ctrl+Return
settle 3
# GaussianBlur, applied and undone.
click 40 14
settle 0.3
click 180 52
settle 3
xdotool key --window "$WID" ctrl+Return
settle 2
xdotool key --window "$WID" ctrl+z
settle 2
xdotool key --window "$WID" ctrl+e
for _ in $(seq 100); do
  [ -s "$WORK/photo-recipe.json" ] && break
  sleep 0.1
done
[ -s "$WORK/photo-recipe.json" ] || fail "Ctrl+E wrote no recipe"
xdotool key --window "$WID" 1
# The notes fade out, so that the picture area shows the picture alone.
settle 3
shot actual
kill -TERM "$APP_PID"
status=0
wait "$APP_PID" || status=$?
APP_PID=""
[ "$status" -eq 0 ] || fail "qfshow exited with status $status"

# The recipe holds the step in effect, not the undone one, which the list still shows.
steps=$(grep -o '"filter":"[A-Za-z]*"' "$WORK/photo-recipe.json" | tr '\n' ' ')
[ "$steps" = '"filter":"Invert" ' ] || fail "the recipe's steps are $steps"
grep -q 'Text="2\. [A-Za-z]*  (undone)"' "$WORK/steps.dump" || fail "the list shows no undone step"
"$QFAPPLY" --recipe "$WORK/photo-recipe.json" "$WORK/photo.png" "$WORK/recipe.png" >/dev/null ||
  fail "qfapply --recipe failed"
"$QFAPPLY" Invert "$WORK/photo.png" "$WORK/single.png" >/dev/null || fail "qfapply failed"
differ=$({ compare -metric AE "$WORK/recipe.png" "$WORK/single.png" null: 2>&1 || true; })
[ "$differ" = 0 ] || fail "the recipe's picture differs from Invert's in $differ pixels"

# The window shows the recipe's picture, at 1:1 from the origin the view reports.
IFS=, read -r ox oy <<<"$(grep -E '^Root1/Dest ' "$WORK/steps.dump" | field Origin | tr -d '()')"
cmp_w=$((AREA_W - 27))
cmp_h=$((AREA_H - 76))
convert "$WORK/actual.png" -crop "${cmp_w}x${cmp_h}+$AREA_X+$AREA_Y" +repage "$WORK/actual-area.png"
for name in recipe photo; do
  convert "$WORK/$name.png" -crop "${cmp_w}x${cmp_h}+$((-ox))+$((-oy))" +repage "$WORK/$name-area.png"
done
good=$(rmse "$WORK/actual-area.png" "$WORK/recipe-area.png")
bad=$(rmse "$WORK/actual-area.png" "$WORK/photo-area.png")
awk -v g="$good" -v b="$bad" 'BEGIN { exit !(g < 0.01 && g * 4 < b) }' ||
  fail "the window does not show the recipe's picture (distance $good to it, $bad to the photo)"
echo "qfshow steps: applied during the run, undone and exported; qfapply --recipe gives the picture shown (distance $good)"
