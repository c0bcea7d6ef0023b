#!/usr/bin/env bash
# Builds the program, generates the data set and starts the game in it.
# --online also starts lobbyd on 127.0.0.1 for the online pages and stops it with the game.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
online=0
if [ "${1:-}" = "--online" ]; then
  online=1
  shift
fi
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" release
game="$root/build/release/game-data"
"$root/build/release/bin/hmdata" "$game"
cd "$game"
# Without a display the game still runs, headless.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${HEARTHMOOR_BACKEND:-}" ]; then
  export HEARTHMOOR_BACKEND=headless
fi
if [ "$online" = 0 ]; then
  exec "$root/build/release/bin/hearthmoor" "$@"
fi
# The game's registry stores lie in the build tree; the server keeps its accounts there too and
# moves the game's UDP port off its own.
export XDG_CONFIG_HOME="$root/build/release/online-user"
export HEARTHMOOR_MACHINE_REGISTRY="$root/build/release/online-machine"
mkdir -p "$XDG_CONFIG_HOME" "$HEARTHMOOR_MACHINE_REGISTRY" "$root/build/release/online-store"
"$root/build/release/bin/lobbyd" --address 127.0.0.1 --serve --config "$game/lobby/lobby.cfg" \
  --files "$game/lobby/files" --store "$root/build/release/online-store" \
  --log "$root/build/release/lobbyd.log" --game-data-port 6113 &
lobbyd=$!
trap 'kill "$lobbyd" 2>/dev/null; wait "$lobbyd" 2>/dev/null || true' EXIT
status=0
"$root/build/release/bin/hearthmoor" "$@" || status=$?
exit "$status"
