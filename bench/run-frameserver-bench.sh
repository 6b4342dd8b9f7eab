#!/usr/bin/env bash
# Frame server speed and memory against the ffmpeg command, side by side. A one-minute 1080p
# source with 5.1 sound goes through the script the program writes for it (down-mix to stereo,
# automatic bars for a 1440x1080 profile, a burnt-in SubRip subtitle with its style file); the
# ffmpeg command runs the equivalent filter graph. Both get the same output options; runs
# alternate. Prints wall times, peak memory and the ratios.
# usage: bench/run-frameserver-bench.sh [runs]   (from the repository)
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${1:-2}
BUILD=${BUILD:-build}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cmake --build "$BUILD" --target clivora-engine-convert clivora_frameserver_library >/dev/null
command -v /usr/bin/time >/dev/null || { apt-get update -qq && apt-get install -y -qq time >/dev/null; }
PROGRAM=$(cd "$BUILD/bin" && pwd)

SRC="$WORK/src1080.mkv"
echo "making the 1080p 5.1 source (60 s)..."
ffmpeg -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=60" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=60" \
  -filter_complex "[1:a]asplit=6[a][b][c][d][e][f];[a][b][c][d][e][f]join=inputs=6:channel_layout=5.1[s]" \
  -map 0:v -map "[s]" -c:v libx264 -preset veryfast -b:v 8M -pix_fmt yuv420p -c:a aac -b:a 384k "$SRC"

# A subtitle every two seconds, and the style file the program writes beside its copy.
SRT="$WORK/1.srt"
for i in $(seq 0 29); do
  printf '%d\r\n00:00:%02d,000 --> 00:00:%02d,500\r\nSubtitle line number %d of the benchmark\r\n\r\n' \
    $((i + 1)) $((i * 2)) $((i * 2 + 1)) $((i + 1))
done > "$SRT"
printf '%s\r\n' "[Script Info]" "ScriptType: v4.00+" "PlayResX: 1440" "PlayResY: 1080" "[V4+ Styles]" \
  "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding" \
  "Style: Default,Tahoma,26,&H00FFFFFF,&H0000ffff,&H00000000,&H00000000,1,0,0,0,100,100,0,0,1,2,0,2,20,20,20,1" \
  > "$SRT.style"
STYLE="PlayResX=1440,PlayResY=1080,Fontname=Tahoma,Fontsize=26,PrimaryColour=&H00FFFFFF,SecondaryColour=&H0000ffff,OutlineColour=&H00000000,BackColour=&H00000000,Bold=1,Italic=0,Underline=0,StrikeOut=0,ScaleX=1,ScaleY=1,Spacing=0,Angle=0,BorderStyle=1,Outline=2,Shadow=0,Alignment=2,MarginL=20,MarginR=20,MarginV=20,Encoding=1"

