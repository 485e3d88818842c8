#!/usr/bin/env bash
# Rate doubling quality and speed of the high-quality interpolator against
# ffmpeg, in one run: 50 fps clips made here (pans of 0.5 to 8 samples per
# frame over a still picture, and a zoom), every second frame dropped and
# interpolated back; luma PSNR and SSIM of the interpolated frames against the
# dropped ones, for our interpolator, our "motioncompensated" (through the
# filter in the graph runner), frame repeat, ffmpeg's blend and minterpolate
# (mci with obmc and aobmc), all single-threaded. Then the share of pairs that
# fell back to a copy, and milliseconds per pair.
set -euo pipefail
source "$(dirname "$0")/../tools/lib/common.sh"

dir=${TMPDIR:-/tmp}/ka_frc_hq
mkdir -p "$dir"
W=720 H=576 FRAMES=50
ff() { ffmpeg -nostdin -hide_banner -loglevel error "$@"; }

[ -s "$dir/still.png" ] || ff -f lavfi -i "testsrc2=size=2880x2304:rate=1" -frames:v 1 -y "$dir/still.png"

# clip NAME FILTER: 50 fps reference, and its even frames at 25 fps.
clip() {
  [ -s "$dir/$1_50.yuv" ] || ff -loop 1 -framerate 50 -i "$dir/still.png" -vf "$2,format=yuv420p" \
    -frames:v $FRAMES -f rawvideo -y "$dir/$1_50.yuv"
  [ -s "$dir/$1_25.yuv" ] || ff -f rawvideo -pix_fmt yuv420p -s ${W}x$H -r 50 -i "$dir/$1_50.yuv" \
    -vf "select='not(mod(n\,2))'" -vsync 0 -f rawvideo -y "$dir/$1_25.yuv"
  [ -s "$dir/$1_25.avi" ] || ff -f rawvideo -pix_fmt yuv420p -s ${W}x$H -r 25 -i "$dir/$1_25.yuv" \
    -c:v rawvideo -pix_fmt yuv420p -y "$dir/$1_25.avi"
}

# config METHOD: the filter's settings for 50 fps by METHOD.
config() { ka_rate_config "$dir/$1.xml" "$1" $W $H; }

# score OUT50 REF50: luma PSNR and SSIM of the odd (interpolated) frames 1..47.
score() {
  local pick="trim=end_frame=48,select='mod(n\,2)',extractplanes=y"
  local psnr ssim
  psnr=$(ffmpeg -nostdin -hide_banner -f rawvideo -pix_fmt yuv420p -s ${W}x$H -i "$1" \
    -f rawvideo -pix_fmt yuv420p -s ${W}x$H -i "$2" \
    -lavfi "[0]$pick[a];[1]$pick[b];[a][b]psnr" -f null - 2>&1 | sed -n 's/.*average:\([0-9.inf]*\).*/\1/p')
  ssim=$(ffmpeg -nostdin -hide_banner -f rawvideo -pix_fmt yuv420p -s ${W}x$H -i "$1" \
    -f rawvideo -pix_fmt yuv420p -s ${W}x$H -i "$2" \
    -lavfi "[0]$pick[a];[1]$pick[b];[a][b]ssim" -f null - 2>&1 | sed -n 's/.*All:\([0-9.]*\).*/\1/p')
  printf "PSNR %6s  SSIM %s" "$psnr" "$ssim"
}

# ffmpeg_run NAME FILTER OUT: rate doubling by ffmpeg; prints seconds.
ffmpeg_run() {
  ffmpeg -nostdin -hide_banner -benchmark -threads 1 -filter_threads 1 -f rawvideo -pix_fmt yuv420p \
    -s ${W}x$H -r 25 -i "$dir/$1_25.yuv" -vf "$2" -f rawvideo -pix_fmt yuv420p -y "$3" 2>&1 |
    sed -n 's/.*rtime=\([0-9.]*\)s.*/\1/p'
}

ka_bench_up --target kabench
winpath() { echo "Z:$1" | tr / '\\'; }
# "motioncompensated" runs through the filter in the graph runner.
ka_build --target kvrun --target KaVideoProc
kvrun="$KA_BUILD/tools/kvrun/kvrun.exe"
module="$KA_BUILD/src/filter/module/KaVideoProc.ax"
config motioncompensated

clips="pan0.5 pan1 pan2 pan4 pan8 zoom"
for name in $clips; do
  case $name in
    pan*) s=${name#pan}; clip "$name" "crop=1440:1152:x='n*2*$s':y='n*$s',scale=$W:$H" ;;
    zoom) clip "$name" "scale=1440:1152,zoompan=z='1+0.004*on':x='iw/2-(iw/zoom/2)':y='ih/2-(ih/zoom/2)':d=1:s=${W}x$H:fps=50" ;;
  esac
done

for name in $clips; do
  ref="$dir/${name}_50.yuv"
  echo "== $name"
  stats=$(wine "$KA_BUILD/kabench.exe" mcihq-clip "$(winpath "$dir/${name}_25.yuv")" $W $H "$(winpath "$dir/${name}_hq.yuv")")
  echo "  motioncompensated_hq  $(score "$dir/${name}_hq.yuv" "$ref")   $stats"
  start=$(date +%s.%N)
  wine "$kvrun" --module "$(winpath "$module")" "$(winpath "$dir/${name}_25.avi")" \
    "$(winpath "$dir/motioncompensated.xml")" "$(winpath "$dir/${name}_mc.y4m")" >/dev/null
  t=$(echo "$(date +%s.%N) - $start" | bc)
  ff -i "$dir/${name}_mc.y4m" -f rawvideo -pix_fmt yuv420p -y "$dir/${name}_mc.yuv"
  ms=$(awk -v t="$t" 'BEGIN { printf "%.2f", 1000 * t / 24 }')
  echo "  motioncompensated     $(score "$dir/${name}_mc.yuv" "$ref")   ms/interpolated frame $ms (whole graph run)"
  t=$(ffmpeg_run "$name" "fps=50:round=down" "$dir/${name}_repeat.yuv")
  echo "  frame repeat          $(score "$dir/${name}_repeat.yuv" "$ref")"
  t=$(ffmpeg_run "$name" "minterpolate=fps=50:mi_mode=blend" "$dir/${name}_blend.yuv")
  echo "  frame blend           $(score "$dir/${name}_blend.yuv" "$ref")"
  for mode in obmc aobmc; do
    t=$(ffmpeg_run "$name" "minterpolate=fps=50:mi_mode=mci:mc_mode=$mode" "$dir/${name}_$mode.yuv")
    ms=$(awk -v t="$t" 'BEGIN { printf "%.2f", 1000 * t / 24 }')
    echo "  minterpolate $mode $(printf %-5s) $(score "$dir/${name}_$mode.yuv" "$ref")   ms/interpolated frame $ms"
  done
done
