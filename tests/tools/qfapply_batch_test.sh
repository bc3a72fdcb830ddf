#!/usr/bin/env bash
# qfapply's batch form as people and scripts use it: many pictures into a folder under their own
# names and formats, the same pixels as one run each, failures reported and skipped, names from
# lists and standard input, JSON result lines, the progress bar only on a terminal, inputs never
# overwritten.
# Usage: qfapply_batch_test.sh QFAPPLY
set -u
qfapply=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
# shellcheck source=cli_checks.sh
source "$here/cli_checks.sh"

# same_file DESCRIPTION A B: byte for byte.
same_file() {
  if cmp -s "$2" "$3"; then pass; else fail "$1: $2 and $3 differ"; fi
}
# no_file DESCRIPTION FILE
no_file() {
  if [[ -e "$2" ]]; then fail "$1: $2 was written"; else pass; fi
}

"$qfapply" --resource source a.png || exit 1
"$qfapply" --resource TARGET b.jpg || exit 1
printf '!!ARBfp1.0\nTEX result.color, fragment.texcoord[0], texture[0], 2D;\nEND\n' >copy.arb
"$qfapply" --program copy.arb a.png c.tif || exit 1
printf 'not a picture' >bad.png

# Three formats in one batch: each output has its input's name and format and exactly the bytes
# of the single-picture form's output.
expect 0 "three formats" -- "$qfapply" Invert a.png b.jpg c.tif -o out/
for f in a.png b.jpg c.tif; do
  "$qfapply" Invert "$f" "single.${f##*.}"
  same_file "batch output of $f is the single run's" "out/$f" "single.${f##*.}"
done
identify -format '%m\n' out/a.png out/b.jpg out/c.tif >formats.txt
[[ $(tr '\n' ' ' <formats.txt) == "PNG JPEG TIFF " ]] && pass || fail "formats: $(tr '\n' ' ' <formats.txt)"

# A missing and an undecodable picture among good ones: the good ones are written, each bad one
# is named on standard error, and the status says that some failed.
expect 1 "bad pictures among good ones" -- "$qfapply" Invert a.png missing.png bad.png b.jpg -o mixed
same_file "good picture written" mixed/a.png single.png
same_file "the one after the failures too" mixed/b.jpg single.jpg
check "missing picture named" err.txt '^qfapply: missing.png: '
check "undecodable picture named" err.txt '^qfapply: cannot decode bad.png: '
no_file "nothing for the missing picture" mixed/missing.png
no_file "nothing for the undecodable picture" mixed/bad.png

# Names from a list file and from standard input: blanks, non-ASCII letters and a leading dash
# are parts of names, blank lines are skipped, and the folder is made with its parents.
mkdir in
cp a.png "in/with space.png"
cp a.png "in/été ü.png"
cp a.png "in/-dash.png"
cp b.jpg "in/plain.jpg"
printf 'in/with space.png\n\nin/été ü.png\n' >list.txt
expect 0 "names from a list file" -- "$qfapply" Invert --from-list list.txt -o deep/er/folder
same_file "name with a space" "deep/er/folder/with space.png" single.png
same_file "non-ASCII name" "deep/er/folder/été ü.png" single.png
# A list written on Windows: each line ends with a carriage return, which is no part of the name.
printf 'in/plain.jpg\r\nin/with space.png\r\n' >crlf.txt
expect 0 "names from a list with Windows line ends" -- "$qfapply" Invert --from-list crlf.txt -o crlf
same_file "name from a Windows list" crlf/plain.jpg single.jpg
same_file "name with a space from a Windows list" "crlf/with space.png" single.png
expect 0 "names on standard input" -- sh -c "printf 'in/plain.jpg\n' | \"$qfapply\" Invert --from-list - -o stdin"
same_file "name from standard input" stdin/plain.jpg single.jpg
expect 0 "a leading dash after --" -- sh -c "cd in && \"$qfapply\" Invert -o ../dash -- -dash.png"
same_file "name with a leading dash" dash/-dash.png single.png
expect 1 "a leading dash after --, missing" -- "$qfapply" Invert -o dash -- -dash-missing.png
check "leading-dash name reported" err.txt '^qfapply: -dash-missing.png: '
printf 'a.png\0.png\na.png/\n' >nul.txt
expect 1 "names that name no file" -- "$qfapply" Invert --from-list nul.txt -o nul --json
check "a name cut by a NUL byte is refused" out.txt '"name":"a.png\\u0000.png".*"error":".*names no file"'
check "a folder-like name is refused" out.txt '"name":"a.png/".*"error":"a.png/: names no file"'
no_file "nothing is written for them" nul/a.png
: >empty.txt
expect 0 "an empty share of the work" -- "$qfapply" Invert --from-list empty.txt -o empty

