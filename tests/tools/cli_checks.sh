# Checks shared by the command-line test scripts (sourced): each counts a pass or prints why it
# failed; the script ends with its counts.
failures=0
passes=0

# expect STATUS DESCRIPTION -- command...: runs it, keeps stdout in out.txt and stderr in err.txt.
expect() {
  local want=$1 what=$2
  shift 3
  "$@" >out.txt 2>err.txt
  local got=$?
  if [[ $got -ne $want ]]; then
    echo "FAIL: $what: exit $got, wanted $want"
    sed 's/^/  stderr: /' err.txt | head -5
    failures=$((failures + 1))
  else
    passes=$((passes + 1))
  fi
}
# check DESCRIPTION FILE PATTERN: the file holds a line matching the pattern (grep -E).
check() {
  if grep -qE -- "$3" "$2"; then
    passes=$((passes + 1))
  else
    echo "FAIL: $1: no line matching '$3' in $2"
    head -5 "$2" | sed 's/^/  /'
    failures=$((failures + 1))
  fi
}
# same_picture DESCRIPTION A B [FUZZ]: ImageMagick counts the pixels that differ.
same_picture() {
  local differing
  differing=$(compare -metric AE -fuzz "${4:-0}" "$2" "$3" null: 2>&1)
  if [[ "$differing" == "0" ]]; then
    passes=$((passes + 1))
  else
    echo "FAIL: $1: $differing pixels differ"
    failures=$((failures + 1))
  fi
}
# fail DESCRIPTION: a failure of the script's own making.
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# pass: a success of the script's own making.
pass() {
  passes=$((passes + 1))
}
