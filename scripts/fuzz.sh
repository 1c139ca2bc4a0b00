#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer) in
# their own build directory and runs each of them, starting from its committed seeds.
#
#   scripts/fuzz.sh                          every target for FUZZ_SECONDS (30) in one process:
#                                            the bounded run of CI
#   scripts/fuzz.sh long SECONDS [TARGET...] every target, or those named, for SECONDS each on
#                                            FUZZ_JOBS processes (every core) in libFuzzer's
#                                            fork mode
#
# Both end with a table of the executions per target. Any crash, sanitizer report, failed check,
# timeout or memory exhaustion ends the script with an error; the input that caused it is kept
# as build-fuzz/TARGET-crash-... (or -timeout-, -oom-). The corpus grows in
# build-fuzz/corpus/TARGET and is kept from run to run. FUZZ_BUILD_DIR sets another build
# directory.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
build="$(realpath -m "${FUZZ_BUILD_DIR:-build-fuzz}")"
jobs="${FUZZ_JOBS:-$(nproc)}"

mode=bounded
seconds="${FUZZ_SECONDS:-30}"
if [ "${1:-}" = long ]; then
  mode=long
  seconds="${2:?usage: scripts/fuzz.sh long SECONDS [TARGET...]}"
  shift 2
fi

# Every target tests/fuzz/CMakeLists.txt declares, or those named.
mapfile -t all < <(sed -n 's/^textzine_fuzz_target(\(fuzz_[a-z0-9_]*\).*/\1/p' tests/fuzz/CMakeLists.txt)
targets=("${all[@]}")
if [ $# -gt 0 ]; then targets=("$@"); fi
for target in "${targets[@]}"; do
  if ! printf '%s\n' "${all[@]}" | grep -qx "$target"; then
    echo "fuzz.sh: no fuzz target $target (there are: ${all[*]})" >&2
    exit 2
  fi
done

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S . -B "$build" -DTEXTZINE_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" --target "${targets[@]}" -j "$jobs"

summary=()
status=0
for target in "${targets[@]}"; do
  name="${target#fuzz_}"
  corpus="$build/corpus/$target"
  log="$build/$target-$mode.log"
  mkdir -p "$corpus"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048
           -artifact_prefix="$build/$target-" -print_final_stats=1)
  if [ -f "tests/fuzz/$name.dict" ]; then options+=(-dict="$root/tests/fuzz/$name.dict"); fi
  if [ -f "tests/fuzz/$name.options" ]; then # flags of its own, one a line
    mapfile -t own < <(grep -v '^#' "tests/fuzz/$name.options" | grep .)
    options+=("${own[@]}")
  fi
  if [ "$mode" = long ]; then options+=(-fork="$jobs"); fi
  echo "== $target: ${seconds}s, $mode$([ "$mode" = long ] && echo " on $jobs processes")"
  inputs=("$corpus")
  if [ -d "tests/fuzz/seeds/$name" ]; then inputs+=("$root/tests/fuzz/seeds/$name"); fi
  touch "$build/$target.started"
  result=0
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$build/tests/fuzz/$target" "${options[@]}" "${inputs[@]}" >"$log" 2>&1 || result=$?
  tail -n 5 "$log"
  # One process reports its count at the end; fork mode reports the sum of its processes as
  # "#N:" on each progress line.
  if [ "$mode" = long ]; then
    runs="$(grep -oE '^#[0-9]+:' "$log" | tail -n 1 | tr -d '#:')"
  else
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  fi
  findings="$(find "$build" -maxdepth 1 -newer "$build/$target.started" \
    \( -name "$target-crash-*" -o -name "$target-timeout-*" -o -name "$target-oom-*" \
       -o -name "$target-leak-*" \) | wc -l)"
  summary+=("$(printf '%-22s %14s %8s %9s' "$target" "${runs:-?}" "${seconds}s" "$findings")")
  if [ "$result" -ne 0 ] || [ "$findings" -ne 0 ]; then
    echo "fuzz.sh: $target failed (exit $result); see $log" >&2
    status=1
  fi
done

echo
printf '%-22s %14s %8s %9s\n' target executions time findings
printf '%s\n' "${summary[@]}"
exit "$status"
