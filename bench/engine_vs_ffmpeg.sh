#!/usr/bin/env bash
# Whole-engine scaling rates against Debian's ffmpeg doing the same jobs on
# one thread and with its default threads, in one run: sets up and builds
# first (ffmpeg is one of the packages set-up installs), makes 100-frame test
# clips in /tmp, times ffmpeg on each job (best of three), then runs the
# engine's scaling bench cases (both kernels on both geometries) with
# ffmpeg's rates, which print both ratios. A step that fails fails the script.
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

# ffmpeg_fps WIDTH HEIGHT FILTER [THREADS]: frames per second of the best of
# three runs, on one thread or with THREADS (0: ffmpeg's default).
ffmpeg_fps() {
  local input best=0 rtime threads=(-threads "${4:-1}" -filter_threads "${4:-1}")
  [ "${4:-1}" = 0 ] && threads=()
  input=$(clip "$1" "$2")
  for _ in 1 2 3; do
    rtime=$(ffmpeg -nostdin -hide_banner -benchmark "${threads[@]}" \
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

up_lanczos="scale=1920:1080:flags=lanczos,format=nv12"
# Mitchell-Netravali is the bicubic family member with B = C = 1/3.
mitchell="flags=bicubic:param0=0.333333:param1=0.333333,format=nv12"
up_mitchell="scale=1920:1080:$mitchell"
down_mitchell="scale=1280:720:$mitchell"
down_lanczos="scale=1280:720:flags=lanczos,format=nv12"
up=$(ffmpeg_fps 720 576 "$up_lanczos")
down=$(ffmpeg_fps 1920 1080 "$down_mitchell")
up_b=$(ffmpeg_fps 720 576 "$up_mitchell")
down_l=$(ffmpeg_fps 1920 1080 "$down_lanczos")
echo "ffmpeg single-threaded: 576p to 1080p Lanczos $up, Mitchell $up_b fps; 1080p to 720p Mitchell $down, Lanczos $down_l fps"
up_mt=$(ffmpeg_fps 720 576 "$up_lanczos" 0)
down_mt=$(ffmpeg_fps 1920 1080 "$down_mitchell" 0)
up_b_mt=$(ffmpeg_fps 720 576 "$up_mitchell" 0)
down_l_mt=$(ffmpeg_fps 1920 1080 "$down_lanczos" 0)
echo "ffmpeg default threads: 576p to 1080p Lanczos $up_mt, Mitchell $up_b_mt fps; 1080p to 720p Mitchell $down_mt, Lanczos $down_l_mt fps"

trap ka_wine_down EXIT
ka_wine_up
# The cases print their rate against single-threaded ffmpeg; the rate against
# ffmpeg with its default threads follows each.
KA_FFMPEG_FPS_UP=$up KA_FFMPEG_FPS_DOWN=$down KA_FFMPEG_FPS_UP_BICUBIC=$up_b KA_FFMPEG_FPS_DOWN_LANCZOS=$down_l \
  wine "$KA_BUILD/kabench.exe" engine/scale_ |
  awk -v u="$up_mt" -v d="$down_mt" -v ub="$up_b_mt" -v dl="$down_l_mt" '
    { print }
    /^engine [0-9.]+ fps/ { fps = $2 }
    /^engine\/scale_/ {
      mt = $1 ~ /576_to_1080_lanczos3/ ? u : $1 ~ /1080_to_720_mitchell/ ? d : $1 ~ /576_to_1080_mitchell/ ? ub : dl
      printf "  engine / ffmpeg with default threads %.3f\n", fps / mt
    }'
