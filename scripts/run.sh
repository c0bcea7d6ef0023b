#!/usr/bin/env bash
# Builds the program, generates the data set and starts the game in it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" release
game="$root/build/release/game-data"
"$root/build/release/bin/hmdata" "$game"
cd "$game"
# Without a display the game still runs, headless.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${HEARTHMOOR_BACKEND:-}" ]; then
  export HEARTHMOOR_BACKEND=headless
fi
exec "$root/build/release/bin/hearthmoor" "$@"
