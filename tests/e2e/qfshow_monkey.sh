#!/usr/bin/env bash
# Monkey test: qfshow in a real window under Xvfb takes EVENTS random clicks, drags, wheel turns
# and keys (with effect switches, Play and Benchmark weighted up), then must still be alive and
# answering, must not have grown in memory by more than 20 % (at least 16 MB) since the first
# tenth of the events, and must close cleanly with nothing reported by the sanitizers.
#   qfshow_monkey.sh QFSHOW WORKDIR EVENTS [SEED]
# The plan of events comes from the seed alone (printed first; pass it again to replay the same
# plan). The program's pace is not part of the plan, so a replay interleaves differently with
# the benchmark and the animations.
set -euo pipefail
QFSHOW=$(realpath "$1")
WORK=$2
EVENTS=${3:-1500}
SEED=${4:-$(($(date +%s) % 1000000))}
mkdir -p "$WORK"
rm -f "$WORK"/*.png "$WORK"/plan.txt "$WORK"/end.dump
echo "qfshow monkey: seed $SEED, $EVENTS events"

fail() {
  echo "qfshow monkey (seed $SEED): $*" >&2
  [ -s "$WORK/qfshow.log" ] && tail -n 30 "$WORK/qfshow.log" >&2
  exit 1
}

. "$(dirname "$0")/xvfb_session.sh"

# The program runs in the work folder, so that what Ctrl+S saves lands there.
(cd "$WORK" && QFSHOW_DUMP="$WORK/end.dump" SDL_VIDEODRIVER=x11 exec "$QFSHOW") >"$WORK/qfshow.log" 2>&1 &
APP_PID=$!
WID=$(timeout 30 xdotool search --sync --pid "$APP_PID" | head -n1) || fail "no qfshow window"
[ -n "$WID" ] || fail "no qfshow window"
xdotool windowfocus --sync "$WID" 2>/dev/null || true

# The plan: one line per event, each a piece of an xdotool command line in window coordinates
# (the window is 948 x 582). The places follow the window's layout: the category list at x 0-100
# and the effect list at x 105-278 from y 3 to 235, the splitters between them (x 100) and below
# them (y 235), the Benchmark button at (8, 247) and Play at (8, 286), both 86 x 22, the settings
# rows from y 281 down, the picture from (281, 3) with the default point handle at (431, 153).
awk -v seed="$SEED" -v n="$EVENTS" '
  function r(lo, hi) { return lo + int(rand() * (hi - lo + 1)) }
  function mv(x, y) { return sprintf("mousemove --window WID %d %d", x, y) }
  # xdotool waits 100 ms after a "click"; a press and a release are as good and take no pause.
  function press(b) { return sprintf("mousedown %d mouseup %d", b, b) }
  function click(x, y) { return mv(x, y) " " press(1) }
  function drag(x0, y0, x1, y1,   s, i, out) {
    out = mv(x0, y0) " mousedown 1"
    s = r(2, 5)
    for (i = 1; i <= s; i++) out = out " " mv(x0 + (x1 - x0) * i / s, y0 + (y1 - y0) * i / s)
    return out " mouseup 1"
  }
  BEGIN {
    srand(seed)
    split("Up Down Left Right Home End Prior Next Tab shift+Tab space Return Escape BackSpace Delete a b g r z 1 5 minus plus", keys, " ")
    nkeys = 0; for (k in keys) nkeys++
    for (e = 0; e < n; e++) {
      w = r(1, 100)
      if (w <= 12) ev = click(r(5, 95), r(5, 200))                        # a category
      else if (w <= 27) ev = click(r(110, 270), r(5, 232))                # an effect
      else if (w <= 29) ev = click(r(10, 92), r(249, 267))                # Benchmark
      else if (w <= 35) ev = click(r(10, 92), r(288, 306))                # Play / Stop
      else if (w <= 47) { x = r(10, 270); y = r(285, 575)                 # settings rows
        ev = drag(x, y, x + r(-120, 120), y + r(-6, 6)) }
      else if (w <= 51) ev = drag(431, 153, r(281, 880), r(3, 450))       # the default handle
      else if (w <= 58) { x = r(281, 940); y = r(3, 575)                  # the picture
        ev = drag(x, y, r(281, 940), r(3, 575)) }
      else if (w <= 60) ev = drag(102, r(20, 200), r(40, 240), r(20, 200)) # the list splitter
      else if (w <= 61) ev = drag(r(20, 250), 237, r(20, 250), r(90, 400)) # the column splitter
      else if (w <= 69) { b = rand() < 0.5 ? 4 : 5; ev = mv(r(2, 276), r(5, 575))  # wheel notches
        for (i = r(1, 4); i > 0; i--) ev = ev " " press(b) }
      else if (w <= 81) ev = "key " keys[r(1, nkeys)]
      else if (w <= 82) ev = "key ctrl+s"
      else if (w <= 92) ev = click(r(0, 947), r(0, 581))                  # anywhere
      else { x = r(0, 947); y = r(0, 581); ev = drag(x, y, r(0, 947), r(0, 581)) }
      print ev
    }
  }' >"$WORK/plan.txt"

# The window answers when a click on a category row selects it and shows it selected. Two rows
# are clicked in turn, so that the second click always changes what is shown whatever the
# monkey left selected; the pointer then leaves the list so that no hover colours the row. The
# colour is read at the row's left edge, before its text starts (the monkey may have scrolled
# long names under the clicked place). A click that only dismissed a message box the monkey
# brought up is repeated.
SEL=2468B0
pixel() {
  import -window "$WID" "$WORK/probe.png" 2>/dev/null || return 1
  convert "$WORK/probe.png" -format "%[hex:p{$1,$2}]" info: 2>/dev/null
}
select_row() {  # Y [Y2 of a row that must no longer show selected]
  for i in $(seq 300); do
    [ $((i % 20)) -eq 1 ] && xdotool mousemove --window "$WID" 40 "$1" mousedown 1 mouseup 1 \
      mousemove --window "$WID" 700 570
    sleep 0.1
    if [ "$(pixel 4 "$1" || true)" = "$SEL" ]; then
      [ $# -lt 2 ] && return 0
      [ "$(pixel 4 "$2" || true)" != "$SEL" ] && return 0
    fi
  done
  return 1
}
probe() {
  kill -0 "$APP_PID" 2>/dev/null || fail "qfshow died ($1)"
  xdotool search --pid "$APP_PID" >/dev/null || fail "the window is gone ($1)"
  select_row 14 || fail "the window stopped answering ($1): a clicked row never showed selected"
  select_row 33 14 || fail "the window stopped answering ($1): a clicked row never showed selected"
}
rss_kb() { sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\).*/\1/p' "/proc/$APP_PID/status"; }

