#!/usr/bin/env bash
# Runs the project's benchmarks from a build folder: qfbench over every filter on every device
# (arguments go to qfbench), then the device drivers' micro-benchmarks, the loading of
# component streams of many named objects, the demonstration window's start, effect choice
# and transition frames, the Python module, and the CPU device against OpenCV.
set -euo pipefail
build=${1:-build/release}
shift || true
"$build/tools/qfbench" --device all "$@"
for driver in bench_cpu_device bench_gl_device bench_component_load bench_qfshow; do
  [[ -x "$build/bench/$driver" ]] && "$build/bench/$driver"
done
# The Python module's cost per call, when it was built.
if compgen -G "$build/python/lumora*.so" >/dev/null; then
  PYTHONPATH="$build/python" /usr/bin/python3 "$(dirname "$0")/../bench/bench_python.py"
fi
"$(dirname "$0")/install-deps.sh" --bench
"$(dirname "$0")/../bench/compare_opencv.py" --build "$build"
exit 0
