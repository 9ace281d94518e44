#!/usr/bin/env bash
# Runs a command with the handset's D-Bus services standing in on a private bus:
#   tools/devicebus/run-with-bus.sh [stand-in options] -- command [arguments...]
# Stand-in options (see device-standin.py): --imei N, --imei-error NAME,
# --record FILE, --delay-ms N, --open-urls (open http and https URLs with the
# desktop's opener). The command alone gets DBUS_SYSTEM_BUS_ADDRESS of the
# private bus; the bus and the stand-in end with it.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
standin=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do standin+=("$1"); shift; done
[ "${1:-}" = "--" ] && shift
if [ $# -eq 0 ]; then
  echo "usage: $0 [stand-in options] -- command [arguments...]" >&2
  exit 2
fi

work="$(mktemp -d)"
daemon=""
service=""
cleanup() {
  [ -n "$service" ] && kill "$service" 2>/dev/null || true
  [ -n "$daemon" ] && kill "$daemon" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

. "$here/../shell-helpers.sh"

dbus-daemon --config-file="$here/bus.conf" --nofork --nopidfile --print-address=1 >"$work/address" 2>"$work/daemon.log" &
daemon=$!
address="$(first_line "$work/address")" || { echo "dbus-daemon did not start" >&2; cat "$work/daemon.log" >&2; exit 1; }

/usr/bin/python3 "$here/device-standin.py" --address "$address" ${standin[@]+"${standin[@]}"} >"$work/ready" &
service=$!
[ "$(first_line "$work/ready")" = "ready" ] || { echo "device stand-in did not start" >&2; exit 1; }

status=0
DBUS_SYSTEM_BUS_ADDRESS="$address" "$@" || status=$?
exit "$status"
