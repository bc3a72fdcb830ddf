#!/usr/bin/env bash
# qfapply as people and scripts use it: listings, descriptions, runs, and every exit status.
# Usage: qfapply_test.sh QFAPPLY
set -u
qfapply=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
# shellcheck source=cli_checks.sh
source "$here/cli_checks.sh"

expect 0 "list" -- "$qfapply" --list
check "list starts with the first blur" out.txt $'^Blur\tGaussianBlur$'
check "list has the renamed slide" out.txt $'^Transition\tSlideTransition$'
[[ $(wc -l <out.txt) -eq 57 ]] && passes=$((passes + 1)) || { echo "FAIL: list has $(wc -l <out.txt) lines"; failures=$((failures + 1)); }

expect 0 "describe ignores case" -- "$qfapply" --describe gaussianblur
check "describe row" out.txt $'^BlurAmount\tfloat\t1\t0.01\t10\tThe GaussianBlur factor.$'
[[ $(sed -n 2p out.txt) == $'parameter\tkind\tdefault\tmin\tmax\tdescription' ]] && pass || fail "describe has no column header: $(sed -n 2p out.txt)"
# Texts once copied to parameters they do not describe, and misspellings: each is shown only
# where it is right, and every filter has a description.
expect 0 "describe every filter" -- "$qfapply" --describe --json
cp out.txt all.json
expect 0 "descriptions where they belong" -- python3 - all.json <<'PY'
import json, sys
right = {
    "The amount of sharpening.": {"Sharpen.Amount"},
    "The amount of twist to the spiral.": {"Swirl.Strength", "BandedSwirl.Strength",
                                           "SwirlTransition.Strength",
                                           "BandedSwirlTransition.Strength"},
    "The center point of the ripples.": {"Ripple.Center"},
    "Left-top corner of cropping rect": {"Crop.LeftTop"},
    "The seed value that determines dripiness.": {"BloodTransition.RandomSeed"},
    "verical": set(), "An paper sketch": set(), "An pencil stroke": set(),
    "Applies an perspective": set(), "An effect that GaussianBlurs": set(),
}
shown = {text: set() for text in right}
bad = []
for f in json.load(open(sys.argv[1])):
    if not f["description"]:
        bad.append(f["name"] + " has no description")
    texts = [(f["name"], f["description"])]
    texts += [(f["name"] + "." + p["name"], p["description"]) for p in f["parameters"]]
    for owner, text in texts:
        for quoted in right:
            if quoted in text:
                shown[quoted].add(owner)
bad += ["%r shown by %s" % (t, sorted(shown[t] - right[t])) for t in right if shown[t] != right[t]]
print("\n".join(bad), file=sys.stderr)
sys.exit(1 if bad else 0)
PY
expect 0 "describe json" -- "$qfapply" --describe ColorKeyAlpha --json
cp out.txt describe.json
expect 0 "json parses" -- python3 -c 'import json; d=json.load(open("describe.json")); assert d["parameters"][1]["default"]=="0.3"'

expect 0 "source resource" -- "$qfapply" --resource source in.png
expect 0 "clouds resource" -- "$qfapply" --resource CLOUDS clouds.png
check "clouds size" <(identify clouds.png) ' 512x512 '

# Files hold straight colour, so only opaque pixels survive a file round trip exactly: the
# exact checks use the opaque target picture.
expect 0 "target" -- "$qfapply" --resource TARGET target.jpg
printf '!!ARBfp1.0\nTEX result.color, fragment.texcoord[0], texture[0], 2D;\nEND\n' >copy.arb
expect 0 "opaque picture" -- "$qfapply" --program copy.arb target.jpg opaque.png
expect 0 "invert" -- "$qfapply" Invert opaque.png once.png
expect 0 "invert again" -- "$qfapply" invert once.png twice.png
same_picture "invert twice is the identity" opaque.png twice.png

expect 0 "settings of every kind" -- "$qfapply" RadialBlur in.png radial.bmp --set center=10.5,20 --set BlurAmount=2
expect 0 "colour settings" -- "$qfapply" Fill in.png fill.png --set Color=#80FF0000
expect 0 "colour keywords" -- "$qfapply" Fill in.png fill2.png --set color=cornflowerblue
expect 0 "transition with a target" -- "$qfapply" FadeTransition in.png fade.tif --target target.jpg --set Progress=100
# A blend without its second picture would blend into nothing and still report success.
for blend in FadeTransition NormalBlend; do
  expect 2 "$blend without a target" -- "$qfapply" $blend in.png notarget.png
  check "$blend asks for the target" err.txt "$blend blends the input into a second picture: give it with --target FILE"
  expect 2 "$blend batch without a target" -- "$qfapply" $blend in.png -o notarget