# JSON result lines: one per picture, valid JSON even for a name that is not UTF-8, with the
# fields scripts read.
cp a.png $'in/\xff.png'
expect 1 "json" -- "$qfapply" Invert a.png b.jpg bad.png $'in/\xff.png' --json -o json
cp out.txt lines.json
cat >check_json.py <<'PY'
import json, sys
rows = {r["name"]: r for r in map(json.loads, open("lines.json", encoding="utf-8"))}
assert len(rows) == 4, rows
assert set(rows["a.png"]) == {"name", "output", "width", "height", "ms", "error"}
assert rows["a.png"] == dict(rows["a.png"], output="json/a.png", width=600, height=447, error=None)
assert rows["b.jpg"]["width"] == 260 and rows["b.jpg"]["height"] == 193
assert all(isinstance(r["ms"], (int, float)) and r["ms"] >= 0 for r in rows.values())
bad = rows["bad.png"]
assert bad["width"] is None and "cannot decode bad.png" in bad["error"], bad
assert rows["in/\ufffd.png"]["error"] is None
PY
expect 0 "json lines parse and carry the fields" -- python3 check_json.py

# The bar is drawn on a terminal only: none in a file, one under a pseudo-terminal.
expect 0 "no terminal" -- "$qfapply" Invert a.png b.jpg -o bar
if grep -q $'\r' err.txt || [[ -s err.txt ]]; then fail "progress written to a file"; else pass; fi
if command -v script >/dev/null; then
  script -qec "\"$qfapply\" Invert a.png b.jpg -o bar" /dev/null >tty.txt 2>&1
  check "a bar on a terminal" tty.txt 'qfapply \[#+\] 2/2 100%'
fi

# Inputs are never overwritten: an output that is its own input, an output that is another
# input, and two inputs of one name.
mkdir own other
cp a.png own/a.png
cp b.jpg own/b.jpg
cp own/a.png keep.png
expect 1 "output into the inputs' folder" -- "$qfapply" Invert own/a.png own/b.jpg -o own
check "the input is named" err.txt 'own/a.png is the input picture own/a.png'
same_file "the input stays as it was" own/a.png keep.png
ln -s ../own/a.png other/a.png
expect 1 "an output linked to its input" -- "$qfapply" Invert own/a.png -o other
check "the link's input is named" err.txt 'other/a.png is the input picture own/a.png'
same_file "the linked input stays as it was" own/a.png keep.png
mkdir twin
cp b.jpg twin/a.png
expect 1 "two inputs of one name" -- "$qfapply" Invert a.png twin/a.png -o twins
check "the second is refused" err.txt 'twins/a.png is also the output of a.png'
same_file "the first is written" twins/a.png single.png

# Whole-job problems: the folder is a file, usage errors.
: >afile
expect 1 "output folder is a file" -- "$qfapply" Invert a.png -o afile
expect 2 "list without a folder" -- "$qfapply" Invert --from-list list.txt
expect 2 "picture from standard input" -- "$qfapply" Invert - -o x
expect 2 "malformed jobs" -- "$qfapply" Invert a.png -o x --jobs 0
expect 2 "unknown filter in a batch" -- "$qfapply" Nope a.png -o x

