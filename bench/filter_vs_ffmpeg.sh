#!/usr/bin/env bash
# Frames per second of the whole filter in Wine's real graph (no clock, output
# counted and dropped), beside Debian's ffmpeg doing the same job:
#   1. 720x576 YUY2 interlaced 25 fps -> motion adaptive, double rate ->
#      1280x720 NV12 at 50 fps (ffmpeg: bwdif=1, lanczos scale, nv12)
#   2. 1920x1080 YV12 -> 1280x720 NV12 (ffmpeg: lanczos scale, nv12)
# Prints the filter's rate and its ratio to ffmpeg with its default threads and
# to ffmpeg on one thread, for each job. Run from the repository.
set -euo pipefail
source "$(dirname "$0")/../tools/lib/common.sh"
ka_setup
ka_build
trap ka_wine_down EXIT
ka_wine_up

kvrun="$KA_BUILD/tools/kvrun/kvrun.exe"
module="$KA_BUILD/src/filter/module/KaVideoProc.ax"
work="$KA_BUILD/bench-filter"
mkdir -p "$work"
winpath() { winepath -w "$(realpath -m "$1")" 2>/dev/null; }
frames=200

cat > "$work/job1.xml" <<'EOF'
<?xml version="1.0" encoding="utf-8" ?>
<configuration>
	<colorspace>nv12</colorspace>
	<resolution width="1280" height="720" resizemethod="lanczos" />
	<framerate num="50" denom="1" />
	<framestructure deinterlacemethod="motionadaptive">progressive</framestructure>
</configuration>
EOF
cat > "$work/job2.xml" <<'EOF'
<?xml version="1.0" encoding="utf-8" ?>
<configuration>
	<colorspace>nv12</colorspace>
	<resolution width="1280" height="720" resizemethod="lanczos" />
	<framerate num="25" denom="1" />
</configuration>
EOF

wine "$kvrun" --make-clip 720 576 YUY2 $frames "$(winpath "$work/job1.avi")" >/dev/null
wine "$kvrun" --make-clip 1920 1080 YV12 $frames "$(winpath "$work/job2.avi")" >/dev/null

# The filter's rate, from the runner's summary line; further arguments go to
# the runner before the files.
filter_fps() {
  local input=$1 config=$2
  shift 2
  wine "$kvrun" --module "$(winpath "$module")" "$@" "$(winpath "$input")" "$(winpath "$config")" - |
    sed -n 's/.*frames out.*, \([0-9.]*\) frames per second/\1/p' | tail -n 1
}

# ffmpeg's rate: output frames over the wall time of the whole run; further
# arguments go to ffmpeg as output options (threads).
ffmpeg_fps() {
  local input=$1 filters=$2 out_frames=$3 t0 t1
  shift 3
  t0=$(date +%s.%N)
  ffmpeg -v error -nostdin -i "$input" -vf "$filters" "$@" -f null -
  t1=$(date +%s.%N)
  echo "$out_frames $t0 $t1" | awk '{ printf "%.1f", $1 / ($3 - $2) }'
}

report() {
  local name=$1 ours=$2 theirs=$3 single=$4
  echo "$name" "$ours" "$theirs" "$single" |
    awk '{ printf "%-44s filter %8.1f fps   ffmpeg %8.1f fps   ratio %5.2f   ffmpeg 1 thread %8.1f fps   ratio %5.2f\n",
           $1, $2, $3, $2 / $3, $4, $2 / $4 }'
}

# One thread for the decoder and for the filter graph.
single=(-threads 1 -filter_threads 1)

# The AVI cannot say its frames are interlaced; the runner's tagger does.
ours1=$(filter_fps "$work/job1.avi" "$work/job1.xml" --interlaced tff)
job1_filters="bwdif=1,scale=1280:720:flags=lanczos,format=nv12"
theirs1=$(ffmpeg_fps "$work/job1.avi" "$job1_filters" $((2 * frames)))
single1=$(ffmpeg_fps "$work/job1.avi" "$job1_filters" $((2 * frames)) "${single[@]}")
ours2=$(filter_fps "$work/job2.avi" "$work/job2.xml")
job2_filters="scale=1280:720:flags=lanczos,format=nv12"
theirs2=$(ffmpeg_fps "$work/job2.avi" "$job2_filters" $frames)
single2=$(ffmpeg_fps "$work/job2.avi" "$job2_filters" $frames "${single[@]}")
report "720x576i25-YUY2->motionadaptive-720p50-NV12" "$ours1" "$theirs1" "$single1"
report "1080p-YV12->720p-NV12" "$ours2" "$theirs2" "$single2"
