#!/usr/bin/env bash
# Quality and time of 2x super resolution beside the plain scalers, in one run,
# at 640x360 -> 1280x720 and 960x540 -> 1920x1080, on two clips:
#   panned  a textured picture (ffmpeg's testsrc2 with fine noise, or the lavfi
#           source in KA_SR_TEXTURE) panned by 3 pixels across and 1 line down
#           per frame of the original: known sub-pixel motion once halved;
#   camera  the same kind of texture under a hand-held camera: the view shakes
#           in half-pixel steps of the original (rendered at twice its size,
#           moved by whole pixels there, then shrunk), through a slight lens
#           blur, with fresh sensor noise in every frame.
# Each original is downscaled 2x by area averaging to YV12, upscaled back by
# the filter with resizemethod "superresolution", "lanczos", "bicubic",
# "bilinear" and "spline36" in Wine's real graph, and by ffmpeg's lanczos
# scaler; then luma PSNR, chroma PSNR (U and V) and luma SSIM against the
# original frames, and the time per output frame: the filter's from the
# runner (Run to end of stream, output dropped; the graph's own source and
# splitter included), ffmpeg's from its -benchmark real time; the best of
# KA_SR_REPEATS (3) runs each.
# KA_SR_DOWNSCALE=even keeps the even pixels instead of area averaging: the
# grid on which the library itself puts its source pixels.
# Run from the repository.
set -euo pipefail
source "$(dirname "$0")/../tools/lib/common.sh"
ka_bench_up

kvrun="$KA_BUILD/tools/kvrun/kvrun.exe"
module="$KA_BUILD/src/filter/module/KaVideoProc.ax"
work="$KA_BUILD/bench-superres"
mkdir -p "$work"
winpath() { winepath -w "$(realpath -m "$1")" 2>/dev/null; }
frames=${KA_SR_FRAMES:-30}
repeats=${KA_SR_REPEATS:-3}
methods=${KA_SR_METHODS:-"superresolution lanczos bicubic bilinear spline36"}

texture=${KA_SR_TEXTURE:-"testsrc2=size=2400x1400:rate=1,noise=alls=24:allf=u,gblur=sigma=0.7"}
ffmpeg -v error -nostdin -y -f lavfi -i "$texture" -frames:v 1 "$work/texture.png"
# The camera's scene at twice the size: the texture enlarged, so that its
# detail is about as fine as the panned clip's once shrunk again.
ffmpeg -v error -nostdin -y -i "$work/texture.png" -vf "scale=4800:2800:flags=bicubic" \
  "$work/texture2x.png"

# original CLIP W H: the clip's original frames at W x H.
original() {
  local clip=$1 w=$2 h=$3
  local out="$work/${clip}_${w}x${h}.y4m"
  if [ "$clip" = panned ]; then
    ffmpeg -v error -nostdin -y -loop 1 -i "$work/texture.png" \
      -vf "crop=$w:$h:x='3*n':y='n',format=yuv420p" -frames:v "$frames" -r 25 "$out"
  else
    # Shake of a few pixels, irregular, at twice the size; then the lens and
    # the sensor.
    ffmpeg -v error -nostdin -y -loop 1 -i "$work/texture2x.png" \
      -vf "crop=$((2 * w)):$((2 * h)):x='64+floor(9*sin(0.7*n)+5*sin(1.9*n+1))':y='64+floor(7*sin(0.5*n+2)+4*sin(2.3*n))',scale=$w:$h:flags=area,gblur=sigma=0.5,noise=alls=3:allf=t,format=yuv420p" \
      -frames:v "$frames" -r 25 "$out"
  fi
  echo "$out"
}

# half ORIGINAL W H: the original shrunk 2x, as an AVI the graph reads.
half() {
  local shrink out="${1%.y4m}_half.avi"
  if [ "${KA_SR_DOWNSCALE:-area}" = even ]; then
    shrink="geq=lum='p(2*X,2*Y)':cb='p(2*X,2*Y)':cr='p(2*X,2*Y)',crop=$(($2 / 2)):$(($3 / 2)):0:0"
  else
    shrink="scale=$(($2 / 2)):$(($3 / 2)):flags=area"
  fi
  ffmpeg -v error -nostdin -y -i "$1" -vf "$shrink" -pix_fmt yuv420p -c:v rawvideo -f avi "$out"
  echo "$out"
}

