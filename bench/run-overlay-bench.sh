#!/usr/bin/env bash
# Overlays and the realtime preview against the ffmpeg command, side by side. A 1080p H.264/AAC
# source of a minute becomes a 640x480 MP4 (libx264 1000k, AAC 128k) with a picture overlay (a
# 200x100 logo, white as its transparent colour, opacity 200, the whole minute) and a text
# overlay (the first ten seconds), converted by the program's batch (hooks drawing into each
# decoded picture) with the realtime preview off and on, and by ffmpeg with its overlay and
# drawtext filters. Runs alternate. Prints mean wall times and the ratios (of the means, and the median of
# the ratios within each run), also into
# bench/results/overlay-bench.txt.
# usage: bench/run-overlay-bench.sh [runs]   (from the repository, after make)
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-3}
BUILD=${BUILD:-build}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cmake --build "$BUILD" --target clivora-overlay-batch >/dev/null
command -v /usr/bin/time >/dev/null || { apt-get update -qq && apt-get install -y -qq time >/dev/null; }
export QT_QPA_PLATFORM=offscreen HOME="$WORK/home"
mkdir -p "$HOME" "$WORK/out"

SRC="$WORK/src1080.mp4"
echo "making the 1080p source (60 s) and the logo..."
ffmpeg -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=60" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=60" -ac 2 \
  -c:v libx264 -preset veryfast -b:v 8M -pix_fmt yuv420p -c:a aac -b:a 192k -shortest "$SRC"
LOGO="$WORK/logo.png"
ffmpeg -v error -y -f lavfi -i "color=c=white:size=200x100,drawbox=x=20:y=20:w=160:h=60:color=0x2060C0:t=fill" \
  -frames:v 1 "$LOGO"
FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
EDITS="$WORK/edits.ini"
printf '[EditDefaultValue]\r\n401=1\r\n402=%s\r\n403=1680\r\n404=40\r\n405=16777215\r\n406=200\r\n407=0\r\n408=60000000\r\n501=1\r\n502=Clivora demo\r\n503=80\r\n504=960\r\n505=0\r\n506=10000000\r\n507=16777215\r\n508=DejaVu Sans\r\n509=36\r\n510=[]\r\n' "$LOGO" > "$EDITS"
PROFILE='General Video||MP4 640||MP4 640||mp4||1&MP4@640*480&x264&Original&1000&44100&aac&2&128+'
OPTS=$("$BUILD/bench/clivora-overlay-batch" "$SRC" "$WORK/out" "$EDITS" "$PROFILE" plan)
echo "output options:$OPTS"
PLAN_OPTS=$OPTS
# The video filter of the options (the last -vf or -filter:v wins, as in ffmpeg) joins the graph.
VF=$(python3 -c 'import shlex,sys
a=shlex.split(sys.argv[1]); f=""
for i,x in enumerate(a):
    if x in ("-vf","-filter:v") and i+1<len(a): f=a[i+1]
print(f)' "$OPTS")
OPTS=$(python3 -c 'import shlex,sys
a=shlex.split(sys.argv[1]); out=[]; skip=False
for x in a:
    if skip: skip=False; continue
    if x in ("-vf","-filter:v"): skip=True; continue
    out.append(x)
print(" ".join(out))' "$OPTS")
# The same drawing with ffmpeg's filters: white keyed out, opacity 200/255, 36 pt at 96 dpi is 48 px.
GRAPH="[1:v]format=rgba,colorkey=0xFFFFFF:0.01:0,colorchannelmixer=aa=0.784[lg];[0:v][lg]overlay=1680:40:enable='lt(t,60)',drawtext=fontfile=$FONT:text='Clivora demo':x=80:y=960:fontsize=48:fontcolor=white:enable='lt(t,10)'${VF:+,$VF}[v]"

measure() { # label, command...
  local label=$1; shift
  rm -f "$WORK"/out/*
  /usr/bin/time -f "%e %M %U %S" -o "$WORK/t" "$@" >"$WORK/log" 2>"$WORK/err" || { echo "$label failed:"; cat "$WORK/err"; exit 1; }
  read -r secs kb user sys < "$WORK/t"
  # Ours: the conversion's own time (the program's start, adding the file and the batch's fixed
  # pacing left out), printed by the driver; ffmpeg: its whole run.
  conv=$(sed -n 's/^conversion seconds: //p' "$WORK/log")
  echo "$label $secs $kb $user $sys $run ${conv:-$secs}" >> "$WORK/results"
  grep -h "preview pictures" "$WORK/log" | sed "s/^/$label /" >> "$WORK/pictures" || true
}
ours_off() { measure ours-off "$BUILD/bench/clivora-overlay-batch" "$SRC" "$WORK/out" "$EDITS" "$PROFILE" 0; }
ours_on() { measure ours-on "$BUILD/bench/clivora-overlay-batch" "$SRC" "$WORK/out" "$EDITS" "$PROFILE" 1; }
# shellcheck disable=SC2086
reference() { measure ffmpeg ffmpeg -v error -y -i "$SRC" -loop 1 -i "$LOGO" -filter_complex "$GRAPH" -map '[v]' -map 0:a -t 60 $OPTS "$WORK/out/ref.mp4"; }

# Each run converts three times, the order turned round every other run so that neither side
# always follows the other; the ratios are taken within a run as well as over the means, as
# this machine's speed drifts by several per cent from one minute to the next.
for run in $(seq "$RUNS"); do
  if [ $((run % 2)) = 1 ]; then ours_off; reference; ours_on; else ours_on; reference; ours_off; fi
done

{
echo "Overlay bench $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg) at the end: bench/run-overlay-bench.sh $RUNS"
echo "output options:$PLAN_OPTS"
sort "$WORK/pictures" | uniq -c | head -5
awk '
  { p[$1] += $2; t[$1] += $7; u[$1] += $4 + $5; if ($3 > m[$1]) m[$1] = $3; n[$1]++; w[$6, $1] = $7; runs = $6 }
  function median(a, k,   i, j, x) { # sorts a[1..k]
    for (i = 2; i <= k; i++) { x = a[i]; for (j = i - 1; j >= 1 && a[j] > x; j--) a[j + 1] = a[j]; a[j + 1] = x }
    return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2
  }
  END {
    printf "%-10s %10s %10s %10s %12s\n", "tool", "convert s", "process s", "cpu s", "peak MiB"
    for (k in t) printf "%-10s %10.2f %10.2f %10.2f %12.1f\n", k, t[k]/n[k], p[k]/n[k], u[k]/n[k], m[k]/1024
    printf "per run, conversion s (ours-off ffmpeg ours-on):"
    for (r = 1; r <= runs; r++) {
      printf " %.2f/%.2f/%.2f", w[r, "ours-off"], w[r, "ffmpeg"], w[r, "ours-on"]
      off[r] = w[r, "ours-off"] / w[r, "ffmpeg"]; on[r] = w[r, "ours-on"] / w[r, "ffmpeg"]
      onoff[r] = w[r, "ours-on"] / w[r, "ours-off"]
    }
    printf "\n%-38s %8s %15s\n", "conversion time", "of means", "median of runs"
    printf "%-38s %8.3f %15.3f\n", "ours (preview off)/ffmpeg:", (t["ours-off"]/n["ours-off"])/(t["ffmpeg"]/n["ffmpeg"]), median(off, runs)
    printf "%-38s %8.3f %15.3f\n", "ours (preview on)/ffmpeg:", (t["ours-on"]/n["ours-on"])/(t["ffmpeg"]/n["ffmpeg"]), median(on, runs)
    printf "%-38s %8.3f %15.3f\n", "preview on/off:", (t["ours-on"]/n["ours-on"])/(t["ours-off"]/n["ours-off"]), median(onoff, runs)
    printf "whole process, ours (preview off)/ffmpeg: %.3f (with the start, adding the file and the batch pacing)\n", (p["ours-off"]/n["ours-off"])/(p["ffmpeg"]/n["ffmpeg"])
  }' "$WORK/results"
} | tee bench/results/overlay-bench.txt
