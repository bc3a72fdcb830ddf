#!/usr/bin/env bash
# kxrender --at: a red box slides along X under a float animation of "Position.X" from 10 to 170
# in 1 s; rendered at chosen times with chosen curves, its left edge in the PNG is where the
# curve puts it (10 + 160 * E(t)), to the pixel. The clock is stepped, so the pictures are exact.
# Usage: kxrender_anim_test.sh KXRENDER SLIDE.kxt
set -u
kxrender=$1
scene=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passes=0

# The box's left edge on row 20: the first column at least half covered by red (green <= 127
# over a white background). Antialiasing puts it at round(X).
left_edge() {
  convert "$1" -crop 240x1+0+20 +repage -depth 8 txt:- |
    awk -F'[(,)]' 'NR > 1 && $4 + 0 <= 127 { split($1, xy, ":"); print xy[1]; exit }'
}

# interpolation type seconds expected-left-edge; E values from the curves' formulas.
while read -r interp type at want; do
  [[ -z "$interp" || "$interp" == \#* ]] && continue
  sed -e "s/kxInterpolationLinear/kxInterpolation$interp/" -e "s/kxAnimationIn\$/kxAnimation$type/" \
    "$scene" >"$work/scene.kxt"
  out="$work/$interp-$type-$at.png"
  if ! "$kxrender" "$work/scene.kxt" "$out" --at "$at" 2>"$work/err.txt"; then
    echo "FAIL: $interp $type --at $at: $(head -1 "$work/err.txt")"
    failures=$((failures + 1))
    continue
  fi
  got=$(left_edge "$out")
  if [[ -z "$got" ]] || ((got < want - 1 || got > want + 1)); then
    echo "FAIL: $interp $type at $at s: left edge ${got:-none}, wanted $want"
    failures=$((failures + 1))
  else
    passes=$((passes + 1))
  fi
done <<'CASES'
# before the first frame and after the end
Linear      In    0     10
Linear      In    2     170
# E = t
Linear      In    0.25  50
Linear      In    0.5   90
# E = 1 - (1 - t)^2 = 0.75
Quadratic   Out   0.5   130
# E = 0.0625 (first half of the in-out form)
Cubic       InOut 0.25  20
# third bounce segment: 7.5625 (0.73 - 2.25/2.75)^2 + 0.9375 = 0.99631
Bounce      Out   0.73  169
# overshoot: E = 1.0994 at 0.6
Back        Out   0.6   186
# elastic in-out at 0.6: E = 1.11746
Elastic     InOut 0.6   189
CASES

# Bad times, like every usage error, are refused with the usage text and exit 2, as with qfapply.
for bad in -1 x 1e9 nan; do
  "$kxrender" "$scene" "$work/x.png" --at "$bad" 2>"$work/err.txt"
  status=$?
  if [[ $status -ne 2 ]] || ! grep -q usage "$work/err.txt"; then
    echo "FAIL: --at $bad: exit $status, wanted 2 with the usage text"
    failures=$((failures + 1))
  else
    passes=$((passes + 1))
  fi
done

echo "kxrender --at: $passes passed, $failures failed"
((failures == 0))
