#!/usr/bin/env bash
# Fails when a tracked C++ source differs from what clang-format makes of it.
set -euo pipefail
cd "$(dirname "$0")/.."
bad=$(git ls-files '*.h' '*.cpp' | xargs -r clang-format --dry-run 2>&1 | grep -o '^[^:]*:' | sort -u || true)
if [[ -n "$bad" ]]; then
  echo "clang-format would change: ${bad//:/}" >&2
  echo "run 'make format'" >&2
  exit 1
fi
echo "format: clean"
