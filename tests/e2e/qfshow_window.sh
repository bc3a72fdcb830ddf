#!/usr/bin/env bash
# End to end: the demonstration window under Xvfb, driven with xdotool as a user would. Each
# session starts qfshow, clicks list rows at the places the sorted lists put them, drags a track
# thumb and a point handle, presses Benchmark, Play and Stop, and reads the result from
# screenshots (the picture area compared with what qfapply computes from the same pictures) and,
# for texts and values, from the scene's state that qfshow writes to QFSHOW_DUMP when it closes.
#   qfshow_window.sh QFSHOW QFAPPLY PICTURES_DIR WORKDIR
set -euo pipefail
QFSHOW=$(realpath "$1")
QFAPPLY=$(realpath "$2")
PICTURES=$(realpath "$3")
WORK=$4
mkdir -p "$WORK"
rm -f "$WORK"/*.png "$WORK"/*.dump

fail() {
  echo "qfshow window: $*" >&2
  [ -s "$WORK/qfshow.log" ] && tail -n 20 "$WORK/qfshow.log" >&2
  exit 1
}

. "$(dirname "$0")/xvfb_session.sh"

# ---- the window's layout (client coordinates) ----
# The lists' rows are 19 high from the lists' inner top at y 5; the category list spans x 0-100,
# the effect list x 105-278. The picture is shown at its own size from (281, 3).
ROW_TOP=5
ROW_H=19
CAT_X=40
QF_X=180
PIC_X=281
PIC_Y=3
BENCH_X=51
BENCH_Y=261
PLAY_X=51
PLAY_Y=300

# Rows as the window sorts them: by name, ignoring case.
"$QFAPPLY" --list >"$WORK/filters.txt" || fail "qfapply --list failed"
row_of() {  # NAME, then the list's names on standard input
  LC_ALL=C sort -f | awk -v n="$1" '$0 == n { print NR - 1; found = 1 } END { exit !found }'
}
category_row() { cut -f1 "$WORK/filters.txt" | LC_ALL=C sort -fu | row_of "$1"; }
effect_row() { awk -F'\t' -v c="$1" '$1 == c { print $2 }' "$WORK/filters.txt" | row_of "$2"; }
row_y() { echo $((ROW_TOP + $1 * ROW_H + ROW_H / 2)); }

# ---- a session: one run of qfshow ----
start_app() {  # NAME: the dump goes to WORK/NAME.dump
  SESSION=$1
  (cd "$WORK" && QFSHOW_DUMP="$WORK/$SESSION.dump" SDL_VIDEODRIVER=x11 exec "$QFSHOW") \
    >"$WORK/qfshow.log" 2>&1 &
  APP_PID=$!
  WID=$(timeout 30 xdotool search --sync --pid "$APP_PID" | head -n1) || fail "$SESSION: no window"
  [ -n "$WID" ] || fail "$SESSION: no window"
  [ "$(xdotool getwindowname "$WID")" = "Quorvel Lumora Show" ] ||
    fail "$SESSION: the window's caption is '$(xdotool getwindowname "$WID")'"
  xdotool windowfocus --sync "$WID" 2>/dev/null || true
  # The first frame is on screen once the picture area stops being the window's black.
  for _ in $(seq 100); do
    shot first
    [ "$(pixel first 900 300)" != "000000" ] && return 0
    sleep 0.1
  done
  fail "$SESSION: the window never showed the scene"
}
# Closes the window as the user would (SDL turns SIGTERM into the quit request) and waits for
# the dump.
quit_app() {
  kill -TERM "$APP_PID"
  local status=0
  wait "$APP_PID" || status=$?
  APP_PID=""
  [ "$status" -eq 0 ] || fail "$SESSION: qfshow exited with status $status"
  [ -s "$WORK/$SESSION.dump" ] || fail "$SESSION: no scene dump"
}

click() { xdotool mousemove --window "$WID" "$1" "$2" click 1 mousemove --window "$WID" 940 575; }
drag() {  # X0 Y0 X1 Y1, in steps as a hand moves
  xdotool mousemove --window "$WID" "$1" "$2" mousedown 1
  for i in 1 2 3 4 5 6; do
    xdotool mousemove --window "$WID" $(($1 + ($3 - $1) * i / 6)) $(($2 + ($4 - $2) * i / 6))
    sleep 0.03
  done
  xdotool mouseup 1
}
choose() {  # CATEGORY EFFECT; waits for the rows' staggered fade-in and the panel's animation
  click "$CAT_X" "$(row_y "$(category_row "$1")")"
  sleep 0.2
  click "$QF_X" "$(row_y "$(effect_row "$1" "$2")")"
  sleep 1.2
}

shot() { import -window "$WID" "$WORK/$1.png" 2>/dev/null || fail "no screenshot"; }
pixel() { convert "$WORK/$1.png" -format "%[hex:p{$2,$3}]" info:; }
# The picture area of a screenshot, as a picture of its own.
picture_of() { convert "$WORK/$1.png" -crop "600x447+$PIC_X+$PIC_Y" +repage "$WORK/$1-picture.png"; }
# What the window should show for a picture that qfapply made: the picture over the colour the
# window shows around it.
on_background() {  # PNG SHOT -> PNG.flat.png, made once
  [ -s "$1.flat.png" ] && return 0
  local bg
  bg=$(pixel "$2" 930 560)
  convert "$1" -background "#$bg" -flatten "$1.flat.png"
}
rmse() { { compare -metric RMSE "$1" "$2" null: 2>&1 || true; } | sed 's/.*(\(.*\))/\1/'; }
# Whether the picture area of the screenshot SHOT matches EXPECTED (made by qfapply) closely,
# and much more closely than OTHER (what the window would show had the step not happened).
# DISTANCES holds both distances afterwards.
matches() {  # SHOT EXPECTED OTHER
  picture_of "$1"
  on_background "$2" "$1"
  on_background "$3" "$1"
  local good bad
  good=$(rmse "$WORK/$1-picture.png" "$2.flat.png")
  bad=$(rmse "$WORK/$1-picture.png" "$3.flat.png")
  DISTANCES="distance $good to it, $bad to the alternative"
  awk -v g="$good" -v b="$bad" 'BEGIN { exit !(g < 0.01 && g * 4 < b) }'
}
# Takes screenshots named SHOT until one matches; a slow machine only makes it wait longer.
shows() {  # SHOT EXPECTED OTHER WHAT
  for _ in $(seq 40); do
    shot "$1"
    matches "$1" "$2" "$3" && return 0
    sleep 0.25
  done
  fail "$SESSION: the picture does not show $4 ($DISTANCES)"
}
# Takes screenshots until two in a row show the same picture area, and keeps the last as SHOT;
# animations and runs still under way on a slow machine only make it wait longer.
settled() {  # SHOT
  local prev="" i
  for i in $(seq 40); do
    shot "$1-$i"
    picture_of "$1-$i"
    if [ -n "$prev" ] && [ "$(rmse "$WORK/$1-$i-picture.png" "$WORK/$prev-picture.png")" = 0 ]; then
      cp "$WORK/$1-$i.png" "$WORK/$1.png"
      return 0
    fi
    prev="$1-$i"
    sleep 0.3
  done
  return 1
}
# Takes screenshots named SHOT until its picture area differs from OTHER's.
changed() {  # SHOT OTHER
  local i
  picture_of "$2"
  for i in $(seq 40); do
    shot "$1"
    picture_of "$1"
    [ "$(rmse "$WORK/$1-picture.png" "$WORK/$2-picture.png")" != 0 ] && return 0
    sleep 0.25
  done
  return 1
}
# Takes screenshots named SHOT until the pixel at (X, Y) differs from the one in OTHER.
differs() {  # SHOT OTHER X Y
  local i
  for i in $(seq 40); do
    shot "$1"
    [ "$(pixel "$1" "$3" "$4")" != "$(pixel "$2" "$3" "$4")" ] && return 0
    sleep 0.25
  done
  return 1
}
apply() {  # OUT EFFECT [qfapply options]
  local out=$1 effect=$2
  shift 2
  "$QFAPPLY" "$effect" "$PICTURES/source.png" "$WORK/$out" "$@" >/dev/null ||
    fail "qfapply $effect failed"
}

# ---- reading the dump ----
dump_line() { grep -E "$2" "$WORK/$1.dump" || true; }  # SESSION REGEX
field() { sed -n "s/.* $1=\\(\"[^\"]*\"\\|[^ ]*\\).*/\\1/p" | head -n1 | sed 's/^"\(.*\)"$/\1/'; }
rows_of() { dump_line "$1" '^Root1/Layout1/panelSettings/[^ ]* TkxListBoxItem '; }
row_count() { dump_line "$1" '^Root1/Layout1/panelSettings ' | field Count; }
handles_of() { dump_line "$1" '^Root1/Dest/[^ ]* '; }
expect() {  # WHAT ACTUAL EXPECTED
  [ "$2" = "$3" ] || fail "$SESSION: $1 is '$2', not '$3'"
}

