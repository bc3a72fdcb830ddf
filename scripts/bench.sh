#!/usr/bin/env bash
# Runs the project's benchmarks from a build folder: qfbench over every filter on every device
# (arguments go to qfbench), then the device drivers' micro-benchmarks, the loading of
# component streams of many named objects, and the CPU device against OpenCV.
set -euo pipefail
build=${1:-build/release}
shift || true
"$build/tools/qfbench" --device all "$@"
for driver in bench_cpu_device bench_gl_device bench_component_load; do
  [[ -x "$build/bench/$driver" ]] && "$build/bench/$driver"
done
"$(dirname "$0")/install-deps.sh" --bench
"$(dirname "$0")/../bench/compare_opencv.py" --build "$build"
exit 0