# Another format for all, a program, a shared target, and a big picture among small ones: the
# same pictures whether they run side by side or one at a time.
expect 0 "--format for all" -- "$qfapply" Invert a.png c.tif -o fmt --format bmp
check "written as BMP" <(head -c 2 fmt/c.bmp) '^BM'
expect 0 "a program in a batch" -- "$qfapply" --program copy.arb a.png -o prog
same_file "the program's output" prog/a.png <("$qfapply" --program copy.arb a.png - --format png)
convert -size 2048x2048 gradient:red-blue big.jpg
for i in 1 2 3; do cp a.png "s$i.png"; done
set -- FadeTransition s1.png big.jpg s2.png s3.png --target b.jpg --set Progress=40
expect 0 "side by side" -- "$qfapply" "$@" -o par --jobs 3
expect 0 "one at a time" -- "$qfapply" "$@" -o seq --jobs 1
for f in s1.png big.jpg s2.png s3.png; do
  same_file "$f side by side and alone" "par/$f" "seq/$f"
done
"$qfapply" FadeTransition s2.png fade.png --target b.jpg --set Progress=40
same_file "shared target as in a single run" par/s2.png fade.png

# Shards: every N-th name of the whole list (after --from-list) from the I-th. Together the
# shards write exactly the files of one run over all names, each file by one shard only; a name
# that an earlier shard's picture takes is refused as in one run.
mkdir shards
cp b.jpg shards/p1.jpg
cp c.tif shards/p2.tif
cp a.png shards/p3.png
cp b.jpg shards/p4.jpg
cp c.tif shards/p5.tif
cp a.png shards/p6.png
cp b.jpg shards/p7.jpg
mkdir shards/sub
cp b.jpg shards/sub/p3.png
printf '%s\n' shards/p5.tif shards/p6.png shards/sub/p3.png shards/p7.jpg >more.txt
set -- Invert shards/p1.jpg shards/p2.tif shards/p3.png shards/p4.jpg --from-list more.txt
expect 1 "the whole batch" -- "$qfapply" "$@" -o whole
for k in 0 1 2; do
  expect "$((k == 0 ? 1 : 0))" "shard $k/3" -- "$qfapply" "$@" -o "shard$k" --shard "$k/3" --json
  cut -d'"' -f4 out.txt | sort >"names$k.txt"
  [[ $k == 0 ]] && check "a name that another shard writes first" err.txt \
    'shard0/p3.png is also the output of shards/p3.png, which comes first'
done
[[ $(cat names0.txt) == $'shards/p1.jpg\nshards/p4.jpg\nshards/sub/p3.png' ]] && pass ||
  fail "shard 0 took $(tr '\n' ' ' <names0.txt)"
[[ $(cat names1.txt) == $'shards/p2.tif\nshards/p5.tif\nshards/p7.jpg' ]] && pass ||
  fail "shard 1 took $(tr '\n' ' ' <names1.txt)"
[[ $(cat names2.txt) == $'shards/p3.png\nshards/p6.png' ]] && pass ||
  fail "shard 2 took $(tr '\n' ' ' <names2.txt)"
(cd whole && find . -type f | sort) >whole.txt
[[ $(wc -l <whole.txt) -eq 7 ]] && pass || fail "the whole batch wrote $(wc -l <whole.txt) files"
(for k in 0 1 2; do (cd "shard$k" && find . -type f); done) | sort >together.txt
if cmp -s whole.txt together.txt; then pass; else fail "shards wrote $(tr '\n' ' ' <together.txt)"; fi
for f in $(cat whole.txt); do
  for k in 0 1 2; do [[ -e "shard$k/$f" ]] && same_file "$f in shard $k" "shard$k/$f" "whole/$f"; done
done
expect 0 "a shard of a shorter list" -- "$qfapply" Invert shards/p1.jpg -o short --shard 1/2
no_file "an empty share writes nothing" short/p1.jpg
for bad in 2/2 3/2 -1/2 1/0 x/2 1 1/2/3 /2 ' 1/2' 0x1/2; do
  expect 2 "--shard '$bad'" -- "$qfapply" Invert a.png -o x --shard "$bad"
  check "--shard '$bad' says what it takes" err.txt "--shard takes I/N"
done
expect 2 "--shard outside a batch" -- "$qfapply" Invert a.png single-shard.png --shard 0/2
check "--shard belongs to batches" err.txt "--shard belongs to the batch form"

echo "qfapply batch: $passes passed, $failures failed"
[[ $failures -eq 0 ]]
