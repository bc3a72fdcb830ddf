#!/usr/bin/env bash
# Every tool against the files an unlucky or hostile user hands it: a directory, a named pipe, a
# missing folder, a link planted where a temporary file might go or at the output itself, a
# read-only folder, a write cut short by the file size limit, a device. A failing case must exit 1
# naming the file and the reason, leave the previous output byte-identical and leave no file
# behind.
# Usage: file_safety_test.sh KXC KXRENDER QFAPPLY EMBED FIXTURES_DIR
set -u
kxc=$1 kxrender=$2 qfapply=$3 embed=$4 fixtures=$5
work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
passes=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The read-only folder must stop the tool even when the suite runs as root, who may write
# anywhere: then that row runs as the unprivileged user "nobody" through setpriv.
as_user=()
if [[ $(id -u) -eq 0 ]]; then
  if command -v setpriv >/dev/null && id nobody >/dev/null 2>&1; then
    as_user=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups)
  else
    as_user=(skip)
  fi
fi
chmod 755 "$work"

# Inputs every tool accepts, each large enough that its output passes a 1 KiB size limit, and
# one that none of the parsers reads.
printf "object Big: TBig\n  Text = '%s'\nend\n" "$(head -c 4000 /dev/zero | tr '\0' a)" >good.kxt
cp "$fixtures/scenes/layout.kxt" good_scene.kxt
"$qfapply" --resource source good.png || exit 1
printf 'not what the tool reads\n' >junk.txt
chmod 644 good.kxt good_scene.kxt good.png junk.txt
mkdir adir

# run TOOL INPUT OUTPUT: the tool's ordinary conversion from INPUT to OUTPUT. Outputs without a
# picture extension (devices, pipes) name their format.
run() {
  local tool=$1 in=$2 out=$3
  case $tool in
    kxc) "$kxc" text2bin "$in" "$out" ;;
    kxrender) "$kxrender" "$in" "$out" --format png ;;
    qfapply) "$qfapply" Invert "$in" "$out" --format png ;;
    embed) "$embed" "$out" RegisterThem "X=$in" ;;
  esac
}
good_input() {
  case $1 in
    kxc) echo good.kxt ;;
    kxrender) echo good_scene.kxt ;;
    qfapply) echo good.png ;;
    embed) echo good.kxt ;;
  esac
}

# The folder's listing with sizes, modes and link targets: what "nothing left behind" compares.
listing() {
  find "$1" -mindepth 1 -printf '%P %y %m %s %l\n' | sort
}

# expect_failure TOOL CASE WANTED_NAME REASON_PATTERN OUTDIR PREFIX... -- ARGS: runs the tool
# and checks exit 1, the message, and that OUTDIR did not change.
check_failure() {
  local tool=$1 what=$2 name=$3 reason=$4 outdir=$5
  shift 5
  local before after rc
  before=$(listing "$outdir")
  "$@" >out.txt 2>err.txt
  rc=$?
  after=$(listing "$outdir")
  local label="$tool / $what"
  if [[ $rc -ne 1 ]]; then
    fail "$label: exit $rc, wanted 1"
    sed 's/^/  stderr: /' err.txt | head -3
  elif ! grep -qF -- "$name" err.txt || ! grep -qiE -- "$reason" err.txt; then
    fail "$label: the message does not name '$name' and '$reason'"
    sed 's/^/  stderr: /' err.txt | head -3
  elif [[ "$before" != "$after" ]]; then
    fail "$label: the output folder changed"
    diff <(echo "$before") <(echo "$after") | head -5
  else
    passes=$((passes + 1))
  fi
}

