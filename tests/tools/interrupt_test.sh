#!/usr/bin/env bash
# qfapply stopped by SIGINT, SIGTERM or SIGHUP in the middle of a batch or a banded run: it ends
# with the signal's status, leaves none of its hidden temporary files, and every picture in the
# output folder (the ones it finished, and an older one it was about to replace) is complete.
# Usage: interrupt_test.sh QFAPPLY
set -u
qfapply=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
# shellcheck source=cli_checks.sh
source "$here/cli_checks.sh"
# Job control, so that the runs started in the background do not ignore SIGINT as a script's
# background jobs otherwise do.
set -m

# Pictures big enough that writing one, band by band, takes a good part of a second.
"$qfapply" --resource source small.png || exit 1
"$qfapply" Crop small.png big1.png --set RightBottom=3000,3000 || exit 1
cp big1.png big2.png && cp big1.png big3.png

# interrupt SIGNAL DESCRIPTION -- COMMAND...: starts the command, sends the signal once a
# temporary file is being written in out/, and checks what the signal leaves.
interrupt() {
  local signal=$1 what=$2
  shift 3
  rm -rf out && mkdir out
  cp small.png out/big1.png  # an older output that the run replaces
  "$@" >/dev/null 2>err.txt &
  local pid=$! waited=0
  while [[ -z $(find out -name '.*' -type f) ]] && ((waited < 1200)) && kill -0 "$pid" 2>/dev/null; do
    sleep 0.05
    waited=$((waited + 1))
  done
  if [[ -z $(find out -name '.*' -type f) ]]; then
    fail "$what: no temporary file was seen while it ran"
    kill -KILL "$pid" 2>/dev/null
    wait "$pid"
    return
  fi
  kill -s "$signal" "$pid"
  wait "$pid"
  local rc=$? wanted=$((128 + $(kill -l "$signal")))
  if [[ $rc -ne $wanted ]]; then
    fail "$what: exit $rc, wanted $wanted (the signal's)"
    sed 's/^/  stderr: /' err.txt | head -3
  elif [[ -n $(find out -name '.*' -type f) ]]; then
    fail "$what: temporary files were left: $(find out -name '.*' -type f | tr '\n' ' ')"
  else
    pass
  fi
  local picture
  for picture in out/*; do
    if ! "$qfapply" Invert "$picture" /dev/null --format png 2>/dev/null; then
      fail "$what: $picture is not a complete picture"
    fi
  done
}

batch=("$qfapply" GaussianBlur --set BlurAmount=10 --band-rows 16 --jobs 1 big1.png big2.png
  big3.png -o out)
interrupt INT "batch, SIGINT" -- "${batch[@]}"
interrupt TERM "batch, SIGTERM" -- "${batch[@]}"
interrupt HUP "batch, SIGHUP" -- "${batch[@]}"
interrupt INT "single banded run, SIGINT" -- \
  "$qfapply" GaussianBlur big1.png out/big1.png --set BlurAmount=10 --band-rows 16

echo "qfapply interrupted: $passes passed, $failures failed"
[[ $failures -eq 0 ]]
