#!/usr/bin/env bash
# The motion adaptive deinterlacer "kmad" at double rate against ffmpeg's
# yadif=1 (one thread, and its default threads) on the same frames, in one
# run: makes 720x576 and 1920x1080 interlaced clips once with ffmpeg (its
# moving test pattern, two moments woven into each frame, top field first)
# as raw 4:2:0 frames, times yadif on each (best of three; also ffmpeg reading
# the frames with no filter, which yadif's time includes), then runs kabench's
# kmad_clip cases on the same files and prints the figures per input frame
# (two output frames) and kmad / yadif.
set -euo pipefail
source "$(dirname "$0")/../tools/lib/common.sh"

FRAMES=50
clips=${TMPDIR:-/tmp}/ka_bench_clips
mkdir -p "$clips"

# clip WIDTH HEIGHT: the interlaced clip's file, made when missing.
clip() {
  local file="$clips/kmad_$1x$2.yuv"
  [ -s "$file" ] || ffmpeg -nostdin -hide_banner -loglevel error -f lavfi \
    -i "testsrc2=size=$1x$2:rate=50" -vf "tinterlace=mode=interleave_top" \
    -frames:v $FRAMES -pix_fmt yuv420p -f rawvideo -y "$file"
  echo "$file"
}

# ffmpeg_ms WIDTH HEIGHT FILTER THREADS: ms per input frame, best of three
# runs; THREADS 0 leaves ffmpeg its default.
ffmpeg_ms() {
  local input best="" rtime threads=(-threads "$4" -filter_threads "$4")
  [ "$4" = 0 ] && threads=()
  input=$(clip "$1" "$2")
  for _ in 1 2 3; do
    rtime=$(ffmpeg -nostdin -hide_banner -benchmark "${threads[@]}" \
      -f rawvideo -pix_fmt yuv420p -s "$1x$2" -r 25 -i "$input" -vf "$3" -f null - 2>&1 |
      sed -n 's/.*rtime=\([0-9.]*\)s.*/\1/p')
    if ! awk -v t="$rtime" 'BEGIN { exit !(t > 0) }'; then
      echo "kmad_vs_yadif: ffmpeg gave no time for $1x$2 $3" >&2
      return 1
    fi
    best=$(awk -v b="$best" -v t="$rtime" -v n=$FRAMES \
      'BEGIN { m = t * 1000 / n; print (b == "" || m < b ? m : b) }')
  done
  echo "$best"
}

ka_setup
ka_build --target kabench
for size in 720x576 1920x1080; do clip "${size%x*}" "${size#*x}" >/dev/null; done

declare -A yadif1 yadifn plain
for size in 720x576 1920x1080; do
  w=${size%x*} h=${size#*x}
  yadif1[$size]=$(ffmpeg_ms "$w" "$h" "yadif=mode=1:parity=tff" 1)
  yadifn[$size]=$(ffmpeg_ms "$w" "$h" "yadif=mode=1:parity=tff" 0)
  plain[$size]=$(ffmpeg_ms "$w" "$h" "null" 1)
done

trap ka_wine_down EXIT
ka_wine_up
out=$(KA_KMAD_CLIPS=$(winepath -w "$clips" 2>/dev/null) wine "$KA_BUILD/kabench.exe" kmad_clip/)
echo "$out"
kmad_ms() { echo "$out" | awk -v c="kmad_clip/$1" '$1 == c { printf "%.3f", $2 / 1000 }'; }

echo
echo "ms per input frame (two output frames); ratio < 1: kmad faster"
printf "%-10s %10s %10s %12s %12s %12s %10s %10s\n" size kmad kmad_1w "yadif 1thr" "yadif deflt" "ffmpeg read" "k/y 1thr" "k/y deflt"
for size in 720x576 1920x1080; do
  k=$(kmad_ms "${size}i_double_rate") k1=$(kmad_ms "${size}i_double_rate_one_worker")
  printf "%-10s %10s %10s %12.3f %12.3f %12.3f %10.2f %10.2f\n" "$size" "$k" "$k1" "${yadif1[$size]}" \
    "${yadifn[$size]}" "${plain[$size]}" "$(echo "$k / ${yadif1[$size]}" | bc -l)" \
    "$(echo "$k / ${yadifn[$size]}" | bc -l)"
done
