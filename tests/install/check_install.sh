#!/usr/bin/env bash
# Installs the built tree into a temporary prefix and uses it as a user would: the example
# programs built with find_package and with pkg-config, run on a picture and in a window, and
# the effects library's exported symbols held against its public headers.
#   check_install.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
picture=$source/pictures/source.png
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log"
lib=$prefix/lib
include=$prefix/include/lumora

# ---- layout: libraries with their SONAME, public headers only, the tools ----
for name in tk_core tk_forms lumora talvoro; do
  [[ -L $lib/lib$name.so ]] || fail "lib$name.so (the link for linkers) is missing"
  soname=$(readelf -d "$lib/lib$name.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [[ $soname == lib$name.so.* && -f $lib/$soname ]] || fail "lib$name.so has SONAME '$soname'"
  [[ -f $lib/pkgconfig/$name.pc ]] || fail "$name.pc is missing"
done
for header in qf/qf_core.h qf/qf_shader.h qf/arb/qf_arb.h kx/picture/kx_scene_bitmap.h \
  kx/scene/kx_scene_align.def tk/tk_variant.h tk/tk_forms.h; do
  [[ -f $include/$header ]] || fail "public header $header is not installed"
done
private=$(cd "$include" && find . -name '*_p.h' -o -path './pictures*' -o -path './tools*')
[[ -z $private ]] || fail "private headers installed: $private"
for tool in qfapply qfbench kxc kxrender qfshow; do
  [[ -x $prefix/bin/$tool ]] || fail "tool $tool is not installed"
done
"$prefix/bin/qfapply" --list | grep -qw Swirl || fail "the installed qfapply lists no Swirl"

# Every public header compiles on its own terms, with nothing but the installed tree.
(cd "$include" && find . -name '*.h' | sort | sed 's|^\./\(.*\)|#include <\1>|') >"$work/all.cpp"
c++ -std=c++20 -fsyntax-only -I"$include" "$work/all.cpp" || fail "the public headers do not compile"

# ---- CMake: find_package(Lumora CONFIG) ----
targets=$lib/cmake/Lumora/LumoraTargets.cmake
if grep -qiE 'sdl|cairo|pango|hwy' "$targets"; then
  fail "the exported targets name a private dependency: $(grep -iE 'sdl|cairo|pango|hwy' "$targets")"
fi
cmake -S "$source/examples" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; fail "the examples do not configure"; }
cmake --build "$work/cmake" >>"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; fail "the examples do not build with CMake"; }

# ---- pkg-config ----
export PKG_CONFIG_PATH=$lib/pkgconfig
pkg-config --libs lumora | grep -qiE 'sdl|cairo|pango' && fail "lumora.pc links a window or canvas library"
pkg-config --static --libs talvoro | grep -q -- '-lgif' || fail "talvoro.pc lacks giflib for static links"
pkg-config --static --libs lumora | grep -q -- '-lhwy' || fail "lumora.pc lacks Highway for static links"
mkdir "$work/pc"
cp "$source"/examples/{Makefile,apply_filter.cpp,show_effect.cpp} "$work/pc"
make -s -C "$work/pc" >"$work/pc.log" 2>&1 || { cat "$work/pc.log"; fail "the examples do not build with pkg-config"; }

