# Shared by tools/test, tools/run and tools/bench: set-up, build and the Wine
# environment. Source it; it defines functions and changes nothing by itself.

KA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
KA_BUILD=${KA_BUILD:-$KA_ROOT/build}

ka_setup() { "$KA_ROOT/tools/setup"; }

ka_build() {
  if [ ! -f "$KA_BUILD/build.ninja" ]; then
    cmake -S "$KA_ROOT" -B "$KA_BUILD" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$KA_ROOT/cmake/toolchain-i686-mingw.cmake" \
      -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  cmake --build "$KA_BUILD" -j "$(nproc)" "$@"
}

# The host build of the pixel libraries and their tests, under AddressSanitizer
# and UndefinedBehaviorSanitizer (cmake/KaNative.cmake).
KA_NATIVE_BUILD=${KA_NATIVE_BUILD:-$KA_ROOT/build-native}

ka_native_build() {
  if [ ! -f "$KA_NATIVE_BUILD/build.ninja" ]; then
    cmake -S "$KA_ROOT" -B "$KA_NATIVE_BUILD" -G Ninja -DCMAKE_C_COMPILER=gcc \
      -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  cmake --build "$KA_NATIVE_BUILD" -j "$(nproc)"
}

# A project-local 32-bit prefix inside the build folder, quiet, and without the
# Mono and Gecko installers that a first start would otherwise ask for.
ka_wine_env() {
  export WINEPREFIX="$KA_BUILD/wineprefix"
  # Only a new prefix takes WINEARCH (each prefix then keeps its own kind); an
  # exported win32 would make Wine refuse the 64-bit prefix.
  unset WINEARCH
  export WINEDEBUG=${WINEDEBUG:--all}
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  export DISPLAY=
}

# A host path as Wine programs see it: the Z: drive is the host's root.
# Mapping here saves a winepath process (a fifth of a second) per argument.
ka_winpath() { local p; p=$(realpath -m "$1"); echo "Z:${p//\//\\}"; }

# kvrun's output argument: "-" discards the frames and is not a file name.
ka_kvrun_output() { if [ "$1" = - ]; then echo -; else ka_winpath "$1"; fi; }

# ka_rate_config FILE METHOD WIDTH HEIGHT: the filter's settings for a YV12
# picture of that size at 50 fps, converted by METHOD.
ka_rate_config() {
  cat >"$1" <<XML
<?xml version="1.0" encoding="utf-8" ?>
<configuration>
	<colorspace>yv12</colorspace>
	<resolution width="$3" height="$4" resizemethod="bilinear" />
	<framerate num="50" denom="1" conversionmethod="$2" />
</configuration>
XML
}

# ka_stretch_config FILE COLORSPACE WIDTH HEIGHT METHOD RATE [DEINTERLACE]: the
# filter's settings for a bench job, the picture stretched to the output,
# deinterlaced by DEINTERLACE when given.
ka_stretch_config() {
  local deint=""
  [ -n "${7:-}" ] && deint="	<framestructure deinterlacemethod=\"$7\">progressive</framestructure>"
  cat >"$1" <<XML
<?xml version="1.0" encoding="utf-8" ?>
<configuration>
	<colorspace>$2</colorspace>
	<resolution width="$3" height="$4" resizemethod="$5" />
	<framerate num="$6" denom="1" />
	<frameplacement>stretch</frameplacement>
$deint
</configuration>
XML
}

# ka_enlarge_config FILE WIDTH HEIGHT METHOD [MODEL]: the filter's settings for
# a quality bench: YV12 at 25 fps, resized by METHOD, through the AI model
# MODEL when given ("none" keeps the AI stage out, as no model does).
ka_enlarge_config() {
  {
    printf '<?xml version="1.0" encoding="utf-8" ?>\n<configuration>\n'
    printf '\t<colorspace>yv12</colorspace>\n'
    printf '\t<resolution width="%s" height="%s" resizemethod="%s" />\n' "$2" "$3" "$4"
    printf '\t<framerate num="25" denom="1" />\n'
    if [ -n "${5:-}" ]; then
      printf '\t<framestructure>progressive</framestructure>\n'
      printf '\t<aisr model="%s" hwa="0" hwa_engine="0" luid_low="0" luid_high="0" />\n' "$5"
    fi
    printf '</configuration>\n'
  } >"$1"
}

KA_STARTED_WINESERVER=0
KA_XVFB_PID=

