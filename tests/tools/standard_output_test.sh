#!/usr/bin/env bash
# Every tool with its standard output on a device that refuses every write (/dev/full), as on a
# full disk: whatever the tool prints there (listings, descriptions, JSON lines, a picture), the
# lost write is a failure with a message, never success.
# Usage: standard_output_test.sh QFAPPLY QFBENCH KXC KXRENDER FIXTURES_DIR
set -u
qfapply=$1 qfbench=$2 kxc=$3 kxrender=$4 fixtures=$5
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
# shellcheck source=cli_checks.sh
source "$here/cli_checks.sh"

"$qfapply" --resource source a.png || exit 1
printf '!!ARBfp1.0\nTEX result.color, fragment.texcoord[0], texture[0], 2D;\nEND\n' >copy.arb
cp "$fixtures/scenes/layout.kxt" scene.kxt
"$kxc" text2bin scene.kxt scene.bin || exit 1

# lost DESCRIPTION -- COMMAND...: with standard output on /dev/full the command exits 1 and says
# why on standard error.
lost() {
  local what=$1
  shift 2
  "$@" >/dev/full 2>err.txt
  local rc=$?
  if [[ $rc -ne 1 ]]; then
    fail "$what: exit $rc, wanted 1"
    sed 's/^/  stderr: /' err.txt | head -3
  elif ! grep -qE "standard output|-: no space left on device" err.txt; then
    fail "$what: no message about standard output"
    sed 's/^/  stderr: /' err.txt | head -3
  else
    pass
  fi
}

lost "qfapply --list" -- "$qfapply" --list
lost "qfapply --help" -- "$qfapply" --help
lost "qfapply --describe" -- "$qfapply" --describe
lost "qfapply --describe NAME --json" -- "$qfapply" --describe Invert --json
lost "qfapply --plan" -- "$qfapply" --program copy.arb --plan
lost "qfapply batch --json" -- "$qfapply" Invert a.png -o out --json
lost "qfapply picture to standard output" -- "$qfapply" Invert a.png - --format png
lost "qfbench" -- "$qfbench" --runs 1 --size 8x8 Invert
lost "qfbench --json" -- "$qfbench" --runs 1 --size 8x8 --json Invert
lost "kxc text2bin to standard output" -- "$kxc" text2bin scene.kxt -
lost "kxc bin2text to standard output" -- "$kxc" bin2text scene.bin -
lost "kxrender picture to standard output" -- "$kxrender" scene.kxt - --format png

# The same commands with a working standard output still succeed.
expect 0 "qfapply --list to a file" -- "$qfapply" --list
expect 0 "qfbench --json to a file" -- "$qfbench" --runs 1 --size 8x8 --json Invert

echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]
