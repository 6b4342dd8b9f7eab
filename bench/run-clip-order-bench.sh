#!/usr/bin/env bash
# Peak memory of joined clips in time order against the same clips out of time order, through
# clivora-cli --join-clips (the trim-merge script): each part of the join reads the source on
# its own, so the later part's frames do not wait in memory while the earlier one is read.
# A 40 s 1080p source; the clips 2-22 s and 30-35 s, then 30-35 s and 2-22 s. Prints wall time
# and peak memory of each and the ratios (out of order / in order).
# usage: bench/run-clip-order-bench.sh [runs]   (from the repository)
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-1}
BUILD=${BUILD:-build}
PROFILE=${PROFILE:-"General Video/MP4 - H.264/AAC 854x480"}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cmake --build "$BUILD" --target clivora-cli >/dev/null
command -v /usr/bin/time >/dev/null || { apt-get update -qq && apt-get install -y -qq time >/dev/null; }
export HOME="$WORK/home" XDG_DATA_HOME="$WORK/home/.local/share"
mkdir -p "$HOME"

SRC="$WORK/film.mp4"
echo "making the 1080p source (40 s)..."
ffmpeg -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=40" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=40" \
  -c:v libx264 -preset veryfast -b:v 8M -pix_fmt yuv420p -c:a aac "$SRC"

measure() { # label, clip, clip
  local label=$1
  rm -rf "$WORK/out"; mkdir -p "$WORK/out"
  /usr/bin/time -f "%e %M" -o "$WORK/t" "$BUILD/bin/clivora-cli" --profile "$PROFILE" --output "$WORK/out" \
    --join-clips --clip "$2" --clip "$3" "$SRC" >/dev/null 2>"$WORK/err" || { echo "$label failed:"; cat "$WORK/err"; exit 1; }
  read -r secs kb < "$WORK/t"
  echo "$label $secs $kb" | tee -a "$WORK/results"
}

for i in $(seq "$RUNS"); do
  measure in-order 00:00:02.000-00:00:22.000 00:00:30.000-00:00:35.000
  measure out-of-order 00:00:30.000-00:00:35.000 00:00:02.000-00:00:22.000
done
awk '
  { t[$1] += $2; if ($3 > m[$1]) m[$1] = $3; n[$1]++ }
  END {
    printf "%-14s %10s %12s\n", "clips", "mean s", "peak MiB"
    for (k in t) printf "%-14s %10.2f %12.1f\n", k, t[k]/n[k], m[k]/1024
    printf "out-of-order/in-order wall time: %.3f   peak memory: %.3f\n", (t["out-of-order"]/n["out-of-order"])/(t["in-order"]/n["in-order"]), m["out-of-order"]/m["in-order"]
  }' "$WORK/results"
