#!/usr/bin/env bash
# Quality of AI super resolution beside the filter's Lanczos-3, in one run:
#   1. clips: camera-like footage (python3-skimage's photographs "coffee" and
#      "rocket", CC0 and public domain, which the ESPCN training never saw,
#      panned 2 pixels across and 1 line down per frame), the textured
#      testsrc2 picture with fine noise of bench/superres_quality.sh, and the
#      blurred noise texture of bench/tweener_vs_ffmpeg.sh, panned alike;
#   2. each frame downscaled 2x by area averaging (YV12);
#   3. enlarged back to the original size by the filter in Wine's real graph
#      with <aisr model="upconv7">, "espcn", and without the AI stage by its
#      resizemethod "lanczos" (Lanczos-3);
#   4. luma and chroma (Cb, Cr) PSNR of each against the original frames;
#   5. the committed networks in PyTorch (tools/nn/quality.py) on the first
#      frames' RGB, before the colour round trip, beside PIL's Lanczos-3.
# The AI figures are those of whatever plug-ins the build placed beside
# kvrun.exe. KA_AQ_FRAMES sets the frames per clip (8), KA_AQ_PYTHON_FRAMES
# those measured in PyTorch (2; 0 leaves step 5 out). Needs python3-skimage
# for the photographs and, for step 5, python3-torch and python3-pil.
# Run from the repository.
set -euo pipefail
source "$(dirname "$0")/../tools/lib/common.sh"
ka_bench_up

frames=${KA_AQ_FRAMES:-8}
python_frames=${KA_AQ_PYTHON_FRAMES:-2}
photos=/usr/lib/python3/dist-packages/skimage/data
work="$KA_BUILD/bench-aisr-quality"
mkdir -p "$work"
ff() { ffmpeg -v error -nostdin -y "$@"; }
# filter INPUT.avi CONFIG.xml OUTPUT.y4m: the filter in Wine's real graph.
filter() {
  wine "$KA_BUILD/tools/kvrun/kvrun.exe" --module "$(ka_winpath "$KA_BUILD/src/filter/module/KaVideoProc.ax")" \
    "$(ka_winpath "$1")" "$(ka_winpath "$2")" "$(ka_winpath "$3")" >/dev/null
}

# name, still picture, original width x height (even; the pan needs 2 x frames
# more across and frames more down).
clips=()
add_clip() { clips+=("$1:$2:$3:$4"); }
if [ -s "$photos/coffee.png" ]; then
  add_clip camera_coffee "$photos/coffee.png" 576 384
  add_clip camera_rocket "$photos/rocket.jpg" 608 400
else
  echo "no python3-skimage photographs: the camera-like clips are left out"
fi
ff -f lavfi -i "testsrc2=size=1400x800:rate=1,noise=alls=24:allf=u,gblur=sigma=0.7" -frames:v 1 \
  "$work/testsrc2_texture.png"
add_clip testsrc2_texture "$work/testsrc2_texture.png" 1280 720
ff -f lavfi -i "nullsrc=s=1400x800,format=gray,geq=lum='random(1)*255',gblur=sigma=3,eq=contrast=4" \
  -frames:v 1 "$work/noise_texture.png"
add_clip noise_texture "$work/noise_texture.png" 1280 720

# Y, Cb and Cr PSNR of a result against the original.
metrics() {
  ffmpeg -nostdin -i "$1" -i "$2" -lavfi "[0:v][1:v]psnr" -f null - 2>&1 |
    sed -n 's/.*PSNR y:\([0-9.inf]*\) u:\([0-9.inf]*\) v:\([0-9.inf]*\).*/\1 \2 \3/p' | tail -n 1
}

for clip in "${clips[@]}"; do
  IFS=: read -r name still w h <<<"$clip"
  dir="$work/$name"
  mkdir -p "$dir"
  rm -f "$dir"/frame_*.png
  ff -loop 1 -i "$still" -vf "crop=$w:$h:x='2*n':y='n'" -frames:v "$frames" "$dir/frame_%03d.png"
  ff -framerate 25 -i "$dir/frame_%03d.png" -vf format=yuv420p "$dir/original.y4m"
  ff -i "$dir/original.y4m" -vf "scale=$((w / 2)):$((h / 2)):flags=area" -pix_fmt yuv420p \
    -c:v rawvideo -f avi "$dir/half.avi"
  echo "$name: $frames frames of $((w / 2))x$((h / 2)) (2x by area) enlarged to ${w}x$h, against the original"
  lanczos_y=""
  for model in none upconv7 espcn; do
    ka_enlarge_config "$dir/$model.xml" "$w" "$h" lanczos "$model"
    start=$(date +%s.%N)
    filter "$dir/half.avi" "$dir/$model.xml" "$dir/$model.y4m"
    seconds=$(echo "$(date +%s.%N) - $start" | bc)
    read -r y u v <<<"$(metrics "$dir/$model.y4m" "$dir/original.y4m")"
    label="filter \"$model\""
    [ "$model" = none ] && { label="filter lanczos (Lanczos-3)"; lanczos_y=$y; }
    printf "  %-28s luma %6.2f dB   Cb %6.2f dB   Cr %6.2f dB   (%+.2f dB luma over Lanczos-3; %.1f s the clip)\n" \
      "$label" "$y" "$u" "$v" "$(echo "$y - $lanczos_y" | bc -l)" "$seconds"
  done
  if [ "$python_frames" -gt 0 ]; then
    mapfile -t first < <(ls "$dir"/frame_*.png | head -n "$python_frames")
    /usr/bin/python3 tools/nn/quality.py "  $name" "${first[@]}" ||
      echo "  (PyTorch figures unavailable: tools/nn/quality.py failed)"
  fi
done
