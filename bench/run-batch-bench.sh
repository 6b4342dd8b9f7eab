#!/usr/bin/env bash
# A whole batch against the ffmpeg command: four one-minute 720p sources through clivora-cli with
# two tasks at once, then the same four conversions as ffmpeg commands, two at a time, with the
# option strings clivora-cli would hand its engine (taken from --dry-run). Prints wall times, the
# peak memory of the converting process and the ratios.
# Runs alternate (ours first, then ffmpeg first) so neither side always meets a cold machine.
# usage: bench/run-batch-bench.sh [runs] [profile]   (from the repository, after make)
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-2}
PROFILE=${2:-"General Video/MP4 - H.264/AAC 854x480"}
BUILD=${BUILD:-build}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cmake --build "$BUILD" --target clivora-cli >/dev/null
command -v /usr/bin/time >/dev/null || { apt-get update -qq && apt-get install -y -qq time >/dev/null; }
export HOME="$WORK/home" XDG_DATA_HOME="$WORK/home/.local/share"
mkdir -p "$HOME" "$WORK/src" "$WORK/ours" "$WORK/ref"

echo "making four 720p sources (60 s each)..."
for i in 1 2 3 4; do
  ffmpeg -v error -y -f lavfi -i "testsrc2=size=1280x720:rate=30:duration=60" \
    -f lavfi -i "sine=frequency=$((300 + i * 100)):sample_rate=48000:duration=60" -ac 2 \
    -c:v libx264 -preset veryfast -b:v 4M -pix_fmt yuv420p -c:a aac -b:a 160k -shortest "$WORK/src/s$i.mp4"
done

"$BUILD/bin/clivora-cli" --dry-run --profile "$PROFILE" --output "$WORK/ref" "$WORK"/src/s*.mp4 > "$WORK/plan"
grep -q '^output options:' "$WORK/plan" || { echo "no plan for profile $PROFILE"; cat "$WORK/plan"; exit 1; }

# One ffmpeg command per planned task, two at a time. Built in the shell: mawk's printf cannot
# write the NUL separators, and without them xargs ran all four jobs as one ffmpeg command.
: > "$WORK/cmds"
while IFS= read -r line; do
  case $line in
    "input options: "*) io=${line#input options: } ;;
    "input: "*) in=${line#input: } ;;
    "output options: "*) printf 'ffmpeg -v error -y %s -i "%s" %s "%s"\0' "$io" "$in" "${line#output options: }" "$out" >> "$WORK/cmds" ;;
    "output: "*) out=${line#output: } ;;
  esac
done < "$WORK/plan"
[ "$(tr -cd '\0' < "$WORK/cmds" | wc -c)" -eq 4 ] || { echo "expected four ffmpeg commands"; exit 1; }

ours() {
  rm -f "$WORK"/ours/*
  /usr/bin/time -f "%e %M" -a -o "$WORK/t.ours" \
    "$BUILD/bin/clivora-cli" --threads 2 --profile "$PROFILE" --output "$WORK/ours" "$WORK"/src/s*.mp4 >/dev/null
}
ref() {
  rm -f "$WORK"/ref/*
  /usr/bin/time -f "%e %M" -a -o "$WORK/t.ref" xargs -0 -P 2 -I{} sh -c '{}' < "$WORK/cmds"
}
for i in $(seq "$RUNS"); do
  if [ $((i % 2)) -eq 1 ]; then ours; ref; else ref; ours; fi
done
# Both sides must have written all four outputs.
[ "$(ls "$WORK"/ours/*.mp4 | wc -l)" -eq 4 ] && [ "$(ls "$WORK"/ref/*.mp4 | wc -l)" -eq 4 ]
mean() { awk '{ s += $1; if ($2 > m) m = $2; n++ } END { printf "%.3f %d", s / n, m }' "$1"; }
read -r os om <<< "$(mean "$WORK/t.ours")"
read -r rs rm_ <<< "$(mean "$WORK/t.ref")"
awk -v os="$os" -v om="$om" -v rs="$rs" -v rm="$rm_" 'BEGIN {
  printf "%-12s %8s %14s\n", "tool", "mean s", "peak MiB"
  printf "%-12s %8.2f %14.1f  (one process, two tasks)\n", "clivora-cli", os, om / 1024
  printf "%-12s %8.2f %14.1f  (largest of the ffmpeg processes, two ran at once)\n", "ffmpeg x2", rs, rm / 1024
  printf "clivora-cli/ffmpeg wall time: %.3f   memory against two ffmpeg processes: %.3f\n", os / rs, om / (2 * rm)
}'
