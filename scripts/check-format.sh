#!/usr/bin/env bash
# Fails when a C++ source of the project differs from what clang-format makes of it.
set -euo pipefail
cd "$(dirname "$0")/.."
bad=()
while IFS= read -r file; do
  clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || bad+=("$file")
done < <(git ls-files --cached --others --exclude-standard '*.h' '*.cpp')
if [[ ${#bad[@]} -gt 0 ]]; then
  echo "clang-format would change: ${bad[*]}" >&2
  echo "run 'make format'" >&2
  exit 1
fi
echo "format: clean"
