#!/usr/bin/env bash
# Installs the dependencies, builds the program, its media packs and the local platform server,
# starts the server (with its computer opponent) on loopback port 5000 and the handset's D-Bus
# services standing in on a private bus (tools/devicebus), then starts the game:
# - with a display, in a window (pages the program asks the browser for open in the desktop's browser);
# - without one, under a private Xvfb, where tools/drive plays a scripted match against the computer
#   opponent through XTest (registering the account, or logging in to it on later runs), saves a
#   picture of every screen to a folder, ends the program through its Exit and Quit buttons and
#   names the folder at the end.
# Every step prints a line. The program's lobby port is fixed at 5000: that port must be free on
# loopback. Options: --build DIR (default build); TARROW_JOBS limits the compile jobs (default: cores);
# TARROW_DEMO_NAME and TARROW_DEMO_PASSWORD name the scripted match's account on the local server
# (default demo / demo1234).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build="build"
if [ "${1:-}" = "--build" ] && [ -n "${2:-}" ]; then build="$2"; fi
build="$(realpath -m "$build")"
jobs="${TARROW_JOBS:-$(nproc)}"

steps=6
step=0
say() { step=$(( step + 1 )); echo "run: [$step/$steps] $*"; }
note() { echo "run:       $*"; }

server=""
xvfb=""
game=""
cleanup() {
  [ -n "$game" ] && kill "$game" 2>/dev/null || true
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT

. "$root/tools/shell-helpers.sh"

say "installing the Debian packages of tools/debian-packages.txt"
bash tools/install-deps.sh

say "configuring the build in $build"
cmake -S . -B "$build" -G Ninja -DTARROW_BENCH=OFF >/dev/null

say "building the program, the local server and the match driver (one line per file)"
cmake --build "$build" -j "$jobs" --target tribrawl vorl-server tarrow-drive

say "making the media packs beside the program"
cmake --build "$build" -j "$jobs" --target tarrow_packs

# Without a display the computer opponent answers quickly, so the scripted match is short.
computer=()
[ -n "${DISPLAY:-}" ] || computer=(--computer-wait 1 --think 0.3-0.8)
say "starting the local platform server on 127.0.0.1:5000 (computer opponent on)"
rundir="$build/run"
mkdir -p "$rundir"
"$build/tools/vorl-server/vorl-server" --listen 127.0.0.1 --lobby-port 5000 --game-port 5001 \
  --db "$rundir/vorl-server.db" --log "$rundir/vorl-server.log" ${computer[@]+"${computer[@]}"} \
  </dev/null >"$rundir/vorl-server.out" 2>&1 &
server=$!
ready="$(first_line "$rundir/vorl-server.out" 150)" || true
case "$ready" in
  "lobby 5000 "*) note "server ready ($ready); its log: $rundir/vorl-server.log" ;;
  *) echo "run: the server did not start (is port 5000 taken?):" >&2; cat "$rundir/vorl-server.out" >&2; exit 1 ;;
esac

if [ -n "${DISPLAY:-}" ]; then
  say "starting the game in a window on $DISPLAY, with the device stand-in on a private bus"
  status=0
  tools/devicebus/run-with-bus.sh --open-urls -- "$build/src/tribrawl" || status=$?
  note "the game ended (status $status)"
  exit "$status"
fi

say "starting the game under a private Xvfb (no display), with the device stand-in on a private bus"
shots="$build/screenshots/$(date -u +%Y%m%d-%H%M%S)"
mkdir -p "$shots"
Xvfb -displayfd 3 -screen 0 800x480x24 -nolisten tcp -noreset +extension XTEST 3>"$rundir/xvfb.display" \
  >"$rundir/xvfb.log" 2>&1 &
xvfb=$!
number="$(first_line "$rundir/xvfb.display" 150)" || { echo "run: Xvfb did not start" >&2; cat "$rundir/xvfb.log" >&2; exit 1; }
export DISPLAY=":$number"
note "Xvfb on $DISPLAY"
tools/devicebus/run-with-bus.sh -- "$build/src/tribrawl" >"$rundir/tribrawl.log" 2>&1 &
game=$!
note "the scripted match: ${TARROW_DEMO_NAME:-demo} against the computer opponent"
played=0
TARROW_DRIVE_PASSWORD="${TARROW_DEMO_PASSWORD:-demo1234}" "$build/tools/drive/tarrow-drive" --shots "$shots" \
  --name "${TARROW_DEMO_NAME:-demo}" --timeout 300 | sed -u 's/^/run:       /' || played=$?
if [ "$played" -ne 0 ] && kill -0 "$game" 2>/dev/null; then
  note "closing the game after the failed match"
  pkill -TERM -P "$game" -x tribrawl 2>/dev/null || kill -TERM "$game" 2>/dev/null || true
fi
status=0
wait "$game" || status=$?
game=""
note "the game ended (status $status); its output: $rundir/tribrawl.log"
kill -TERM "$server" 2>/dev/null || true
wait "$server" 2>/dev/null || true
server=""
note "the server stopped; its log: $rundir/vorl-server.log"
echo "run: screenshots of every screen: $shots ($(find "$shots" -name '*.png' | wc -l) pictures)"
[ "$played" -eq 0 ] || { echo "run: the scripted match did not finish (see the lines above)" >&2; exit 1; }
exit "$status"