# ---- the programs, as a user runs them ----
reference=$work/reference.png
"$prefix/bin/qfapply" Swirl "$picture" "$reference" --set Strength=30
for variant in cmake pc; do
  dir=$work/$variant
  [[ -x $dir/apply_filter ]] || continue
  if readelf -d "$dir/apply_filter" | grep -qiE 'NEEDED.*(SDL|cairo|pango)'; then
    fail "$variant: apply_filter needs a window or canvas library of its own"
  fi
  # No LD_LIBRARY_PATH: each build finds the installed libraries by itself.
  env -u LD_LIBRARY_PATH "$dir/apply_filter" "$picture" "$dir/swirl.png" Swirl Strength 30 ||
    fail "$variant: apply_filter failed"
  cmp -s "$dir/swirl.png" "$reference" || fail "$variant: apply_filter's picture is not qfapply's"
  if "$dir/apply_filter" "$work/missing.png" "$dir/none.png" 2>"$dir/err.txt"; then
    fail "$variant: apply_filter succeeded on a missing picture"
  fi
  grep -q 'missing.png: no picture' "$dir/err.txt" || fail "$variant: unclear error: $(cat "$dir/err.txt")"
  [[ ! -e $dir/none.png ]] || fail "$variant: apply_filter wrote a picture for a missing input"
  SDL_VIDEODRIVER=dummy env -u LD_LIBRARY_PATH "$dir/show_effect" "$picture" Ripple \
    --first-frame "$dir/frame.png" || fail "$variant: show_effect failed"
  # The frame is the window's size, the picture's: 600 x 447 (PNG header, big-endian).
  size=$(od -An -tx1 -j16 -N8 "$dir/frame.png" 2>/dev/null | tr -d ' \n')
  [[ $size == 00000258000001bf ]] || fail "$variant: show_effect's first frame has size bytes '$size'"
done

# ---- exported symbols of the effects library: its public API and nothing else ----
exports=$work/lumora.exports
nm -D --defined-only "$lib/liblumora.so" | awk '{print $3}' | c++filt >"$exports"
# Names the installed effects headers declare or mention.
find "$include/qf" -name '*.h' -exec grep -ohE '\b[A-Za-z_][A-Za-z0-9_]*\b' {} + | sort -u >"$work/qf.words"
while IFS= read -r symbol; do
  name=${symbol#non-virtual thunk to }
  name=${name#virtual thunk to }
  name=${name#guard variable for }
  # Instances of function templates read "RESULT NAME<...>(...)": the name follows the result.
  name=$(sed -E 's/^(typeinfo name|typeinfo|vtable|VTT) for //
    s/^[^(<]* [*&]*([A-Za-z_][A-Za-z0-9_]*<)/\1/; s/[:(<[].*//' <<<"$name")
  grep -qxF "$name" "$work/qf.words" || echo "$symbol"
done <"$exports" >"$work/foreign.txt"
[[ ! -s $work/foreign.txt ]] || fail "liblumora exports names its headers do not declare: $(head -5 "$work/foreign.txt")"
grep -E '(^|[^A-Za-z])(hwy|N_[A-Z0-9_]+)::|^std::|__gnu_cxx' "$exports" >"$work/internal.txt" || true
[[ ! -s $work/internal.txt ]] || fail "liblumora exports library internals: $(head -5 "$work/internal.txt")"
# Pieces of the engine and of the GL device that only their own sources see.
for internal in ArbParse ArbTokenize ArbBuildPlan TqfGLCurrent qfGLLoad qfTargetParam; do
  grep -qE "^(.* )?$internal[(:]" "$exports" && fail "liblumora exports the internal $internal"
done
for api in 'CreateFilterByName(' 'qfStartup()' 'TqfFilter::SetValue(' 'ArbCompile(' \
  'typeinfo for TqfFilter' 'qfSwirlFilter'; do
  grep -qF "$api" "$exports" || fail "liblumora does not export $api"
done
# A name exported by two libraries would have two copies in one program.
for name in tk_core tk_forms lumora talvoro; do
  nm -D --defined-only "$lib/lib$name.so" | awk '{print $3}'
done | sort | uniq -d >"$work/twice.txt"
[[ ! -s $work/twice.txt ]] || fail "exported by two libraries: $(head -5 "$work/twice.txt" | c++filt)"

if ((failures > 0)); then
  echo "check_install: $failures failure(s)" >&2
  exit 1
fi
echo "check_install: installed tree, examples (CMake and pkg-config) and exports are right"
