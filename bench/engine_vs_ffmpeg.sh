#!/usr/bin/env bash
# Whole-engine scaling rates against Debian's ffmpeg doing the same jobs on
# one thread, in one run: sets up and builds first (ffmpeg is one of the
# packages set-up installs), makes 100-frame test clips in /tmp, times ffmpeg
# on each job (best of three), then runs the engine's scaling bench cases with
# ffmpeg's rates, which print the ratio. A step that fails fails the script.
set -euo pipefail
source "$(dirname "$0")/../tools/lib/common.sh"
ka_setup
ka_build --target kabench

clips=${TMPDIR:-/tmp}/ka_bench_clips
mkdir -p "$clips"

# clip WIDTH HEIGHT: 100 frames of the test pattern as raw 4:2:0 planes.
clip() {
  local file="$clips/testsrc2_$1x$2.yuv"
  [ -s "$file" ] || ffmpeg -nostdin -hide_banner -loglevel error -f lavfi \
    -i "testsrc2=size=$1x$2:rate=25" -frames:v 100 -pix_fmt yuv420p -f rawvideo -y "$file"
  echo "$file"
}

# ffmpeg_fps WIDTH HEIGHT FILTER: frames per second of the best of three runs.
ffmpeg_fps() {
  local input best=0 rtime
  input=$(clip "$1" "$2")
  for _ in 1 2 3; do
    rtime=$(ffmpeg -nostdin -hide_banner -benchmark -threads 1 -filter_threads 1 \
      -f rawvideo -pix_fmt yuv420p -s "$1x$2" -i "$input" -vf "$3" -f null - 2>&1 |
      sed -n 's/.*rtime=\([0-9.]*\)s.*/\1/p')
    if ! awk -v t="$rtime" 'BEGIN { exit !(t > 0) }'; then
      echo "engine_vs_ffmpeg: ffmpeg gave no time for $1x$2 $3" >&2
      return 1
    fi
    best=$(awk -v b="$best" -v t="$rtime" 'BEGIN { f = 100 / t; print (f > b ? f : b) }')
  done
  echo "$best"
}

up=$(ffmpeg_fps 720 576 "scale=1920:1080:flags=lanczos,format=nv12")
# Mitchell-Netravali is the bicubic family member with B = C = 1/3.
down=$(ffmpeg_fps 1920 1080 "scale=1280:720:flags=bicubic:param0=0.333333:param1=0.333333,format=nv12")
echo "ffmpeg single-threaded: 576p to 1080p Lanczos $up fps, 1080p to 720p Mitchell $down fps"

trap ka_wine_down EXIT
ka_wine_up
KA_FFMPEG_FPS_UP=$up KA_FFMPEG_FPS_DOWN=$down wine "$KA_BUILD/kabench.exe" engine/scale_