for tool in kxc kxrender qfapply embed; do
  in=$(good_input "$tool")
  rm -rf out && mkdir out
  # A previous output that must survive every failing run byte for byte.
  printf 'the previous output\n' >out/prev
  cp out/prev prev.copy

  check_failure "$tool" "directory as input" adir "is a directory" out run "$tool" adir out/prev
  check_failure "$tool" "directory as output" adir "is a directory" adir run "$tool" "$in" adir
  check_failure "$tool" "missing folder" "missing/x" "no such file or directory" out \
    run "$tool" "$in" missing/x

  # A named pipe as output that nobody reads: refused at once, never replaced by a file.
  mkfifo out/pipe
  check_failure "$tool" "pipe nobody reads" out/pipe "no process reads the pipe" out \
    timeout 20 bash -c "$(declare -f run); kxc=$kxc kxrender=$kxrender qfapply=$qfapply embed=$embed run $tool $in out/pipe"
  rm out/pipe

  # A named pipe as input that brings what the tool cannot read (embed takes any bytes).
  if [[ $tool != embed ]]; then
    mkfifo in.pipe
    (cat junk.txt >in.pipe &)
    check_failure "$tool" "pipe as input" in.pipe "in.pipe" out timeout 20 \
      bash -c "$(declare -f run); kxc=$kxc kxrender=$kxrender qfapply=$qfapply embed=$embed run $tool in.pipe out/prev"
    rm -f in.pipe
  fi

  check_failure "$tool" "device as output" /dev/full "no space left on device" out \
    run "$tool" "$in" /dev/full
  [[ -c /dev/full ]] || fail "$tool: /dev/full is no longer a device"

  # The file size limit cuts the write short (bash counts it in KiB): the temporary file goes,
  # the old output stays.
  check_failure "$tool" "file size limit" out/prev "file too large" out \
    bash -c "ulimit -f 1; $(declare -f run); kxc=$kxc kxrender=$kxrender qfapply=$qfapply embed=$embed run $tool $in out/prev"

  # A folder the user may not write, holding an output the user could overwrite in place: the
  # safe writer needs the folder, and without it changes nothing.
  if [[ ${as_user[0]:-} != skip ]]; then
    mkdir ro && cp prev.copy ro/prev && chmod 666 ro/prev && chmod 555 ro
    check_failure "$tool" "read-only folder" ro/prev "permission denied" ro \
      "${as_user[@]}" bash -c "$(declare -f run); kxc=$kxc kxrender=$kxrender qfapply=$qfapply embed=$embed run $tool $in ro/prev"
    chmod 755 ro && rm -rf ro
  else
    echo "note: $tool / read-only folder skipped (root without setpriv)"
  fi

  cmp -s out/prev prev.copy || fail "$tool: the previous output changed"

  # A link planted where a predictable temporary name would be: the write succeeds, the link
  # and the file it points to are untouched, and the output is a regular file with the old
  # output's permissions.
  printf 'victim\n' >victim && cp victim victim.copy
  chmod 600 out/prev
  for planted in out/prev.tmp out/.prev.tmp out/prev~; do
    ln -s ../victim "$planted"
  done
  if ! run "$tool" "$in" out/prev >out.txt 2>err.txt; then
    fail "$tool / planted links: the write failed"
    sed 's/^/  stderr: /' err.txt | head -3
  elif ! cmp -s victim victim.copy || [[ ! -L out/prev.tmp ]]; then
    fail "$tool / planted links: the write went through a planted link"
  elif [[ -L out/prev || $(stat -c %a out/prev) != 600 ]] || cmp -s out/prev prev.copy; then
    fail "$tool / planted links: the output is not the new file with the old permissions"
  elif [[ $(find out -mindepth 1 | wc -l) -ne 4 ]]; then
    fail "$tool / planted links: a file was left behind"
    ls -la out
  else
    passes=$((passes + 1))
  fi
  rm -f victim victim.copy

  # An output that is a link, to a file outside the folder or to nothing: the link is replaced
  # by the output, and nothing is written where it pointed.
  for points_to in ../target ../nowhere; do
    rm -rf out && mkdir out && cp prev.copy target && ln -s "$points_to" out/link
    if ! run "$tool" "$in" out/link >out.txt 2>err.txt; then
      fail "$tool / link to $points_to: the write failed"
      sed 's/^/  stderr: /' err.txt | head -3
    elif [[ -L out/link || ! -s out/link ]]; then
      fail "$tool / link to $points_to: the link was not replaced by the output"
    elif ! cmp -s target prev.copy || [[ -e nowhere ]]; then
      fail "$tool / link to $points_to: the write went through the link"
    else
      passes=$((passes + 1))
    fi
  done
  rm -f target
done

echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]