# PSNR of Y, U, V and luma SSIM of a result against the original.
metrics() {
  local psnr ssim
  psnr=$(ffmpeg -nostdin -i "$1" -i "$2" -lavfi "[0:v][1:v]psnr" -f null - 2>&1 |
    sed -n 's/.*PSNR y:\([0-9.inf]*\) u:\([0-9.inf]*\) v:\([0-9.inf]*\).*/\1 \2 \3/p' | tail -n 1)
  ssim=$(ffmpeg -nostdin -i "$1" -i "$2" -lavfi "[0:v][1:v]ssim" -f null - 2>&1 |
    sed -n 's/.*SSIM Y:\([0-9.]*\).*/\1/p' | tail -n 1)
  echo "$psnr $ssim"
}

best() { echo "$1 ${2:-0}" | awk '{ print ($2 > 0 && ($1 == 0 || $2 < $1)) ? $2 : $1 }'; }

# Milliseconds per frame of the filter with CONFIG on INPUT, output dropped.
filter_ms() {
  wine "$kvrun" --module "$(winpath "$module")" "$(winpath "$1")" "$(winpath "$2")" - |
    tr -d '\r' | sed -n 's/.*frames out.*, \([0-9.]*\) frames per second/\1/p' | tail -n 1 |
    awk '{ printf "%.2f", ($1 > 0 ? 1000 / $1 : 0) }'
}

ffmpeg_ms() {
  ffmpeg -v info -nostdin -benchmark -i "$1" -vf "scale=$2:$3:flags=lanczos" -pix_fmt yuv420p \
    -f null - 2>&1 | sed -n 's/^bench:.* rtime=\([0-9.]*\)s.*/\1/p' | tail -n 1 |
    awk -v n="$frames" '{ printf "%.2f", 1000 * $1 / n }'
}

line() {
  printf "  %-24s luma %6.2f dB  chroma U %6.2f V %6.2f dB  SSIM %6.4f  %6.2f ms/frame\n" "$@"
}

printf "%d frames a clip, shrunk 2x (%s) and enlarged back, against the originals\n" \
  "$frames" "${KA_SR_DOWNSCALE:-area}"
for size in 1280x720 1920x1080; do
  W=${size%x*}
  H=${size#*x}
  for method in $methods; do
    ka_enlarge_config "$work/${method}_$size.xml" "$W" "$H" "$method"
  done
  for clip in panned camera; do
    orig=$(original "$clip" "$W" "$H")
    small=$(half "$orig" "$W" "$H")
    echo "$clip $((W / 2))x$((H / 2)) -> ${W}x$H"
    for method in $methods; do
      xml="$work/${method}_$size.xml"
      out="$work/${clip}_${size}_$method.y4m"
      wine "$kvrun" --module "$(winpath "$module")" "$(winpath "$small")" "$(winpath "$xml")" \
        "$(winpath "$out")" >/dev/null
      ms=0
      for ((r = 0; r < repeats; ++r)); do ms=$(best "$ms" "$(filter_ms "$small" "$xml")"); done
      # shellcheck disable=SC2046
      line "filter $method" $(metrics "$out" "$orig") "$ms"
    done
    out="$work/${clip}_${size}_ffmpeg_lanczos.y4m"
    ffmpeg -v error -nostdin -y -i "$small" -vf "scale=$W:$H:flags=lanczos" -pix_fmt yuv420p "$out"
    ms=0
    for ((r = 0; r < repeats; ++r)); do ms=$(best "$ms" "$(ffmpeg_ms "$small" "$W" "$H")"); done
    # shellcheck disable=SC2046
    line "ffmpeg lanczos" $(metrics "$out" "$orig") "$ms"
  done
done
