#!/usr/bin/env bash
# scripts/build.sh sanitize|release|fuzz [targets...]: configures and builds one tree.
# HM_JOBS sets the number of compile jobs (default: one per core).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
kind="${1:-sanitize}"; shift || true
case "$kind" in
  sanitize) type=Sanitize ;;
  release) type=Release ;;
  fuzz) type=Fuzz ;;
  *) echo "unknown build kind: $kind" >&2; exit 2 ;;
esac
dir="$root/build/$kind"
if [ ! -f "$dir/build.ninja" ]; then
  if [ "$kind" = fuzz ]; then
    # libFuzzer comes with clang only.
    CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DHM_FUZZ=ON > /dev/null
  else
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" > /dev/null
  fi
fi
cmake --build "$dir" --parallel "${HM_JOBS:-$(nproc)}" ${1:+--target "$@"}
