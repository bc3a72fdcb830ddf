#!/usr/bin/env bash
# What a command maps: the tools load the GL driver only for a GL device, the canvas libraries
# only when they draw, libtiff only for a TIFF picture, and Highway's shared library never (its static initialiser alone costs a
# start some milliseconds). The dynamic loader's own log names every library a process maps,
# those opened with dlopen included.
# Usage: startup_libraries_test.sh QFAPPLY QFBENCH KXRENDER SCENE.kxt
set -u
qfapply=$1
qfbench=$2
kxrender=$3
scene=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
picture=$work/in.png
"$qfapply" --resource SOURCE "$picture" || exit 1

# The libraries COMMAND... maps, one base name a line.
loaded() {
  LD_DEBUG=files LD_DEBUG_OUTPUT=$work/ld "$@" >/dev/null 2>&1
  local status=$?
  sed -n 's/.*file=\([^ ]*\) \[.*/\1/p' "$work"/ld.* | sed 's|.*/||' | sort -u
  rm -f "$work"/ld.*
  return $status
}

gl='libEGL|libGL|libGLX|libgallium|libLLVM|_dri\.so'
canvas='libcairo|libpango|libfontconfig|libglib|libharfbuzz'
highway='libhwy'
tiff='libtiff'
# name; what must not be mapped; what must be (empty: nothing); the command
cases=(
  "list;$gl|$canvas|$highway|$tiff;;$qfapply --list"
  "describe;$gl|$canvas|$highway|$tiff;;$qfapply --describe Swirl"
  "cpu run;$gl|$canvas|$highway|$tiff;;$qfapply Invert $picture $work/out.png --device cpu"
  "cpu bench;$gl|$canvas|$highway|$tiff;;$qfbench --device cpu --runs 1 --size 8x8 Swirl"
  "tiff run;$gl|$canvas|$highway;libtiff;$qfapply Invert $picture $work/out.tif --device cpu"
  "scene with text;$gl|$highway|$tiff;libcairo;$kxrender $scene $work/scene.png"
)
# Without a render node no hardware GPU can win, so the default device never loads the driver.
if ! compgen -G '/dev/dri/renderD*' >/dev/null; then
  cases+=("default run;$gl;;$qfapply Swirl $picture $work/swirl.png")
fi
# Where the GL device works, asking for it loads libEGL: the check sees dlopen.
if "$qfbench" --device gl --runs 1 --size 1x1 Invert >/dev/null 2>&1; then
  cases+=("gl run;$canvas|$highway;libEGL;$qfapply Invert $picture $work/gl.png --device gl")
fi

for row in "${cases[@]}"; do
  IFS=';' read -r name forbidden must command <<<"$row"
  # shellcheck disable=SC2086  # the command is words
  libraries=$(loaded $command) || {
    echo "FAIL: $name: the command failed: $command"
    failures=$((failures + 1))
    continue
  }
  unwanted=$(grep -E "$forbidden" <<<"$libraries" | tr '\n' ' ')
  if [[ -n $unwanted ]]; then
    echo "FAIL: $name maps $unwanted"
    failures=$((failures + 1))
  fi
  if [[ -n $must ]] && ! grep -qE "$must" <<<"$libraries"; then
    echo "FAIL: $name does not map $must: the check would not see it either"
    failures=$((failures + 1))
  fi
done
((failures == 0)) && echo "start-up libraries: every command maps only what it uses"
exit $((failures > 0))
