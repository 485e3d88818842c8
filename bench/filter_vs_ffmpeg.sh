#!/usr/bin/env bash
# Frames per second of the whole filter in Wine's real graph (File Source ->
# AVI Splitter -> filter -> Sample Grabber, no clock, output counted and
# dropped), beside Debian's ffmpeg doing the same job on the same file and
# counting the same frames, in one run. The jobs:
#   768x576 YUY2   -> 1280x720 NV12 Lanczos-3
#   768x576 YUY2   -> 1920x1080 NV12 bicubic
#   720x528 YUY2   -> 1920x1080 NV12 bicubic
#   720x528 YUY2   -> 640x360 NV12 Lanczos-3
#   1920x1080 YV12 -> 1280x720 NV12 Lanczos-3
#   720x576i25 YUY2 -> 1280x720p50 NV12, "motionadaptive" (ffmpeg: bwdif=1)
#   720x576i25 YUY2 -> 1280x720p50 NV12, "motioncompensated" (ffmpeg: yadif=1)
#   720x576 YUY2   -> 720x576 RGB32
# Scaled pictures are stretched to the output on both sides. Each line gives
# the filter's rate and its ratios to ffmpeg with its default threads, to
# ffmpeg on one thread, and to the same graph without the filter (the
# ceiling that Wine's source and splitter set, in output frames).
#
# Both sides are timed the same way: from the start of the stream to its
# end, with the file opened and the pipeline built before, and without the
# process's start and end (the runner times its graph from Run to the end of
# stream; ffmpeg's own -benchmark real time covers its transcoding loop, its
# filters' set-up on the first frame included). Each side's start-up inside
# that time (threads, tables, first allocations) is a few tens of
# milliseconds; 500 frames a job (KA_BENCH_FRAMES) keep it a small share, as
# in real use.
#
# KA_BENCH_MODULE and KA_BENCH_KVRUN name another build's module and runner
# (for a before-and-after run on the same clips); KA_BENCH_JOBS keeps the
# jobs whose name contains it. Run from the repository.
set -euo pipefail
source "$(dirname "$0")/../tools/lib/common.sh"
ka_bench_up

kvrun=${KA_BENCH_KVRUN:-$KA_BUILD/tools/kvrun/kvrun.exe}
module=${KA_BENCH_MODULE:-$KA_BUILD/src/filter/module/KaVideoProc.ax}
work="$KA_BUILD/bench-filter"
mkdir -p "$work"
winpath() { winepath -w "$(realpath -m "$1")" 2>/dev/null; }
frames=${KA_BENCH_FRAMES:-500}

# clip NAME WIDTH HEIGHT YUY2|YV12: the job's input, made once.
clip() {
  local file="$work/$1_$frames.avi"
  [ -s "$file" ] || wine "$kvrun" --make-clip "$2" "$3" "$4" "$frames" "$(winpath "$file")" >/dev/null
  echo "$file"
}

# The filter's rate, from the runner's summary line; MODULE "none" runs the
# graph without the filter. Further arguments go to the runner before the files.
filter_fps() {
  local which=$1 input=$2 xml=$3
  shift 3
  [ "$which" = none ] || which=$(winpath "$which")
  wine "$kvrun" --module "$which" "$@" "$(winpath "$input")" "$(winpath "$xml")" - |
    sed -n 's/.*frames out.*, \([0-9.]*\) frames per second/\1/p' | tail -n 1
}

# ffmpeg's rate: output frames over the real time of its transcoding loop
# ("bench: ... rtime=S s"); further arguments go to ffmpeg as output options
# (threads).
ffmpeg_fps() {
  local input=$1 filters=$2 out_frames=$3
  shift 3
  ffmpeg -v info -nostdin -benchmark -i "$input" -vf "$filters" "$@" -f null - 2>&1 |
    sed -n 's/^bench:.* rtime=\([0-9.]*\)s.*/\1/p' | tail -n 1 |
    awk -v n="$out_frames" '{ printf "%.1f", n / $1 }'
}