# ==== Benchmark before any effect: "Average: 0ms" ====
start_app bench
click "$BENCH_X" "$BENCH_Y"
sleep 3
quit_app
line=$(dump_line bench '^Root1/Layout1/Panel4/labelBench ')
expect "the benchmark label" "$(field Text <<<"$line")" "Average: 0ms"
expect "the benchmark label's visibility" "$(field Visible <<<"$line")" "True"
expect "the Benchmark button after the run" \
  "$(dump_line bench '^Root1/Layout1/Panel4/btnBench ' | field Enabled)" "True"
echo "qfshow window: Benchmark before any effect shows Average: 0ms"

# ==== Ripple: a handle at (150, 150); dragging it moves the centre; then GaussianBlur ====
start_app effects
shot start
cp "$PICTURES/source.png" "$WORK/source.png"
apply ripple-150.png Ripple
apply ripple-250.png Ripple --set Center=250,200
choose Distortion Ripple
shows ripple "$WORK/ripple-150.png" "$WORK/source.png" "Ripple centred at (150, 150)"
# The handle is drawn over the picture where the centre is.
hx=$((PIC_X + 150))
hy=$((PIC_Y + 150))
[ "$(pixel ripple "$hx" "$hy")" != "$(pixel start "$hx" "$hy")" ] || fail "no handle at (150, 150)"
drag "$hx" "$hy" $((PIC_X + 250)) $((PIC_Y + 200))
shows ripple-moved "$WORK/ripple-250.png" "$WORK/ripple-150.png" "Ripple centred at (250, 200)"
echo "qfshow window: Ripple's handle starts at (150, 150) and the drag moved the centre"

