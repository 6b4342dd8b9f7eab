#!/usr/bin/env bash
# The player's cost in real time against ffplay: both play the same one-minute 1080p H.264/AAC
# file to its end in a 640x360 window, headless (SDL's dummy sound driver; ffplay draws through
# SDL's offscreen video driver, the bench's player view on Qt's offscreen platform), one after the
# other. Prints CPU (user+sys) and wall time of each process, the CPU ratio, and what the player
# measured: pictures shown and dropped, and the largest lateness once playing against one frame
# interval. The table also goes to bench/results/player-bench.txt.
# Beside the player, a real-time thread per processor notes each moment it could not run (this
# virtual machine's processors are sometimes held by the host for tens of milliseconds); each late
# picture less the time its processor stood still meanwhile is lateness of the player's own.
# ffplay really decodes and draws there: its status line shows "A-V" (pictures and sound), and a
# perf profile shows its pictures uploaded and scaled by OpenGL on Mesa's software rasterizer
# (llvmpipe) behind SDL's offscreen driver; ffplay's "fd" counts the pictures it dropped.
# Before each pair a 20 s baseline measures how late a plain sleeping thread wakes up on the
# machine at that moment: no player can hand its pictures over more punctually than that.
# usage: bench/run-player-bench.sh [runs]   (from the repository, after make)
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-1}
BUILD=${BUILD:-build}
WIDTH=640
HEIGHT=360
WORK="$BUILD/bench/player-work" # the source is kept here between runs
RESULTS=bench/results/player-bench.txt
mkdir -p "$WORK" bench/results
cmake --build "$BUILD" --target clivora-player-bench >/dev/null
command -v /usr/bin/time >/dev/null || { apt-get update -qq && apt-get install -y -qq time >/dev/null; }
command -v ffplay >/dev/null || { echo "ffplay is missing (apt-get install ffmpeg)"; exit 1; }

SRC="$WORK/src1080.mp4"
if [ ! -s "$SRC" ]; then
  echo "making the 1080p source (60 s, kept in $WORK)..."
  ffmpeg -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=60" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=60" -ac 2 \
    -c:v libx264 -preset veryfast -b:v 8M -pix_fmt yuv420p -c:a aac -b:a 192k -shortest "$WORK/src.part.mp4"
  mv "$WORK/src.part.mp4" "$SRC"
fi

: > "$WORK/results"
for i in $(seq "$RUNS"); do
  # The floor: how late a plain thread wakes up on this machine right now, without any player.
  echo "run $i: scheduler baseline (20 s)..."
  "$BUILD/bench/clivora-player-bench" --jitter 20 > "$WORK/jitter.out"
  echo "jitter $(awk '$1 == "max_wake_late_ms" || $1 == "wakes_later_than_interval" { printf "%s ", $2 }' "$WORK/jitter.out")" >> "$WORK/results"
  echo "run $i: ffplay..."
  load=$(cut -d' ' -f1 /proc/loadavg)
  SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=offscreen /usr/bin/time -f "%e %U %S" -o "$WORK/t" \
    ffplay -autoexit -x "$WIDTH" -y "$HEIGHT" -stats "$SRC" </dev/null >/dev/null 2>"$WORK/ffplay.err" ||
    { echo "ffplay failed:"; tail -5 "$WORK/ffplay.err"; exit 1; }
  read -r wall user sys < "$WORK/t"
  # The last status line: "A-V" means it played pictures and sound, fd= the pictures it dropped.
  status=$(tr '\r' '\n' < "$WORK/ffplay.err" | grep 'fd=' | tail -1)
  case "$status" in *A-V:*) ;; *) echo "ffplay did not play pictures with sound: $status"; exit 1 ;; esac
  fd=$(sed -n 's/.*fd= *\([0-9]*\).*/\1/p' <<< "$status")
  echo "ffplay $wall $user $sys $fd $load" >> "$WORK/results"

  echo "run $i: clivora..."
  load=$(cut -d' ' -f1 /proc/loadavg)
  # Beside it, a real-time thread per processor notes when the machine itself stood still.
  "$BUILD/bench/clivora-player-bench" --watch-stalls "$WORK/stalls" 2>/dev/null &
  watcher=$!
  QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy /usr/bin/time -f "%e %U %S" -o "$WORK/t" \
    "$BUILD/bench/clivora-player-bench" "$SRC" "$WIDTH" "$HEIGHT" "$WORK/stalls" >"$WORK/ours.out" 2>"$WORK/ours.err" ||
    { kill "$watcher"; echo "the player bench failed:"; tail -5 "$WORK/ours.err"; cat "$WORK/ours.out"; exit 1; }
  kill "$watcher"; wait "$watcher" 2>/dev/null || true
  read -r wall user sys < "$WORK/t"
  get() { awk -v k="$1" '$1 == k { print $2 }' "$WORK/ours.out"; }
  [ "$(get sound)" = 1 ] || { echo "the player had no sound device"; exit 1; }
  echo "clivora $wall $user $sys $(get dropped) $load $(get shown) $(get superseded) $(get late) $(get max_late_ms) $(get interval_ms) $(get own_late) $(get max_own_late_ms) $(get max_stall_ms)" >> "$WORK/results"
done

{
  echo "Player bench $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores: a 60 s 1920x1080 30 fps H.264 8 Mbit/s + AAC file"
  echo "played to its end in a ${WIDTH}x${HEIGHT} window, SDL dummy sound; $RUNS run(s) of each, means below."
  awk '
    $1 == "jitter" { if ($2 > jmax) jmax = $2; jover += $3; jn++; next }
    { n[$1]++; wall[$1] += $2; cpu[$1] += $3 + $4; usr[$1] += $3; sys[$1] += $4; drop[$1] += $5; load[$1] += $6 }
    $1 == "clivora" { shown += $7; sup += $8; late += $9; if ($10 > maxl) maxl = $10; ival = $11
                      own += $12; if ($13 > maxown) maxown = $13; if ($14 > maxstall) maxstall = $14 }
    END {
      printf "%-8s %8s %8s %8s %8s %9s %9s\n", "player", "cpu s", "user s", "sys s", "wall s", "dropped", "load avg"
      for (k in n) printf "%-8s %8.2f %8.2f %8.2f %8.2f %9.1f %9.2f\n", k, cpu[k]/n[k], usr[k]/n[k], sys[k]/n[k], wall[k]/n[k], drop[k]/n[k], load[k]/n[k]
      ratio = (cpu["clivora"]/n["clivora"]) / (cpu["ffplay"]/n["ffplay"])
      printf "CPU ratio clivora/ffplay: %.3f (goal <= 1.2: %s)\n", ratio, ratio <= 1.2 ? "met" : "missed"
      c = n["clivora"]
      printf "clivora pictures: %.0f shown, %.1f dropped, %.1f replaced before the window took them, %.1f later than one interval once playing\n", shown/c, drop["clivora"]/c, sup/c, late/c
      printf "largest lateness once playing: %.1f ms, one interval %.1f ms (goal: no picture later: %s)\n", maxl, ival, maxl <= ival ? "met" : "missed"
      printf "the machine standing still meanwhile (a real-time thread per processor): up to %.1f ms; less those moments,\n", maxstall
      printf "  %.1f pictures later than one interval, the latest %.1f ms (goal: %s)\n", own/c, maxown, maxown <= ival ? "met" : "missed"
      printf "scheduler floor without any player: a thread sleeping 10 ms woke up to %.1f ms late, %.1f times per 20 s later than one interval\n", jmax, jover/jn
    }' "$WORK/results"
} | tee "$RESULTS"
