#!/usr/bin/env bash
# Engine speed and memory against the ffmpeg command (and HandBrakeCLI), side by side.
# A 1080p H.264/AAC source of about a minute becomes a 640x480 MP4 (libx264 1000k, AAC 128k) with
# the same option string; runs alternate. Prints wall times, peak memory and the ratios.
# usage: bench/run-engine-bench.sh [runs]   (from the repository, after make)
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-3}
BUILD=${BUILD:-build}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cmake --build "$BUILD" --target clivora-engine-convert >/dev/null
command -v /usr/bin/time >/dev/null || { apt-get update -qq && apt-get install -y -qq time >/dev/null; }
command -v HandBrakeCLI >/dev/null || { { apt-get update -qq && apt-get install -y -qq handbrake-cli; } >/dev/null 2>&1 || true; }

SRC="$WORK/src1080.mp4"
echo "making the 1080p source (60 s)..."
ffmpeg -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=60" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=60" -ac 2 \
  -c:v libx264 -preset veryfast -b:v 8M -pix_fmt yuv420p -c:a aac -b:a 192k -shortest "$SRC"

OPTS=' -b:v 1000k -b:a 128k -s 640x480 -f mp4 -ac 2 -ar 44100 -c:a aac -c:v libx264 -sn'

measure() { # label, command...
  local label=$1; shift
  /usr/bin/time -f "%e %M" -o "$WORK/t" "$@" >/dev/null 2>"$WORK/err" || { echo "$label failed:"; cat "$WORK/err"; exit 1; }
  read -r secs kb < "$WORK/t"
  echo "$label $secs $kb" >> "$WORK/results"
}

for i in $(seq "$RUNS"); do
  measure engine "$BUILD/bench/clivora-engine-convert" "$SRC" "$WORK/ours.mp4" "$OPTS"
  # shellcheck disable=SC2086
  measure ffmpeg ffmpeg -v error -y -i "$SRC" $OPTS "$WORK/ref.mp4"
  if command -v HandBrakeCLI >/dev/null; then
    measure handbrake HandBrakeCLI -i "$SRC" -o "$WORK/hb.mp4" -f av_mp4 -e x264 -b 1000 --width 640 --height 480 \
      --crop 0:0:0:0 --non-anamorphic -E av_aac -B 128 -R 44.1 -6 stereo --cfr
  fi
done

awk -v runs="$RUNS" '
  { t[$1] += $2; if ($3 > m[$1]) m[$1] = $3; n[$1]++ }
  END {
    printf "%-10s %10s %14s\n", "tool", "mean s", "peak MiB"
    for (k in t) printf "%-10s %10.2f %14.1f\n", k, t[k]/n[k], m[k]/1024
    printf "engine/ffmpeg wall time: %.3f   peak memory: %.3f\n", (t["engine"]/n["engine"])/(t["ffmpeg"]/n["ffmpeg"]), m["engine"]/m["ffmpeg"]
    if (n["handbrake"]) printf "engine/HandBrakeCLI wall time: %.3f   peak memory: %.3f\n", (t["engine"]/n["engine"])/(t["handbrake"]/n["handbrake"]), m["engine"]/m["handbrake"]
  }' "$WORK/results"