apply blur-1.png GaussianBlur
choose Blur GaussianBlur
shows blur "$WORK/blur-1.png" "$WORK/source.png" "GaussianBlur of amount 1"
quit_app
rows=$(rows_of effects)
expect "the number of settings rows after GaussianBlur" "$(row_count effects)" 1
expect "the GaussianBlur row" "$(field Text <<<"$rows")" "BlurAmount (0.010..10)"
expect "the BlurAmount track" "$(field Value <<<"$rows") $(field Min <<<"$rows") $(field Max <<<"$rows")" \
  "1 0.010 10"
expect "the BlurAmount readout" "$(field Readout <<<"$rows")" "1"
expect "what Dest holds after leaving Ripple" "$(handles_of effects)" ""
expect "the current filter" "$(dump_line effects '^CurrentFilter=' | sed 's/.*="\(.*\)"/\1/')" \
  "GaussianBlur"
echo "qfshow window: GaussianBlur gives one row BlurAmount (0.010..10) at 1 and the blurred picture; no rows or handles left behind"

# The first row sits inside the settings list's 2-pixel border; its track bar is at the row's
# right end (123 wide, 4 in from the row's edges, 21 high).
bounds=$(dump_line effects '^Root1/Layout1/panelSettings ' | field Bounds | tr -d '()')
IFS=, read -r sx sy sw _ <<<"$bounds"
TRACK_RIGHT=$(awk -v x="$sx" -v w="$sw" 'BEGIN { printf "%d", x + w - 2 - 4 }')
TRACK_LEFT=$((TRACK_RIGHT - 123))
TRACK_Y=$(awk -v y="$sy" 'BEGIN { printf "%d", y + 2 + 4 + 10 }')
# The value readout is under the track's right end, 18 high.
READOUT_X=$((TRACK_RIGHT - 8))
READOUT_Y=$((TRACK_Y - 10 + 21 + 9))

# ==== A transition: the panel, Progress at 30, Play and Stop ====
start_app transition
shot before
apply fade-30.png FadeTransition --target "$PICTURES/target.jpg" --set Progress=30
apply fade-100.png FadeTransition --target "$PICTURES/target.jpg" --set Progress=100
choose Transition FadeTransition
shows fade "$WORK/fade-30.png" "$WORK/fade-100.png" "FadeTransition at Progress 30"
# The panel opens below the benchmark row, which stays where it was.
[ "$(pixel fade "$BENCH_X" "$BENCH_Y")" = "$(pixel before "$BENCH_X" "$BENCH_Y")" ] ||
  fail "transition: the benchmark row moved (the transition panel opened above it)"
[ "$(pixel fade "$PLAY_X" "$PLAY_Y")" != "$(pixel before "$PLAY_X" "$PLAY_Y")" ] ||
  fail "transition: the Play button did not appear"
