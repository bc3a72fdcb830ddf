#!/usr/bin/env bash
# Runs the project's benchmarks from a build folder.
set -euo pipefail
build=${1:-build/release}
if [[ -x "$build/tools/qfbench/qfbench" ]]; then
  "$build/tools/qfbench/qfbench" "${@:2}"
else
  echo "bench: no benchmark built yet" >&2
fi
