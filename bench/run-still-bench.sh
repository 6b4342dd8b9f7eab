#!/usr/bin/env bash
# The edit preview's still: milliseconds per re-render for each kind of picture setting, and the
# crop frame's drag arithmetic per mouse move.
# usage: bench/run-still-bench.sh   (from the repository, after make)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
cmake --build "$BUILD" --target clivora-still-bench >/dev/null
"$BUILD/bench/clivora-still-bench"