done
[[ ! -e notarget.png && ! -e notarget ]] && pass || fail "a blend without a target wrote its output"
# The colours accepted are said exactly, and a keyword outside them is refused with that list.
expect 2 "a keyword after CSS Color Level 3" -- "$qfapply" Fill in.png x.png --set Color=rebeccapurple
check "the accepted colours said" err.txt "'rebeccapurple' is not a colour; write #AARRGGBB, #RRGGBB or one of the 147 CSS Color Level 3 keywords"
expect 0 "keywords ignore case" -- "$qfapply" Fill in.png fill3.png --set Color=CornflowerBlue
expect 0 "opaque colour" -- "$qfapply" Fill in.png fill4.png --set Color=#6495ED
same_picture "keyword and #RRGGBB alike" fill3.png fill4.png

expect 0 "out of range is clamped" -- "$qfapply" GaussianBlur in.png blur.png --set BlurAmount=50
check "clamping is said" err.txt 'clamped to 10'

expect 2 "unknown filter" -- "$qfapply" GausianBlur in.png x.png
check "closest names" err.txt 'did you mean GaussianBlur'
expect 2 "unknown parameter" -- "$qfapply" GaussianBlur in.png x.png --set Amount=2
check "parameters listed" err.txt 'its parameters: BlurAmount'
expect 2 "malformed number" -- "$qfapply" GaussianBlur in.png x.png --set BlurAmount=1,5
expect 2 "malformed point" -- "$qfapply" RadialBlur in.png x.png --set Center=12
expect 2 "malformed colour" -- "$qfapply" Fill in.png x.png --set Color=#12345
expect 2 "unknown option" -- "$qfapply" --frobnicate
expect 2 "unknown device" -- "$qfapply" Invert in.png x.png --device quantum
expect 1 "missing input" -- "$qfapply" Invert missing.png x.png
check "missing input named" err.txt 'missing.png'
printf 'not a picture' >bad.png
expect 1 "undecodable input" -- "$qfapply" Invert bad.png x.png
expect 1 "unwritable output" -- "$qfapply" Invert in.png /nonexistent-dir/x.png
expect 3 "no picture" -- "$qfapply" Crop in.png x.png --set LeftTop=5,5 --set RightBottom=5,5
check "an empty crop says why" err.txt 'would be 0 x 0 pixels: RightBottom \(5, 5\) must lie right of and below LeftTop \(5, 5\)'
expect 3 "inverted crop" -- "$qfapply" Crop in.png x.png --set LeftTop=100,100 --set RightBottom=50,300
check "an inverted crop says why" err.txt 'would be 0 x 200 pixels: RightBottom \(50, 300\) must lie right of and below LeftTop \(100, 100\)'
# Settings that ask for more than the size limit are the caller's to change: a usage error.
expect 2 "side beyond the limit" -- "$qfapply" Crop in.png x.png --set RightBottom=16385,100
check "the limit is said" err.txt '16385 x 100 pixels exceeds the limit of 16384 x 16384'
expect 2 "the largest crop" -- "$qfapply" Crop in.png x.png --set RightBottom=65535,65535
check "the largest crop's limit is said" err.txt '65535 x 65535 pixels exceeds the limit of 16384 x 16384'
[[ ! -e x.png ]] && passes=$((passes + 1)) || { echo "FAIL: a refused crop wrote x.png"; failures=$((failures + 1)); }

# Output formats: an unknown extension or none is refused with the list, unless --format names one.
for out in x.webp x; do
  expect 2 "unknown output format $out" -- "$qfapply" Invert in.png "$out"
  check "writable formats listed for $out" err.txt 'png, jpg, jpeg, bmp, tif, tiff, gif'
done
expect 2 "unknown --format" -- "$qfapply" Invert in.png x.png --format webp
expect 0 "explicit format" -- "$qfapply" Invert in.png x.webp --format bmp
check "written as BMP" <(head -c 2 x.webp) '^BM'
"$qfapply" Invert in.png - --format png >stdout.png 2>err.txt
check "standard output" <(identify stdout.png) ' PNG 600x447 '

