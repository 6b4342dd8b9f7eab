#!/usr/bin/env bash
# Adding 500 small files through the adding path without a window, against probing them alone.
# usage: bench/run-add-bench.sh   (from the repository, after make)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cmake --build "$BUILD" --target clivora-add-bench >/dev/null
V="-f lavfi -i testsrc2=size=320x240:rate=25:duration=2"
A="-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2"
i=0
for fmt in "mp4:-c:v libx264 -c:a aac" "mkv:-c:v libx264 -c:a aac" "avi:-c:v mpeg4 -c:a libmp3lame" \
            "ts:-c:v libx264 -c:a aac" "webm:-c:v libvpx -c:a libvorbis"; do
  ext=${fmt%%:*}; opts=${fmt#*:}
  # shellcheck disable=SC2086
  ffmpeg -v error -y $V $A $opts -shortest "$WORK/base.$ext"
  for n in $(seq 100); do cp "$WORK/base.$ext" "$WORK/f$i-$n.$ext"; done
  rm "$WORK/base.$ext"; i=$((i + 1))
done
cat "$WORK"/f* >/dev/null
"$BUILD/bench/clivora-add-bench" "$WORK"/f*