# The conversion script for this task (default audio, 6 channels, automatic bars, subtitle).
SCRIPT="$WORK/~temp1.avs"
GUARD='(IsYV12(clip)&&(((Width(clip)%4)!=0)||((Height(clip)%4)!=0)))?clip.crop(0,0,Width(clip)-(Width(clip)%4),Height(clip)):clip'
printf '%s\r\n' "try{SetMemoryMax(64)" "SetWorkingDir(\"$PROGRAM/Plugins/\")" 'import("DPF.pat")' \
  "function MiltChannels(clip A)" "{FL=GetChannel(A, 1)" "FR=GetChannel(A, 2)" "C=GetChannel(A, 3)" \
  "LFE = GetChannel(A, 4)" "SL = GetChannel(A, 5)" "SR = GetChannel(A, 6)" \
  "l_sl = MixAudio(FL, SL, 0.2929, 0.2929)" "c_lfe = MixAudio(LFE, C, 0.2071, 0.2071)" \
  "r_sr = MixAudio(FR, SR, 0.2929, 0.2929)" "l = MixAudio(l_sl, c_lfe, 1.0, 1.0)" \
  "r = MixAudio(r_sr, c_lfe, 1.0, 1.0)" "return mergechannels(L,R).Amplify(2)}" \
  "LoadPlugin(\"$PROGRAM/Plugins/VSFilter.dll\")" "files = \"$SRC\"" "ffindexfile = \"$WORK/src1080.mkv.ffindex\"" \
  "clip=DirectShowSource(files,fps=25.000,convertfps=true,timeout = 30000)" \
  'clip=(AudioChannels(clip)<>6)? clip:Eval("""' \
  "A=DirectShowSource(files,fps=25.000,convertfps=true,Video=false,timeout = 30000)" \
  "A=MiltChannels(A)" "return AudioDub(clip, A)" '""")' \
  'clip=(Height(clip)>0&&Width(clip)>0)? clip:Eval("""' \
  "LoadPlugin(\"$PROGRAM/Plugins/ffms2.dll\")" "FFIndex(files,cachefile =ffindexfile)" \
  "A = FFAudioSource(files,cachefile =ffindexfile,track=-1)" "A=MiltChannels(A)" \
  "V = FFVideoSource(files,cachefile =ffindexfile)" "clip=AudioDub(V, A)" "return $GUARD" '""")' \
  "clip=clip.AddBorders(0,180,0,180)" "clip=clip.DisplayRatio(1.333)" "clip=clip.DisplayRatio(1.778)" \
  "clip=TextSub(clip,\"$SRT\")" "clip=clip.DisplayRatio(1.333)" \
  "clip =$GUARD" "return clip" \
  '}Catch(err_msg){Blackness.Subtitle("Errors occur in the video file! Please contact us for help. ",text_color=$FF0000,size=23, x=5, y=280).FlipVertical()}' \
  > "$SCRIPT"

OPTS=' -b:v 2500k -b:a 160k -s 1440x1080 -aspect 4:3 -f mp4 -ac 2 -ar 48000 -c:a aac -c:v libx264 -preset veryfast -sn'
# The engine draws the subtitle last, on the output's picture: the command does the same.
GRAPH="[0:v]pad=1920:1440:0:180,setdar=1.333,scale=1440:1080,subtitles=filename='$SRT':force_style='$STYLE'[v];[0:a]pan=stereo|c0=0.5858*c0+0.4142*c2+0.4142*c3+0.5858*c4|c1=0.5858*c1+0.4142*c2+0.4142*c3+0.5858*c5[a]"

measure() { # label, command...
  local label=$1; shift
  /usr/bin/time -f "%e %M %U %S" -o "$WORK/t" "$@" >/dev/null 2>"$WORK/err" || { echo "$label failed:"; cat "$WORK/err"; exit 1; }
  read -r secs kb user sys < "$WORK/t"
  echo "$label $secs $kb $(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')" | tee -a "$WORK/results"
}

for i in $(seq "$RUNS"); do
  measure script "$BUILD/bench/clivora-engine-convert" "$SCRIPT" "$WORK/ours.mp4" "$OPTS"
  # shellcheck disable=SC2086
  measure ffmpeg ffmpeg -v error -y -i "$SRC" -filter_complex "$GRAPH" -map '[v]' -map '[a]' $OPTS "$WORK/ref.mp4"
done
ffprobe -v error -show_entries stream=width,height,display_aspect_ratio,channels,nb_frames -of compact "$WORK/ours.mp4"
ffprobe -v error -show_entries stream=width,height,display_aspect_ratio,channels,nb_frames -of compact "$WORK/ref.mp4"

# Other work on the machine stretches wall times; processor time (user + system) says how much
# work each side did.
awk '
  { t[$1] += $2; if ($3 > m[$1]) m[$1] = $3; c[$1] += $4; n[$1]++ }
  END {
    printf "%-10s %10s %14s %12s\n", "tool", "mean s", "peak MiB", "mean cpu s"
    for (k in t) printf "%-10s %10.2f %14.1f %12.2f\n", k, t[k]/n[k], m[k]/1024, c[k]/n[k]
    printf "script/ffmpeg wall time: %.3f   peak memory: %.3f   processor time: %.3f\n", (t["script"]/n["script"])/(t["ffmpeg"]/n["ffmpeg"]), m["script"]/m["ffmpeg"], (c["script"]/n["script"])/(c["ffmpeg"]/n["ffmpeg"])
  }' "$WORK/results"