# --max-pixels refuses larger input pictures with the reader's message.
expect 1 "max pixels" -- "$qfapply" Invert in.png x.png --max-pixels 1000
check "pixel limit said" err.txt 'in.png.*exceeds the limit of 1000 pixels'
expect 2 "malformed max pixels" -- "$qfapply" Invert in.png x.png --max-pixels 0
expect 1 "program from a directory" -- "$qfapply" --program . in.png x.png
check "directory named" err.txt '\.: is a directory'

printf '!!ARBfp1.0\nTEMP c;\nTEX c, fragment.texcoord[0], texture[0], 2D;\nMUL result.color, c, program.local[3];\nEND\n' >scale.arb
expect 0 "own program" -- "$qfapply" --program scale.arb opaque.png scaled.png --local 3=1,1,1,1
same_picture "own program with a unit scale" opaque.png scaled.png
printf '!!ARBfp1.0\nTEMP c;\nFROB c, c;\nEND\n' >bad.arb
expect 2 "program the device cannot run" -- "$qfapply" --program bad.arb in.png x.png
check "diagnostic with position" err.txt 'bad.arb:3:[0-9]+: '
expect 2 "malformed local" -- "$qfapply" --program scale.arb in.png x.png --local x=1
printf '!!ARBfp1.0\nMOV result.color,\0 1;\nEND\n' >nul.arb
expect 2 "program with a NUL byte" -- "$qfapply" --program nul.arb in.png x.png
check "the NUL's position" err.txt 'nul.arb:2:18: unexpected byte 0'
expect 0 "plan of a program" -- "$qfapply" --program scale.arb --plan
check "the plan's fused fetch" out.txt '^  tex color.r, color.g, color.b, color.a <- texcoord.x, texcoord.y  texture\[0\] taps#0 fused mul by'
expect 2 "plan of a program the device cannot run" -- "$qfapply" --program bad.arb --plan
check "plan diagnostic with position" err.txt 'bad.arb:3:[0-9]+: '
expect 2 "plan with pictures" -- "$qfapply" --program scale.arb in.png --plan

# Results computed and encoded a band of rows at a time: the same pixels as a whole run (BMP
# is always written whole), in every format that takes rows, with bands that do not divide the
# height, and an opaque result still stored without alpha.
for effect in Swirl GaussianBlur; do
  expect 0 "$effect whole" -- "$qfapply" $effect in.png whole.bmp
  for ext in png tif; do
    expect 0 "$effect in bands" -- "$qfapply" $effect in.png banded.$ext --band-rows 7
    same_picture "$effect in bands of 7 rows as $ext" banded.$ext whole.bmp
  done
done
expect 0 "jpeg whole" -- "$qfapply" Invert in.png whole.jpg
expect 0 "jpeg in bands" -- "$qfapply" Invert in.png banded.jpg --band-rows 13
cmp -s whole.jpg banded.jpg && passes=$((passes + 1)) || { echo "FAIL: banded JPEG differs"; failures=$((failures + 1)); }
expect 0 "opaque in bands" -- "$qfapply" Invert opaque.png banded-opaque.png --band-rows 5
identify -format '%[channels]\n' banded-opaque.png >channels.txt
check "an opaque result has no alpha" channels.txt '^srgb$'
expect 2 "malformed band rows" -- "$qfapply" Invert in.png x.png --band-rows 0
check "band rows said" err.txt 'band-rows takes a whole number'

if "$qfapply" Invert opaque.png gl.png --device gl >/dev/null 2>err.txt; then
  same_picture "the GL device agrees with the CPU device" once.png gl.png 1%
else
  check "no GL device is said clearly" err.txt 'not available'
fi

# A listing loads no GL driver, and neither does a run when no GPU render node could make the GL
# device the default; the loader's own trace says what was loaded.
expect 0 "list under the loader's trace" -- env LD_DEBUG=files "$qfapply" --list
check "the trace shows the loading" err.txt 'liblumora'
if grep -q 'libEGL' err.txt; then fail "the list loads libEGL"; else pass; fi
if ! compgen -G '/dev/dri/renderD*' >/dev/null; then
  expect 0 "run under the loader's trace" -- env LD_DEBUG=files "$qfapply" Invert opaque.png x.png
  if grep -q 'libEGL' err.txt; then fail "a run on the CPU device loads libEGL"; else pass; fi
fi

echo "qfapply: $passes passed, $failures failed"
[[ $failures -eq 0 ]]
