#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need; with --bench also
# those of the benchmarks' reference peers (OpenCV for bench/compare_opencv.py), which the build
# and the tests never pull in.
# Does nothing at all (not even a package-list refresh) when every package is present.
set -euo pipefail

packages=(
  # toolchain and test frameworks
  g++ cmake ninja-build pkg-config make ccache clang clang-format libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # canvas, fonts, window
  libcairo2-dev libpango1.0-dev libfontconfig-dev libsdl2-dev
  fonts-dejavu-core fonts-liberation2 fonts-wine
  # picture codecs
  libpng-dev libjpeg-dev libturbojpeg0-dev libtiff-dev libgif-dev
  # OpenGL through EGL (Mesa), SIMD
  libegl-dev libopengl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri libhwy-dev
  # recipes' JSON files
  nlohmann-json3-dev
  # the Python module (pybind11 over the system's interpreter) and its tests
  pybind11-dev python3-dev python3-numpy
  # the Dask example and its test: worker processes of a local cluster, picture files
  python3-dask python3-distributed python3-pil
  # end-to-end tests
  xvfb xauth xdotool imagemagick
  # peak memory of the picture benchmarks (scripts/bench-memory.sh)
  time
)
if [[ "${1:-}" == "--bench" ]]; then
  packages+=(python3-opencv python3-numpy)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
export DEBIAN_FRONTEND=noninteractive
if ! { "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq &&
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "install-deps: could not install: ${missing[*]}" >&2
  exit 1
fi
