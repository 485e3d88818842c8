#!/usr/bin/env bash
# Quality of 2x super resolution beside the plain scalers, in one run:
#   1. a textured 1920x1080 picture (ffmpeg's testsrc2 with fine noise, or the
#      lavfi source in KA_SR_TEXTURE) panned
#      by 3 pixels across and 1 line down per frame: known sub-pixel motion
#      once halved (1.5 and 0.5 pixels per frame at 960x540);
#   2. each frame downscaled 2x by area averaging to 960x540 YV12;
#   3. upscaled back to 1920x1080 by the filter with resizemethod
#      "superresolution", "bilinear", "bicubic", "lanczos" and "spline36" in
#      Wine's real graph, and by ffmpeg's lanczos scaler;
#   4. luma PSNR and SSIM of each against the original frames.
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

texture=${KA_SR_TEXTURE:-"testsrc2=size=2400x1400:rate=1,noise=alls=24:allf=u,gblur=sigma=0.7"}
ffmpeg -v error -nostdin -y -f lavfi -i "$texture" -frames:v 1 "$work/texture.png"
ffmpeg -v error -nostdin -y -loop 1 -i "$work/texture.png" \
  -vf "crop=1920:1080:x='3*n':y='n',format=yuv420p" -frames:v "$frames" -r 25 "$work/original.y4m"
# KA_SR_DOWNSCALE=even keeps the even pixels instead: the grid the super-
# resolution output puts its source pixels on (area averaging centres each
# half-size pixel half a pixel further right and down).
if [ "${KA_SR_DOWNSCALE:-area}" = even ]; then
  shrink="geq=lum='p(2*X,2*Y)':cb='p(2*X,2*Y)':cr='p(2*X,2*Y)',crop=960:540:0:0"
else
  shrink="scale=960:540:flags=area"
fi
ffmpeg -v error -nostdin -y -i "$work/original.y4m" -vf "$shrink" \
  -pix_fmt yuv420p -c:v rawvideo -f avi "$work/half.avi"

# Luma PSNR and SSIM of a 1920x1080 result against the original.
metrics() {
  local psnr ssim
  psnr=$(ffmpeg -nostdin -i "$1" -i "$work/original.y4m" -lavfi "[0:v][1:v]psnr" -f null - 2>&1 |
    sed -n 's/.*PSNR y:\([0-9.inf]*\).*/\1/p' | tail -n 1)
  ssim=$(ffmpeg -nostdin -i "$1" -i "$work/original.y4m" -lavfi "[0:v][1:v]ssim" -f null - 2>&1 |
    sed -n 's/.*SSIM Y:\([0-9.]*\).*/\1/p' | tail -n 1)
  printf "%-28s luma PSNR %7s dB   SSIM %s\n" "$2" "$psnr" "$ssim"
}

printf "%d frames of 960x540 (${KA_SR_DOWNSCALE:-area}) upscaled to 1920x1080, against the 1920x1080 original\n" "$frames"
for method in superresolution bilinear bicubic lanczos spline36; do
  cat > "$work/$method.xml" <<XML
<?xml version="1.0" encoding="utf-8" ?>
<configuration>
	<colorspace>yv12</colorspace>
	<resolution width="1920" height="1080" resizemethod="$method" />
	<framerate num="25" denom="1" />
</configuration>
XML
  wine "$kvrun" --module "$(winpath "$module")" "$(winpath "$work/half.avi")" \
    "$(winpath "$work/$method.xml")" "$(winpath "$work/$method.y4m")" >/dev/null
  metrics "$work/$method.y4m" "filter $method"
done
ffmpeg -v error -nostdin -y -i "$work/half.avi" -vf "scale=1920:1080:flags=lanczos" \
  -pix_fmt yuv420p "$work/ffmpeg_lanczos.y4m"
metrics "$work/ffmpeg_lanczos.y4m" "ffmpeg lanczos"
