#!/usr/bin/env bash
# Quality and speed of "motioncompensated" beside frame repeat, frame blend
# and ffmpeg's minterpolate (mci, obmc, bidir; one thread), in one run: makes
# 50 fps clips of our own (ffmpeg's test pattern and pans of a textured
# picture at 0.5, 1, 2, 4 and 8 pixels per frame), drops every second frame,
# converts the 25 fps clip back to 50 fps each way and compares every
# interpolated frame with the dropped original (luma PSNR and SSIM by
# ffmpeg). Then the interpolator's speed cases, with minterpolate's time per
# input frame for the ratio.
set -euo pipefail
source "$(dirname "$0")/../tools/lib/common.sh"

W=720 H=576 FRAMES=60
work=${TMPDIR:-/tmp}/ka_tweener_bench
mkdir -p "$work"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# The textured picture the pans move over, at twice the size, so that whole
# steps there become half steps after the final downscale.
[ -s "$work/texture.png" ] || ff -f lavfi -i "nullsrc=s=3200x1400,format=gray,geq=lum='random(1)*255',gblur=sigma=3,eq=contrast=4" \
  -frames:v 1 "$work/texture.png"

# make NAME: the 50 fps original (y4m) and its 25 fps half (I420 AVI).
make_clip() {
  local name=$1 src=$2
  if [ "$name" = testsrc2 ]; then
    ff -f lavfi -i "testsrc2=size=${W}x${H}:rate=50" -frames:v $FRAMES -pix_fmt yuv420p "$work/$name.y4m"
  else
    # $src: steps per frame at twice the size (pixels per frame x 2).
    ff -loop 1 -framerate 50 -i "$work/texture.png" \
      -vf "crop=$((2 * W)):$((2 * H)):x='n*$src':y='n*$src/4',scale=${W}:${H}:flags=area,format=yuv420p" \
      -frames:v $FRAMES "$work/$name.y4m"
  fi
  ff -i "$work/$name.y4m" -vf "select='not(mod(n\,2))',setpts=N/25/TB" -r 25 -c:v rawvideo -pix_fmt yuv420p \
    "$work/${name}_25.avi"
}

config() { ka_rate_config "$work/$1.xml" "$1" $W $H; }

# score RESULT ORIGINAL: mean luma PSNR and SSIM of the odd (interpolated)
# frames, the last one left out (nothing follows it to interpolate towards).
score() {
  local sel="select='mod(n\,2)*lt(n\,$((FRAMES - 2)))',setpts=N/25/TB"
  ffmpeg -nostdin -hide_banner -i "$1" -i "$2" -lavfi \
    "[0:v]format=yuv420p,$sel,split[a1][a2];[1:v]$sel,split[b1][b2];[a1][b1]psnr;[a2][b2]ssim" -f null - 2>&1 |
    awk '/PSNR/ { for (i = 1; i <= NF; i++) if ($i ~ /^y:/) { sub("y:", "", $i); p = $i } }
         /SSIM/ { for (i = 1; i <= NF; i++) if ($i ~ /^Y:/) { sub("Y:", "", $i); s = $i } }
         END { printf "%7.2f dB  %6.4f", p, s }'
}

ka_bench_up --target kabench --target kvrun --target KaVideoProc
kvrun="$KA_BUILD/tools/kvrun/kvrun.exe"
module="$KA_BUILD/src/filter/module/KaVideoProc.ax"
winpath() { winepath -w "$(realpath -m "$1")" 2>/dev/null; }
config motioncompensated
config nearestneighbour

printf "%-12s %-20s %-20s %-20s %-20s\n" clip "motioncompensated" "repeat" "blend" "minterpolate"
mi_seconds=0
for clip in testsrc2 pan0.5:1 pan1:2 pan2:4 pan4:8 pan8:16; do
  name=${clip%%:*} step=${clip#*:}
  make_clip "$name" "$step"
  half="$work/${name}_25.avi" orig="$work/$name.y4m"
  for m in motioncompensated nearestneighbour; do
    wine "$kvrun" --module "$(winpath "$module")" "$(winpath "$half")" "$(winpath "$work/$m.xml")" \
      "$(winpath "$work/${name}_$m.y4m")" >/dev/null
  done
  ff -i "$half" -vf "minterpolate=fps=50:mi_mode=blend" "$work/${name}_blend.y4m"
  start=$(date +%s.%N)
  ff -threads 1 -filter_threads 1 -i "$half" \
    -vf "minterpolate=fps=50:mi_mode=mci:mc_mode=obmc:me_mode=bidir" "$work/${name}_mci.y4m"
  [ "$name" = testsrc2 ] && mi_seconds=$(echo "$(date +%s.%N) - $start" | bc)
  printf "%-12s %-20s %-20s %-20s %-20s\n" "$name" "$(score "$work/${name}_motioncompensated.y4m" "$orig")" \
    "$(score "$work/${name}_nearestneighbour.y4m" "$orig")" "$(score "$work/${name}_blend.y4m" "$orig")" \
    "$(score "$work/${name}_mci.y4m" "$orig")"
done
echo "minterpolate (one thread), ${W}x${H} 25 -> 50: $(echo "scale=2; $mi_seconds * 1000 / ($FRAMES / 2)" | bc) ms per input frame"
wine "$KA_BUILD/kabench.exe" tweener/
