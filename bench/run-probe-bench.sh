#!/usr/bin/env bash
# Probing speed: clivora-cli --probe over 200 small files of mixed containers, against running
# the mediainfo and ffprobe commands once per file in a loop. Prints both times and the ratio.
# usage: bench/run-probe-bench.sh   (from the repository, after make)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cmake --build "$BUILD" --target clivora-cli >/dev/null
command -v mediainfo >/dev/null || { apt-get update -qq && apt-get install -y -qq mediainfo >/dev/null; }

echo "making 200 small files..."
V="-f lavfi -i testsrc2=size=320x240:rate=25:duration=2"
A="-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2"
i=0
make() { # extension, encoder options
  local ext=$1; shift
  # shellcheck disable=SC2086
  ffmpeg -v error -y $V $A "$@" -shortest "$WORK/base.$ext"
  for n in $(seq 25); do cp "$WORK/base.$ext" "$WORK/f$i-$n.$ext"; done
  rm "$WORK/base.$ext"
  i=$((i + 1))
}
make mp4 -c:v libx264 -c:a aac
make mkv -c:v libx264 -c:a aac
make avi -c:v mpeg4 -c:a libmp3lame
make ts -c:v libx264 -c:a aac
make webm -c:v libvpx -c:a libvorbis
make flv -c:v flv -c:a libmp3lame -ar 44100
make mpg -c:v mpeg2video -c:a mp2
ffmpeg -v error -y $A -c:a libmp3lame "$WORK/base.mp3"
for n in $(seq 25); do cp "$WORK/base.mp3" "$WORK/f$i-$n.mp3"; done
rm "$WORK/base.mp3"

FILES=("$WORK"/f*)
echo "${#FILES[@]} files"
now() { date +%s.%N; }
# Warm the file cache for both sides alike.
cat "${FILES[@]}" >/dev/null

t0=$(now)
"$BUILD/bin/clivora-cli" --probe "${FILES[@]}" >/dev/null
t1=$(now)
for f in "${FILES[@]}"; do
  mediainfo "$f" >/dev/null
  ffprobe -v error -show_format -show_streams "$f" >/dev/null
done
t2=$(now)
awk -v a="$t0" -v b="$t1" -v c="$t2" 'BEGIN {
  ours = b - a; cmds = c - b
  printf "clivora-cli --probe: %.2f s   mediainfo+ffprobe loop: %.2f s   ratio: %.3f\n", ours, cmds, ours / cmds }'
