#!/usr/bin/env bash
# Installs the dependencies, builds the program and runs it (under Xvfb when there is no display),
# with the handset's D-Bus services standing in on a private bus (tools/devicebus); on a desktop
# the pages the program asks the browser for open in the desktop's browser.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash tools/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target tribrawl
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 800x480x24" tools/devicebus/run-with-bus.sh -- build/src/tribrawl
fi
exec tools/devicebus/run-with-bus.sh --open-urls -- build/src/tribrawl
