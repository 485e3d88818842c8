#!/usr/bin/env bash
# Processor time per frame of the whole filter when frames come at their real
# rate, as in a player: Wine's real graph (File Source -> AVI Splitter ->
# filter -> Sample Grabber -> Null Renderer) run with its reference clock, so
# the renderer takes each frame at its time, beside Debian's ffmpeg with -re
# and its default threads on the same job and file, in one run. The jobs:
#   768x576 YUY2    -> 1280x720 NV12 Lanczos-3
#   768x576 YUY2    -> 1920x1080 YV12 bicubic
#   1920x1080 I420  -> 1280x720 NV12 Lanczos-3
#   720x576i25 YUY2 -> 1280x720p50 NV12 "motioncompensated" (ffmpeg: bwdif=1)
# The clips are made once with ffmpeg: a blurred random texture panned
# across the picture (the interlaced one woven from 50 moments a second).
#
# The filter's figure is what it adds: the processor time (user + kernel) of
# the whole runner process less that of the same graph without the filter,
# over the clip's input frames. ffmpeg's is its own user + system time
# (-benchmark) over the same frames. Each line gives both, in milliseconds
# per input frame, and their ratio. Each figure is the least of
# KA_BENCH_REPEATS rounds (2), the three runs of a job taking turns.
#
# KA_BENCH_MODULE names another build's module (for a before-and-after run
# on the same clips); KA_BENCH_JOBS keeps the jobs whose name contains it.
# Run from the repository.
set -euo pipefail
source "$(dirname "$0")/../tools/lib/common.sh"
ka_bench_up

kvrun=$KA_BUILD/tools/kvrun/kvrun.exe
module=${KA_BENCH_MODULE:-$KA_BUILD/src/filter/module/KaVideoProc.ax}
work="$KA_BUILD/bench-realtime"
mkdir -p "$work"
winpath() { winepath -w "$(realpath -m "$1")" 2>/dev/null; }
frames=${KA_BENCH_FRAMES:-200}
repeats=${KA_BENCH_REPEATS:-2}
ff() { ffmpeg -nostdin -hide_banner -loglevel error "$@"; }

[ -s "$work/texture.png" ] ||
  ff -f lavfi -i "nullsrc=s=4800x2400,format=gray,geq=lum='random(1)*255',gblur=sigma=3,eq=contrast=4" \
    -frames:v 1 -y "$work/texture.png"

# clip NAME WIDTH HEIGHT PIX_FMT [interlaced]: the job's input, made once.
clip() {
  local file="$work/$1_$frames.avi" w=$2 h=$3 rate=25 weave=""
  if [ -n "${5:-}" ]; then
    rate=50
    weave=",tinterlace=mode=interleave_top"
  fi
  [ -s "$file" ] || ff -loop 1 -framerate $rate -i "$work/texture.png" \
    -vf "crop=$((2 * w)):$((2 * h)):x='n*3':y='n',scale=$w:$h:flags=area$weave,format=$4" \
    -frames:v "$frames" -r 25 -c:v rawvideo -pix_fmt "$4" -y "$file"
  echo "$file"
}

# The runner's processor time in seconds, the graph run with its clock;
# MODULE "none" runs it without the filter. Further arguments go to the
# runner before the files.
filter_cpu() {
  local which=$1 input=$2 xml=$3
  shift 3
  [ "$which" = none ] || which=$(winpath "$which")
  wine "$kvrun" --module "$which" --clock "$@" "$(winpath "$input")" "$(winpath "$xml")" - |
    sed -n 's/^kvrun: \([0-9.]*\) s of processor time/\1/p' | tail -n 1
}

# ffmpeg's user + system seconds, reading the input at its rate.
ffmpeg_cpu() {
  ffmpeg -v info -nostdin -benchmark -re -i "$1" -vf "$2" -f null - 2>&1 |
    sed -n 's/^bench: utime=\([0-9.]*\)s stime=\([0-9.]*\)s.*/\1 \2/p' | tail -n 1 |
    awk '{ printf "%.3f", $1 + $2 }'
}

least() { awk -v a="$1" -v b="${2:-0}" 'BEGIN { print (a == 0 || (b > 0 && b < a)) ? b : a }'; }

# job NAME CLIP XML FFMPEG_FILTERS [runner options]
job() {
  local name=$1 input=$2 xml=$3 filters=$4
  shift 4
  [[ "$name" == *"${KA_BENCH_JOBS:-}"* ]] || return 0
  local ours=0 bare=0 theirs=0 round
  for ((round = 0; round < repeats; ++round)); do
    ours=$(least "$ours" "$(filter_cpu "$module" "$input" "$xml" "$@")")
    bare=$(least "$bare" "$(filter_cpu none "$input" "$xml" "$@")")
    theirs=$(least "$theirs" "$(ffmpeg_cpu "$input" "$filters")")
  done
  echo "$name $ours $bare $theirs $frames" |
    awk '{ f = ($2 - $3) * 1000 / $5; m = $4 * 1000 / $5;
           printf "%-36s filter %6.2f ms/frame (graph %6.2f, without filter %6.2f)  ffmpeg -re %6.2f ms/frame  ratio %5.2f\n",
                  $1, f, $2 * 1000 / $5, $3 * 1000 / $5, m, f / m }'
}

sd=$(clip sd768 768 576 yuyv422)
hd=$(clip hd1080 1920 1080 yuv420p)
pal=$(clip pal720i 720 576 yuyv422 interlaced)

ka_stretch_config "$work/up720_lanczos.xml" nv12 1280 720 lanczos 25
ka_stretch_config "$work/up1080_bicubic_yv12.xml" yv12 1920 1080 bicubic 25
ka_stretch_config "$work/compensated.xml" nv12 1280 720 lanczos 50 motioncompensated

job "768x576->1280x720-lanczos-nv12" "$sd" "$work/up720_lanczos.xml" "scale=1280:720:flags=lanczos,format=nv12"
job "768x576->1920x1080-bicubic-yv12" "$sd" "$work/up1080_bicubic_yv12.xml" \
  "scale=1920:1080:flags=bicubic,format=yuv420p"
job "1920x1080->1280x720-lanczos-nv12" "$hd" "$work/up720_lanczos.xml" "scale=1280:720:flags=lanczos,format=nv12"
# The AVI cannot say its frames are interlaced; the runner's tagger does.
job "720x576i->720p50-motioncompensated" "$pal" "$work/compensated.xml" \
  "bwdif=1,scale=1280:720:flags=lanczos,format=nv12" --interlaced tff