probe "at start"
start=$(date +%s)
BATCH=20
tenth=$((EVENTS / 10))
done_events=0
rss_tenth=""
while [ "$done_events" -lt "$EVENTS" ]; do
  count=$BATCH
  [ $((done_events + count)) -gt "$EVENTS" ] && count=$((EVENTS - done_events))
  # One xdotool call per batch: the events of the batch chained on one command line.
  cmd=$(sed -n "$((done_events + 1)),$((done_events + count))p" "$WORK/plan.txt" | sed "s/WID/$WID/g" | tr '\n' ' ')
  # shellcheck disable=SC2086
  xdotool $cmd mouseup 1 >/dev/null 2>&1 || true
  done_events=$((done_events + count))
  kill -0 "$APP_PID" 2>/dev/null || fail "qfshow died after event $done_events"
  if [ -z "$rss_tenth" ] && [ "$done_events" -ge "$tenth" ]; then
    probe "after event $done_events"
    rss_tenth=$(rss_kb)
  elif [ $((done_events % 500)) -eq 0 ]; then
    probe "after event $done_events"
    echo "qfshow monkey: $done_events events, $(($(date +%s) - start))s, VmRSS $(rss_kb) kB"
  fi
  # A pause per batch, so that animations and timers run between the bursts of input.
  sleep 0.25
done
probe "at the end"
# The last effect choice's panel animation (0.6 s at most) finishes before the state is read.
sleep 1
rss_end=$(rss_kb)
elapsed=$(($(date +%s) - start))
echo "qfshow monkey: $EVENTS events in ${elapsed}s; VmRSS ${rss_tenth} kB after $tenth events, ${rss_end} kB at the end"
# AddressSanitizer holds freed memory in its quarantine (256 MB) before reusing it, so a
# sanitizer build's resident size grows until that fills: memory is judged on other builds.
if ldd "$QFSHOW" 2>/dev/null | grep -q libasan; then
  echo "qfshow monkey: a sanitizer build; its growth is AddressSanitizer's quarantine, not judged"
else
  # The first tenth is not warm yet: each effect's first choice makes its programs, tables and
  # settings panel, some 10 MB in all (a run of 4500 events levels off at about 40 MB). The
  # allowance is 20 %, and never less than 16 MB, which is what 20 % came to while start-up
  # mapped the GL driver (some 56 MB) into the first tenth's resident size.
  allowed=$((rss_tenth / 5))
  [ "$allowed" -lt 16384 ] && allowed=16384
  if [ "$rss_end" -gt $((rss_tenth + allowed)) ]; then
    fail "memory grew from ${rss_tenth} kB to ${rss_end} kB (more than ${allowed} kB)"
  fi
fi

# SIGTERM reaches SDL as a quit request: the window closes as if the user closed it.
kill -TERM "$APP_PID"
status=0
for _ in $(seq 300); do
  kill -0 "$APP_PID" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$APP_PID" 2>/dev/null && fail "qfshow did not close within 30 s of a quit request"
wait "$APP_PID" || status=$?
APP_PID=""
if grep -q -e 'ERROR: AddressSanitizer' -e 'ERROR: LeakSanitizer' -e 'runtime error:' "$WORK/qfshow.log"; then
  fail "sanitizer report in $WORK/qfshow.log"
fi
[ "$status" -eq 0 ] || fail "qfshow exited with status $status"

# Whatever the order of the input, the window settles in a state its handlers could have made
# from one choice: the transition panel, whole and with its Play button, exactly while a
# transition (an effect with a Progress animation) is chosen.
field() { sed -n "s/.* $1=\\([^ ]*\\).*/\\1/p" | head -n1; }
[ -s "$WORK/end.dump" ] || fail "no scene dump at the end"
panel=$(grep '^Root1/Layout1/panelTransition ' "$WORK/end.dump")
play=$(grep '^Root1/Layout1/panelTransition/btnPlay ' "$WORK/end.dump")
progress=$(sed -n 's/^Progress=//p' "$WORK/end.dump")
filter=$(sed -n 's/^CurrentFilter=//p' "$WORK/end.dump")
if [ "$progress" = None ]; then
  [ "$(field Visible <<<"$panel")" = False ] ||
    fail "the transition panel is shown with $filter chosen: $panel"
else
  [ "$(field Visible <<<"$panel")" = True ] ||
    fail "the transition panel is hidden with $filter chosen: $panel"
  [ "$(field Bounds <<<"$panel" | cut -d, -f4)" = "36)" ] ||
    fail "the transition panel is not whole with $filter chosen: $panel"
  [ "$(field Opacity <<<"$play")" = 1 ] || fail "the Play button is not shown with $filter chosen: $play"
fi
echo "qfshow monkey: seed $SEED passed"