click "$PLAY_X" "$PLAY_Y"
sleep 0.3
moving=""
for i in 1 2 3 4 5; do
  shot "play-$i"
  picture_of "play-$i"
  if [ "$i" -gt 1 ] && [ "$(rmse "$WORK/play-$i-picture.png" "$WORK/play-$((i - 1))-picture.png")" != 0 ]; then
    moving=yes
  fi
  sleep 0.15
done
[ -n "$moving" ] || fail "transition: Play did not move the picture"
click "$PLAY_X" "$PLAY_Y"
settled stop || fail "transition: the picture still moves after Stop"
quit_app
expect "the transition panel's visibility" \
  "$(dump_line transition '^Root1/Layout1/panelTransition ' | field Visible)" "True"
expect "the Play button after Stop" \
  "$(dump_line transition '^Root1/Layout1/panelTransition/btnPlay ' | field Text)" "Play"
expect "the Progress animation after Stop" "$(dump_line transition '^Progress=')" "Progress=Stopped"
# Play runs Progress from 30 to 100 and back, over and over, so Stop may find it anywhere in that
# range, 30 itself included when a busy machine makes Play last a whole round trip; the picture
# it halted on must be the transition at that Progress.
progress=$(rows_of transition | grep 'Text="Progress ' | field Value || true)
awk -v p="$progress" 'BEGIN { exit !(p >= 30 && p <= 100) }' ||
  fail "transition: Progress is $progress after Play and Stop"
apply fade-stop.png FadeTransition --target "$PICTURES/target.jpg" --set "Progress=$progress"
far=$(awk -v p="$progress" 'BEGIN { print (p < 65 ? 100 : 30) }')
matches stop "$WORK/fade-stop.png" "$WORK/fade-$far.png" ||
  fail "transition: the picture after Stop is not FadeTransition at Progress $progress ($DISTANCES)"
echo "qfshow window: a transition shows the panel and Progress at 30; Play moved it (to $progress), Stop halted it there"

# ==== Leaving the transitions hides the panel; a drag of the BlurAmount thumb ====
start_app leave
shot leave-start
choose Transition FadeTransition
differs with-panel leave-start "$PLAY_X" "$PLAY_Y" || fail "leave: the Play button did not appear"
choose Blur GaussianBlur
differs without-panel with-panel "$PLAY_X" "$PLAY_Y" || fail "leave: the Play button is still shown"
# A track bar's thumb is centred on its value's place along the track: 1 on 0.01 .. 10.
thumb_x=$(awk -v l="$TRACK_LEFT" 'BEGIN { printf "%d", l + (1 - 0.01) / 9.99 * 123 + 0.5 }')
settled before-drag || fail "leave: the picture never settled before the drag"
drag "$thumb_x" "$TRACK_Y" $((thumb_x + 50)) "$TRACK_Y"
changed after-drag before-drag || fail "leave: the drag did not change the picture"
settled dragged || fail "leave: the picture never settled after the drag"
quit_app
expect "the transition panel's visibility after leaving" \
  "$(dump_line leave '^Root1/Layout1/panelTransition ' | field Visible)" "False"
rows=$(rows_of leave)
expect "the number of settings rows after leaving" "$(row_count leave)" 1
amount=$(field Value <<<"$rows")
awk -v a="$amount" 'BEGIN { exit !(a > 1.5) }' || fail "leave: the dragged BlurAmount is $amount"
apply blur-dragged.png GaussianBlur --set "BlurAmount=$amount"
matches dragged "$WORK/blur-dragged.png" "$WORK/blur-1.png" ||
  fail "leave: the picture does not show GaussianBlur of amount $amount ($DISTANCES)"
echo "qfshow window: leaving the transitions hid the panel; the dragged thumb set BlurAmount $amount"
expect "the BlurAmount readout after the drag" "$(field Readout <<<"$rows")" "$amount"

# ==== A value typed into the value box ====
start_app typed
apply blur-2.5.png GaussianBlur --set BlurAmount=2.5
choose Blur GaussianBlur
shows typed-before "$WORK/blur-1.png" "$WORK/blur-2.5.png" "GaussianBlur of amount 1"
click "$READOUT_X" "$READOUT_Y"
sleep 0.3
xdotool type --delay 40 "2.5"
xdotool key Return
shows typed "$WORK/blur-2.5.png" "$WORK/blur-1.png" "GaussianBlur of the typed amount 2.5"
quit_app
rows=$(rows_of typed)
expect "the typed BlurAmount" "$(field Value <<<"$rows") $(field Readout <<<"$rows")" "2.500 2.500"
echo "qfshow window: 2.5 typed into the value box gives GaussianBlur of amount 2.5, and the readout shows it"