# The ceiling is the graph without the filter, in input frames per second;
# `per` output frames come of one input frame.
report() {
  local name=$1 ours=$2 theirs=$3 single=$4 ceiling=$5 per=$6
  echo "$name" "$ours" "$theirs" "$single" "$ceiling" "$per" |
    awk '{ printf "%-36s filter %6.1f fps  ffmpeg %6.1f (ratio %4.2f)  ffmpeg 1 thread %6.1f (ratio %4.2f)  no filter %6.1f (ratio %4.2f)\n",
           $1, $2, $3, $2 / $3, $4, $2 / $4, $5 * $6, $2 / ($5 * $6) }'
}

# Each rate is the best of KA_BENCH_REPEATS rounds (3), the four runs of a
# job taking turns in each round: on a shared machine a moment of load from
# other work then decides no ratio.
repeats=${KA_BENCH_REPEATS:-3}
best() { echo "$1 ${2:-0}" | awk '{ print ($2 > $1 ? $2 : $1) }'; }

# One thread for the decoder and for the filter graph.
single=(-threads 1 -filter_threads 1)

# job NAME CLIP XML OUT_FRAMES FFMPEG_FILTERS [runner options]
job() {
  local name=$1 input=$2 xml=$3 out=$4 filters=$5
  shift 5
  [[ "$name" == *"${KA_BENCH_JOBS:-}"* ]] || return 0
  local ours=0 theirs=0 one=0 ceiling=0 round
  for ((round = 0; round < repeats; ++round)); do
    ours=$(best "$ours" "$(filter_fps "$module" "$input" "$xml" "$@")")
    theirs=$(best "$theirs" "$(ffmpeg_fps "$input" "$filters" "$out")")
    one=$(best "$one" "$(ffmpeg_fps "$input" "$filters" "$out" "${single[@]}")")
    ceiling=$(best "$ceiling" "$(filter_fps none "$input" "$xml" "$@")")
  done
  report "$name" "$ours" "$theirs" "$one" "$ceiling" $((out / frames))
}

sd=$(clip sd768 768 576 YUY2)
ntsc=$(clip sd720x528 720 528 YUY2)
hd=$(clip hd1080 1920 1080 YV12)
pal=$(clip pal720i 720 576 YUY2)

ka_stretch_config "$work/up720_lanczos.xml" nv12 1280 720 lanczos 25
ka_stretch_config "$work/up1080_bicubic.xml" nv12 1920 1080 bicubic 25
ka_stretch_config "$work/down360_lanczos.xml" nv12 640 360 lanczos 25
ka_stretch_config "$work/adaptive.xml" nv12 1280 720 lanczos 50 motionadaptive
ka_stretch_config "$work/compensated.xml" nv12 1280 720 lanczos 50 motioncompensated
ka_stretch_config "$work/rgb32.xml" rgb32 720 576 lanczos 25

job "768x576->1280x720-lanczos" "$sd" "$work/up720_lanczos.xml" $frames "scale=1280:720:flags=lanczos,format=nv12"
job "768x576->1920x1080-bicubic" "$sd" "$work/up1080_bicubic.xml" $frames "scale=1920:1080:flags=bicubic,format=nv12"
job "720x528->1920x1080-bicubic" "$ntsc" "$work/up1080_bicubic.xml" $frames "scale=1920:1080:flags=bicubic,format=nv12"
job "720x528->640x360-lanczos" "$ntsc" "$work/down360_lanczos.xml" $frames "scale=640:360:flags=lanczos,format=nv12"
job "1920x1080->1280x720-lanczos" "$hd" "$work/up720_lanczos.xml" $frames "scale=1280:720:flags=lanczos,format=nv12"
# The AVI cannot say its frames are interlaced; the runner's tagger does.
job "720x576i->720p50-motionadaptive" "$pal" "$work/adaptive.xml" $((2 * frames)) \
  "bwdif=1,scale=1280:720:flags=lanczos,format=nv12" --interlaced tff
job "720x576i->720p50-motioncompensated" "$pal" "$work/compensated.xml" $((2 * frames)) \
  "yadif=1,scale=1280:720:flags=lanczos,format=nv12" --interlaced tff
job "720x576-YUY2->RGB32" "$pal" "$work/rgb32.xml" $frames "format=bgra"