# A virtual display of our own for the tests that make windows (property
# pages, message boxes). Xvfb picks a free display number itself and reports
# it once it accepts connections. Without Xvfb, DISPLAY stays empty and those
# tests skip.
ka_display_up() {
  if ! command -v Xvfb >/dev/null 2>&1; then
    echo "tools: no Xvfb; tests that need a display will skip"
    return 0
  fi
  local dir n=
  dir=$(mktemp -d)
  # The file exists before Xvfb starts: the loop below may read it before the
  # background job has opened it.
  : >"$dir/display"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>>"$dir/display" \
    </dev/null >/dev/null 2>&1 &
  KA_XVFB_PID=$!
  for _ in $(seq 100); do
    n=$(tr -dc '0-9' <"$dir/display")
    [ -n "$n" ] && break
    kill -0 "$KA_XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  rm -rf "$dir"
  if [ -n "$n" ]; then
    export DISPLAY=":$n"
  else
    echo "tools: Xvfb did not start; tests that need a display will skip"
    ka_display_down
  fi
}

ka_display_down() {
  if [ -n "$KA_XVFB_PID" ]; then
    kill "$KA_XVFB_PID" 2>/dev/null || true
    wait "$KA_XVFB_PID" 2>/dev/null || true
    KA_XVFB_PID=
  fi
}

# No window manager runs on the virtual display. Wine would wait two seconds
# for one on every top-level window it hides; unmanaged windows need no wait.
ka_wine_unmanaged() {
  grep -q '^"Managed"="N"' "$WINEPREFIX/user.reg" 2>/dev/null && return 0
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1 || true
}

# The second prefix, made with WINEARCH=win64: there our 32-bit programs run
# under WoW64 and see a 64-bit system. Tests that need one get it through
# their CTest environment (cmake/KaBuild.cmake names the same folder).
KA_WINE64_PREFIX="$KA_BUILD/wineprefix64"
KA_STARTED_WINESERVER64=0

ka_wine64_up() {
  [ -x /usr/lib/wine/wine64 ] || { echo "tools: no wine64; 64-bit system tests will skip"; return 0; }
  if [ ! -f "$KA_WINE64_PREFIX/system.reg" ]; then
    echo "tools: creating the 64-bit Wine prefix in $KA_WINE64_PREFIX"
    WINEPREFIX="$KA_WINE64_PREFIX" WINEARCH=win64 wineboot -i >/dev/null 2>&1 || true
    WINEPREFIX="$KA_WINE64_PREFIX" wineserver -w
  fi
  # A server of its own, kept alive like the first one.
  if WINEPREFIX="$KA_WINE64_PREFIX" wineserver -p 2>/dev/null; then
    KA_STARTED_WINESERVER64=1
  fi
  WINEPREFIX="$KA_WINE64_PREFIX" wine cmd /c exit </dev/null >/dev/null 2>&1 || true
  WINEPREFIX="$KA_WINE64_PREFIX" ka_wine_unmanaged
}

# Creates the project's prefix on first use.
ka_wine_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "tools: creating the Wine prefix in $WINEPREFIX"
    WINEARCH=win32 wineboot -i >/dev/null 2>&1 || true
    wineserver -w
  fi
}

# Starts the Wine environment for many Wine processes in a row (the tests,
# the benches). Only the tests make windows (property pages,
# message boxes): `ka_wine_up --display` adds the virtual display for them;
# everything else runs without one and does not wait for it.
ka_wine_up() {
  ka_wine_env
  if [ "${1:-}" = --display ]; then
    ka_display_up
  fi
  ka_wine_prefix
  # Keep one server alive for the whole run, so each test process starts fast.
  # Only a server started here is stopped again.
  if wineserver -p 2>/dev/null; then
    KA_STARTED_WINESERVER=1
  fi
  ka_wine64_up
  # Start Wine's own background processes now, detached from our output: a
  # service started by a test program would inherit its pipe and keep ctest
  # waiting for the pipe to close.
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
  if [ "${1:-}" = --display ]; then
    ka_wine_unmanaged
  fi
}

ka_wine_down() {
  if [ "$KA_STARTED_WINESERVER" = 1 ]; then
    wineserver -k 2>/dev/null || true
    KA_STARTED_WINESERVER=0
  fi
  if [ "$KA_STARTED_WINESERVER64" = 1 ]; then
    WINEPREFIX="$KA_WINE64_PREFIX" wineserver -k 2>/dev/null || true
    KA_STARTED_WINESERVER64=0
  fi
  ka_display_down
}

# Set-up, the build (ka_build's arguments) and the Wine environment for a
# script that runs many Wine processes; the environment stops at exit.
ka_bench_up() {
  ka_setup
  ka_build "$@"
  trap ka_wine_down EXIT
  ka_wine_up
}
