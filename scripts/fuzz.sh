#!/usr/bin/env bash
# scripts/fuzz.sh [SECONDS] [TARGET...]: builds the fuzz tree and runs every fuzz target (or the
# named ones) for SECONDS each (default 30) on corpora seeded from the generated data set.
# Prints per target the inputs tried, the coverage reached and the crashes; exits 1 on a crash,
# with the reproducing input kept under build/fuzz/crashes/.
# HM_FUZZ_JOBS sets how many targets run at once (default 4).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-30}"; shift || true
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" fuzz

tree="$root/build/fuzz"
data="$tree/game-data"
rm -rf "$data" && "$tree/bin/hmdata" "$data" > /dev/null
# Saved games are not part of the data set: the game makes a few.
mkdir -p "$data/seeds"
for mission in 1 3; do
  "$tree/bin/hmsim" "$data" --mission "$mission" --ticks 300 --save-at 300 "$data/seeds/mission$mission.sav" > /dev/null
done

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for exe in "$tree"/bin/fuzz_*; do targets+=("$(basename "$exe" | sed 's/^fuzz_//')"); done
fi

# Seeds: the data set's files that fuzz/seeds.txt names for a target, and its hand-made
# edge files in fuzz/seeds/<target>/.
descramble() { perl -0777 -pe 's/(.)/chr(ord($1) ^ 0xB5)/ges'; }

seed() {
  local target="$1" corpus="$tree/corpus/$1"
  mkdir -p "$corpus"
  while read -r name patterns; do
    [ "$name" = "$target" ] || continue
    for pattern in $patterns; do
      # "plain:" seeds a text reader with mission files descrambled.
      local filter=cat
      case "$pattern" in plain:*) pattern="${pattern#plain:}"; filter=descramble ;; esac
      (cd "$data" && for f in $pattern; do
        [ -f "$f" ] && "$filter" < "$f" > "$corpus/seed-$(echo "$f" | tr '/' '_')"
      done)
    done
  done < <(grep -v '^#' "$root/fuzz/seeds.txt")
  if [ -d "$root/fuzz/seeds/$target" ]; then cp "$root/fuzz/seeds/$target"/* "$corpus/" 2>/dev/null || true; fi
}

run() {
  local target="$1" log="$tree/logs/$1.log"
  mkdir -p "$tree/crashes"
  # No allocation may reach 256 MB; the whole process (ASan's shadow memory, the corpus held
  # in memory, the libraries) is held below 512 MB.
  HM_FUZZ_DATA="$data" "$tree/bin/fuzz_$target" -max_total_time="$seconds" -timeout=1 -malloc_limit_mb=256 -rss_limit_mb=512 \
    -max_len=4194304 -print_final_stats=1 -artifact_prefix="$tree/crashes/$target-" \
    "$tree/corpus/$target" > "$log" 2>&1 || echo "exit $?" >> "$log"
}

mkdir -p "$tree/logs"
# A small quarantine, so that the memory limit measures what a reader holds, not what ASan keeps.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=16}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
for target in "${targets[@]}"; do seed "$target"; done
export -f run
export tree data seconds
printf '%s\n' "${targets[@]}" | xargs -P "${HM_FUZZ_JOBS:-4}" -I{} bash -c 'run {}'

failed=0
printf '%-24s %12s %8s %8s\n' target inputs cov crashes
for target in "${targets[@]}"; do
  log="$tree/logs/$target.log"
  inputs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || echo 0)
  crashes=$(find "$tree/crashes" -name "$target-*" | wc -l)
  if grep -q '^exit ' "$log"; then crashes=$((crashes > 0 ? crashes : 1)); fi
  printf '%-24s %12s %8s %8s\n' "$target" "${inputs:-0}" "${cov:-0}" "$crashes"
  if [ "$crashes" -gt 0 ]; then failed=1; tail -40 "$log"; fi
done
exit $failed
