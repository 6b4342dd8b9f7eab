#!/usr/bin/env bash
# A real task through the frame server against the ffmpeg command, side by side: clivora-cli
# converts a one-minute 1080p source with 5.1 sound and a SubRip subtitle beside it, so the
# program writes the script (down-mix, burnt-in subtitle with its style file) and the batch
# converts through it; the ffmpeg command runs the equivalent filters with the same output
# options, taken from the task's own dry run. Runs alternate. Prints wall times, peak memory,
# processor time and the ratios.
# usage: bench/run-script-task-bench.sh [runs]   (from the repository)
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-2}
BUILD=${BUILD:-build}
PROFILE=${PROFILE:-"HD Video/HD MP4 - H.264 720p"}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cmake --build "$BUILD" --target clivora-cli >/dev/null
command -v /usr/bin/time >/dev/null || { apt-get update -qq && apt-get install -y -qq time >/dev/null; }
export HOME="$WORK/home" XDG_DATA_HOME="$WORK/home/.local/share"
mkdir -p "$HOME"

SRC="$WORK/film.mkv"
echo "making the 1080p 5.1 source (60 s)..."
ffmpeg -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=60" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=60" \
  -filter_complex "[1:a]asplit=6[a][b][c][d][e][f];[a][b][c][d][e][f]join=inputs=6:channel_layout=5.1[s]" \
  -map 0:v -map "[s]" -c:v libx264 -preset veryfast -b:v 8M -pix_fmt yuv420p -c:a aac -b:a 384k "$SRC"
for i in $(seq 0 29); do
  printf '%d\r\n00:00:%02d,000 --> 00:00:%02d,500\r\nSubtitle line number %d of the benchmark\r\n\r\n' \
    $((i + 1)) $((i * 2)) $((i * 2 + 1)) $((i + 1))
done > "$WORK/film.srt"

CLI="$BUILD/bin/clivora-cli"
DRY=$("$CLI" --dry-run --profile "$PROFILE" --output "$WORK/out" "$SRC")
echo "$DRY" | grep -q '^script:' || { echo "the task does not go through a script:"; echo "$DRY"; exit 1; }
# The task's output options for the command: its own filters are replaced by the equivalent
# graph below (the engine lets the later -vf win, as the command does).
OPTS=$(echo "$DRY" | sed -n 's/^output options: //p' | sed -e 's/-filter:v yadif//' -e 's/-vf "[^"]*"//' -e 's/-astrict experimental/-strict experimental/')
W=$(echo "$OPTS" | sed -n 's/.*-s \([0-9]*\)x\([0-9]*\).*/\1/p')
H=$(echo "$OPTS" | sed -n 's/.*-s \([0-9]*\)x\([0-9]*\).*/\2/p')
STYLE="PlayResX=$W,PlayResY=$H,Fontname=Tahoma,Fontsize=26,PrimaryColour=&H00FFFFFF,OutlineColour=&H00000000,BackColour=&H00000000,Bold=1,Outline=2,Shadow=0,Alignment=2,MarginL=20,MarginR=20,MarginV=20"
# The engine draws the subtitle last, on the output's picture: the command does the same.
GRAPH="[0:v]hue=s=1,scale=$W:$H,subtitles=filename='$WORK/film.srt':force_style='$STYLE'[v];[0:a]pan=stereo|c0=0.5858*c0+0.4142*c2+0.4142*c3+0.5858*c4|c1=0.5858*c1+0.4142*c2+0.4142*c3+0.5858*c5[a]"
echo "output options: $OPTS"

measure() { # label, command...
  local label=$1; shift
  rm -rf "$WORK/out"; mkdir -p "$WORK/out"
  /usr/bin/time -f "%e %M %U %S" -o "$WORK/t" "$@" >/dev/null 2>"$WORK/err" || { echo "$label failed:"; cat "$WORK/err"; exit 1; }
  read -r secs kb user sys < "$WORK/t"
  echo "$label $secs $kb $(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')" | tee -a "$WORK/results"
}

for i in $(seq "$RUNS"); do
  measure task "$CLI" --profile "$PROFILE" --output "$WORK/out" "$SRC"
  cp "$WORK/out/"*.mp4 "$WORK/ours.mp4"
  # shellcheck disable=SC2086
  measure ffmpeg ffmpeg -v error -y -i "$SRC" -filter_complex "$GRAPH" -map '[v]' -map '[a]' $OPTS "$WORK/out/ref.mp4"
  cp "$WORK/out/ref.mp4" "$WORK/ref.mp4"
done
ffprobe -v error -show_entries stream=width,height,channels,nb_frames -of compact "$WORK/ours.mp4"
ffprobe -v error -show_entries stream=width,height,channels,nb_frames -of compact "$WORK/ref.mp4"
awk '
  { t[$1] += $2; if ($3 > m[$1]) m[$1] = $3; c[$1] += $4; n[$1]++ }
  END {
    printf "%-10s %10s %14s %12s\n", "tool", "mean s", "peak MiB", "mean cpu s"
    for (k in t) printf "%-10s %10.2f %14.1f %12.2f\n", k, t[k]/n[k], m[k]/1024, c[k]/n[k]
    printf "task/ffmpeg wall time: %.3f   peak memory: %.3f   processor time: %.3f\n", (t["task"]/n["task"])/(t["ffmpeg"]/n["ffmpeg"]), m["task"]/m["ffmpeg"], (c["task"]/n["task"])/(c["ffmpeg"]/n["ffmpeg"])
  }' "$WORK/results"
