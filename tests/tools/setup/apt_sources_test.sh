#!/usr/bin/env bash
# The deb-src entries set-up derives from a machine's apt sources, for sample
# sources in both formats; and no script of the project names a host.
# Arguments: the project root.
set -uo pipefail
root=$1
source "$root/tools/lib/apt_sources.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

cat > "$work/debian.sources" <<'SRC'
Types: deb
# an older snapshot, kept as a comment
URIs: file:/srv/mirror/debian
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: file:/srv/mirror/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC

cat > "$work/disabled.sources" <<'SRC'
Enabled: no
Types: deb
URIs: file:/srv/old/debian
Suites: bookworm
Components: main

Types: deb-src deb
URIs: file:/srv/mirror/debian
Suites: bookworm
Components: main
SRC

cat > "$work/sources.list" <<'SRC'
# deb file:/srv/commented/debian bookworm main
deb file:/srv/mirror/debian-security bookworm-security main
deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] file:/srv/mirror/debian bookworm main
SRC

# function | suite | file | expected output
check() {
  local got
  got=$("$1" "$2" "$work/$3")
  if [ "$got" != "$4" ]; then
    echo "FAIL: $1 $2 $3"
    echo "  expected: $4"
    echo "  got:      $got"
    failures=$((failures + 1))
  fi
}

check ka_src_from_deb822 bookworm debian.sources "Types: deb-src
URIs: file:/srv/mirror/debian
Suites: bookworm
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
check ka_src_from_deb822 bookworm-security debian.sources "Types: deb-src
URIs: file:/srv/mirror/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
check ka_src_from_deb822 trixie debian.sources ""
check ka_src_from_deb822 bookworm disabled.sources "Types: deb-src
URIs: file:/srv/mirror/debian
Suites: bookworm
Components: main"
check ka_src_from_list bookworm sources.list "deb-src [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] file:/srv/mirror/debian bookworm main"
check ka_src_from_list trixie sources.list ""

# The scripts take every archive from the machine; none names one itself.
hosts=$(grep -rnE '[a-z]+://[A-Za-z0-9.-]+' "$root/tools" "$root/bench" --include='*.sh' \
          --include=setup --include=test --include=run --include=bench || true)
if [ -n "$hosts" ]; then
  echo "FAIL: scripts name hosts:"
  echo "$hosts"
  failures=$((failures + 1))
fi

[ "$failures" = 0 ] && echo "all cases passed"
exit "$failures"
